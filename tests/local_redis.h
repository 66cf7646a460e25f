// A redis-server of one's own for a test or a benchmark: on a free port of
// 127.0.0.1, in a temporary folder, with every write in the append-only file
// and synced before it is answered, and no snapshots. Stopped, and its
// folder removed, when this goes. Shared by the tests and the benchmarks.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <hiredis/hiredis.h>

extern char** environ;

class LocalRedis {
public:
    LocalRedis() {
        for (const char* dir : {"/usr/bin", "/usr/sbin", "/usr/local/bin"})
            if (std::filesystem::exists(std::string(dir) + "/redis-server")) program_ = std::string(dir) + "/redis-server";
        if (program_.empty()) {
            why_ = "redis-server is not installed (tools/setup installs it)";
            return;
        }
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zabro-redis-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            why_ = "no temporary folder";
            return;
        }
        dir_ = pattern;
        // A port free now may be taken before the server binds it: a few tries.
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
            port_ = FreePort();
            if (port_ > 0) Start();
        }
        if (pid_ <= 0) why_ = "redis-server did not start on 127.0.0.1 (see " + dir_ + "/redis.log)";
    }
    ~LocalRedis() {
        Stop(SIGTERM);
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    LocalRedis(const LocalRedis&) = delete;
    LocalRedis& operator=(const LocalRedis&) = delete;

    bool Running() const { return pid_ > 0; }
    const std::string& WhyNot() const { return why_; }
    int Port() const { return port_; }
    const std::string& Folder() const { return dir_; }

    // SIGKILL: nothing gets the chance to be written on the way out.
    void Kill() { Stop(SIGKILL); }
    // The same port and folder, so the append-only file is read back.
    bool Restart() {
        Stop(SIGTERM);
        return Start();
    }

    // A plain connection, for looking at the server from outside the store.
    redisContext* Connect() const {
        timeval timeout{2, 0};
        return redisConnectWithTimeout("127.0.0.1", port_, timeout);
    }

private:
    static int FreePort() {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        int port = -1;
        if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        close(s);
        return port;
    }

    bool Start() {
        std::vector<std::string> args = {program_,
                                         "--port", std::to_string(port_),
                                         "--bind", "127.0.0.1",
                                         "--protected-mode", "yes",
                                         "--dir", dir_,
                                         "--appendonly", "yes",
                                         "--appendfsync", "always",
                                         "--save", "",
                                         "--daemonize", "no",
                                         "--logfile", dir_ + "/redis.log"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program_.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            return false;
        }
        // Ready when it answers PING; given up after five seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) break;   // it ended: the port was taken
            if (redisContext* c = Connect()) {
                auto* reply = static_cast<redisReply*>(c->err ? nullptr : redisCommand(c, "PING"));
                const bool ready = reply && reply->type == REDIS_REPLY_STATUS;
                if (reply) freeReplyObject(reply);
                redisFree(c);
                if (ready) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Stop(SIGKILL);
        return false;
    }

    void Stop(int signal) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::string program_;
    std::string dir_;
    std::string why_;
    int port_ = -1;
    pid_t pid_ = -1;
};
