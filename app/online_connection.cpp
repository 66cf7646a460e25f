/*
 * Parses a game server's address and holds a websocket connection that carries JSON messages.
 * Connect does the blocking setup on the caller's thread, then leaves the socket to a background
 * thread running the io_context. Send posts text to that thread; received messages wait in a queue
 * under a mutex until Next takes them, oldest first. After a successful Connect, a broken
 * connection shows in Closed and CloseReason.
 */
#include "app/online_connection.h"

#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>

namespace beast = boost::beast;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A host holding a colon gets its brackets back, which ParseServerUrl takes off; otherwise the
// port's colon could not be told apart.
std::string ServerAddress::Link() const {
    return "http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port + "/?table=" + table;
}

// Returns "" or what is wrong. The scheme may be missing; a secure one is refused before out is
// reset, while later errors can leave out partly filled.
std::string ParseServerUrl(const std::string& url, ServerAddress& out) {
    std::string rest = url;
    for (const char* scheme : {"http://", "ws://"})
        if (rest.rfind(scheme, 0) == 0) rest.erase(0, std::string(scheme).size());
    if (rest.rfind("https://", 0) == 0 || rest.rfind("wss://", 0) == 0) return "secure connections are not offered";
    const auto slash = rest.find_first_of("/?");
    std::string authority = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "" : rest.substr(slash);
    out = {};
    // Brackets let a host hold colons: "[a:b]:90" gives host "a:b", leaves ":90" and so port "90".
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) return "'" + url + "' is no server address";
        out.host = authority.substr(1, close - 1);
        authority.erase(0, close + 1);
        if (!authority.empty() && authority.front() == ':') out.port = authority.substr(1);
    } else {
        const auto colon = authority.find(':');
        out.host = authority.substr(0, colon);
        if (colon != std::string::npos) out.port = authority.substr(colon + 1);
    }
    if (out.port.empty()) out.port = "8080";
    if (out.host.empty()) return "'" + url + "' names no server";
    for (char c : out.port)
        if (c < '0' || c > '9') return "'" + url + "' has no port number";
    // In "/?table=ab&x=1" the match is at 2, the text from 8 on is "ab&x=1", and the cut at "&"
    // leaves "ab".
    if (const auto at = path.find("table="); at != std::string::npos) {
        out.table = path.substr(at + 6);
        out.table = out.table.substr(0, out.table.find_first_of("&#"));
    }
    return {};
}

// Once the thread runs, ws, buffer and outgoing are used on it alone and need no lock; incoming,
// closed and reason are shared with callers, so only under mutex.
struct OnlineConnection::Impl {
    asio::io_context io;
    beast::websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
    std::deque<std::string> outgoing;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<nlohmann::json> incoming;
    bool closed = false;
    std::string reason;

    // The first reason stays: the thread's last call, after a failed read, does not replace the
    // read's error.
    void Close(const std::string& why) {
        std::lock_guard lock(mutex);
        if (!closed) reason = why;
        closed = true;
        arrived.notify_all();
    }
    void ReadNext() {
        ws.async_read(buffer, [this](beast::error_code error, std::size_t) {
            if (error) {
                Close(error == beast::websocket::error::closed ? "the server closed the connection"
                                                              : "the connection to the server broke: " + error.message());
                return;
            }
            // Bad JSON gives a discarded value instead of an exception; it is dropped and reading
            // goes on.
            nlohmann::json message = nlohmann::json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
            buffer.consume(buffer.size());
            {
                std::lock_guard lock(mutex);
                if (!message.is_discarded()) incoming.push_back(std::move(message));
            }
            arrived.notify_all();
            ReadNext();
        });
    }
    // The buffer only points at the front text, so that stays queued until its write is done.
    void WriteNext() {
        ws.async_write(asio::buffer(outgoing.front()), [this](beast::error_code error, std::size_t) {
            if (error) {
                Close("the connection to the server broke: " + error.message());
                return;
            }
            outgoing.pop_front();
            if (!outgoing.empty()) WriteNext();
        });
    }
};

OnlineConnection::OnlineConnection() : impl_(std::make_unique<Impl>()) {}

OnlineConnection::~OnlineConnection() {
    if (impl_->thread.joinable()) {
        // The pending read would keep run() going and join() waiting; the shutdown makes it fail,
        // and its handler then starts no other.
        asio::post(impl_->io, [this] {
            beast::error_code ignored;
            beast::get_lowest_layer(impl_->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
            beast::get_lowest_layer(impl_->ws).close();
        });
        impl_->thread.join();
    }
}

std::string OnlineConnection::Connect(const ServerAddress& address, int timeoutMs) {
    Impl& c = *impl_;
    try {
        tcp::resolver resolver(c.io);
        auto endpoints = resolver.resolve(address.host, address.port);
        beast::get_lowest_layer(c.ws).expires_after(std::chrono::milliseconds(timeoutMs));
        beast::get_lowest_layer(c.ws).connect(endpoints);
        beast::get_lowest_layer(c.ws).socket().set_option(tcp::no_delay(true));
        c.ws.handshake(address.host + ":" + address.port, "/ws");
        beast::get_lowest_layer(c.ws).expires_never();
        c.ws.text(true);
    } catch (const std::exception& e) {
        return e.what();
    }
    // A read must be pending before run() starts, or run() could return at once for lack of work.
    c.ReadNext();
    c.thread = std::thread([&c] {
        try {
            c.io.run();
        } catch (const std::exception& e) {
            c.Close(e.what());
        }
        c.Close("the connection has ended");
    });
    return {};
}

void OnlineConnection::Send(const nlohmann::json& message) {
    asio::post(impl_->io, [this, text = message.dump()] {
        impl_->outgoing.push_back(text);
        // Size 1 means no write is under way; the stream allows one at a time, and its handler
        // sends the rest.
        if (impl_->outgoing.size() == 1) impl_->WriteNext();
    });
}

// Gives nullopt when the wait runs out or the connection closed with nothing queued; messages that
// arrived before the close are still handed out.
std::optional<nlohmann::json> OnlineConnection::Next(int waitMs) {
    std::unique_lock lock(impl_->mutex);
    impl_->arrived.wait_for(lock, std::chrono::milliseconds(waitMs),
                            [this] { return !impl_->incoming.empty() || impl_->closed; });
    if (impl_->incoming.empty()) return std::nullopt;
    nlohmann::json message = std::move(impl_->incoming.front());
    impl_->incoming.pop_front();
    return message;
}

bool OnlineConnection::Closed() {
    std::lock_guard lock(impl_->mutex);
    return impl_->closed && impl_->incoming.empty();
}

std::string OnlineConnection::CloseReason() {
    std::lock_guard lock(impl_->mutex);
    return impl_->reason;
}
