// A client's connection to a table server: a WebSocket on a thread of its
// own, messages handed over through a queue. See docs/online.md.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

// Where a table lives: http://HOST:PORT/?table=CODE (the link), or
// ws://HOST:PORT/ws?table=CODE, or the server alone.
struct ServerAddress {
    std::string host, port, table;
    std::string Link() const;   // the page's link to the table
};
// Why the text is no server address, or "".
std::string ParseServerUrl(const std::string& url, ServerAddress& out);

class OnlineConnection {
public:
    OnlineConnection();
    ~OnlineConnection();
    OnlineConnection(const OnlineConnection&) = delete;
    OnlineConnection& operator=(const OnlineConnection&) = delete;

    // Connects within the time given; why not, or "".
    std::string Connect(const ServerAddress& address, int timeoutMs);
    void Send(const nlohmann::json& message);
    // The next message, waiting at most waitMs; nothing when none came (or
    // the connection has closed: Closed()).
    std::optional<nlohmann::json> Next(int waitMs);
    bool Closed();
    std::string CloseReason();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
