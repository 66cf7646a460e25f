// What a key costs in Redis: a server appending keys to a table's log one at
// a time, each acknowledged (synced to the append-only file) before the next,
// alone and with a second server waiting on the table and relaying each key.
// Counters, per key: the commands the store sends, the commands Redis runs
// (a script's own calls included), the bytes in and out on the wire, the
// bytes of the stream in memory and of the append-only file on disk.
// tools/measure-redis prints them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>

#include "server/redis_store.h"
#include "tests/local_redis.h"

namespace {

using server::Answer;

// INFO's numeric fields, and the stream's and append-only file's sizes.
struct Snapshot {
    std::map<std::string, double> info;
    double streamBytes = 0;
    double tableBytes = 0;   // the settings and seats
    double aofBytes = 0;
};

Snapshot Take(LocalRedis& redis, const std::string& logKey, const std::string& tableKey) {
    Snapshot s;
    redisContext* c = redis.Connect();
    auto* reply = static_cast<redisReply*>(redisCommand(c, "INFO all"));
    std::string text = reply ? std::string(reply->str, reply->len) : "";
    if (reply) freeReplyObject(reply);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon), value = line.substr(colon + 1);
        if (name.rfind("cmdstat_", 0) == 0)
            s.info[name] = std::atof(value.c_str() + value.find("calls=") + 6);
        else
            s.info[name] = std::atof(value.c_str());
    }
    for (auto [key, bytes] : {std::pair{logKey, &s.streamBytes}, std::pair{tableKey, &s.tableBytes}}) {
        reply = static_cast<redisReply*>(redisCommand(c, "MEMORY USAGE %s SAMPLES 0", key.c_str()));
        if (reply && reply->type == REDIS_REPLY_INTEGER) *bytes = static_cast<double>(reply->integer);
        if (reply) freeReplyObject(reply);
    }
    redisFree(c);
    std::error_code ignored;
    for (const auto& file : std::filesystem::recursive_directory_iterator(redis.Folder(), ignored))
        if (file.path().string().find("appendonly") != std::string::npos && file.is_regular_file())
            s.aofBytes += static_cast<double>(file.file_size());
    return s;
}

double Commands(const Snapshot& s) {
    double calls = 0;
    for (const auto& [name, value] : s.info)
        if (name.rfind("cmdstat_", 0) == 0 && name != "cmdstat_info" && name != "cmdstat_memory|usage") calls += value;
    return calls;
}

void AppendKeys(benchmark::State& state, bool relayed) {
    LocalRedis redis;
    if (!redis.Running()) {
        state.SkipWithError(redis.WhyNot().c_str());
        return;
    }
    boost::asio::io_context io;
    const server::RedisAddress address{"127.0.0.1", redis.Port(), 0};
    server::RedisStore writer(io, address), reader(io, address);
    auto run = [&](const bool& done) {
        while (!done) {
            if (io.stopped()) io.restart();
            io.run_one();
        }
    };
    server::TableRecord table;
    table.code = "BENCH1";
    table.seats = 4;
    for (int seat = 1; seat <= 4; ++seat)   // names and credential digests as a full table has them
        table.seat[seat] = {"Player" + std::to_string(seat), false, true, false, std::string(40, 'f')};
    bool done = false;
    writer.Create(table, [&](Answer<bool>) { done = true; });
    run(done);

    std::int64_t count = 0;
    // The first key of each kind warms the scripts and the connections.
    auto append = [&] {
        bool stored = false, relayedToo = !relayed;
        if (relayed)
            reader.Wait(table.code, count, [&](Answer<std::vector<server::LogEntry>> a) { relayedToo = a.Ok(); });
        writer.Append(table.code, count, {{1 + static_cast<int>(count % 4), "{Enter}"}},
                      [&](Answer<server::AppendResult> a) { stored = a.value.stored; });
        while (!stored || !relayedToo) {
            if (io.stopped()) io.restart();
            io.run_one();
        }
        ++count;
    };
    append();
    const Snapshot before = Take(redis, writer.LogKey(table.code), "zabro:{" + table.code + "}:table");
    for (auto _ : state) append();
    const Snapshot after = Take(redis, writer.LogKey(table.code), "zabro:{" + table.code + "}:table");
    const double keys = static_cast<double>(state.iterations());
    auto field = [](const Snapshot& s, const char* name) {
        const auto found = s.info.find(name);
        return found == s.info.end() ? 0.0 : found->second;
    };
    auto delta = [&](const char* name) { return (field(after, name) - field(before, name)) / keys; };
    // The store's own commands per key: EVALSHA (the append); a relaying
    // server adds its XRANGE (the wait's first read), XREAD, and a CLIENT
    // UNBLOCK when a wait comes while the read is blocked.
    state.counters["client_cmds"] = delta("cmdstat_evalsha") + delta("cmdstat_eval") + delta("cmdstat_xrange") +
                                    delta("cmdstat_xread") + delta("cmdstat_client|unblock");
    state.counters["redis_cmds"] = (Commands(after) - Commands(before)) / keys;
    state.counters["net_in_B"] = delta("total_net_input_bytes");
    state.counters["net_out_B"] = delta("total_net_output_bytes");
    state.counters["stream_B"] = (after.streamBytes - before.streamBytes) / keys;
    state.counters["aof_B"] = (after.aofBytes - before.aofBytes) / keys;
    state.counters["table_B"] = after.tableBytes;   // once a table, not a key
}

void AppendOneKeyAtATime(benchmark::State& state) { AppendKeys(state, false); }
void AppendOneKeyAtATimeRelayedByASecondServer(benchmark::State& state) { AppendKeys(state, true); }
BENCHMARK(AppendOneKeyAtATime)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(AppendOneKeyAtATimeRelayedByASecondServer)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Many tables typing at once: `tables` tables spread over four servers'
// connections, each table with one key out at a time, appended as soon as the
// last is acknowledged. Redis syncs the keys that arrive together once, so
// the keys a second grow with the tables until the disk or Redis's one
// thread is the limit. The time is per key.
void AppendOnManyTablesAtOnce(benchmark::State& state) {
    LocalRedis redis;
    if (!redis.Running()) {
        state.SkipWithError(redis.WhyNot().c_str());
        return;
    }
    boost::asio::io_context io;
    const server::RedisAddress address{"127.0.0.1", redis.Port(), 0};
    std::vector<std::unique_ptr<server::RedisStore>> servers;
    for (int i = 0; i < 4; ++i) servers.push_back(std::make_unique<server::RedisStore>(io, address));
    const int tables = static_cast<int>(state.range(0));
    std::vector<std::int64_t> count(tables, 0);
    int created = 0;
    for (int t = 0; t < tables; ++t) {
        server::TableRecord table;
        table.code = "BENCH" + std::to_string(t);
        servers[t % 4]->Create(table, [&](Answer<bool>) { ++created; });
    }
    while (created < tables) io.run_one();
    std::int64_t stored = 0, issued = 0, target = 0;
    std::function<void(int)> next = [&](int t) {
        if (issued == target) return;
        ++issued;
        servers[t % 4]->Append("BENCH" + std::to_string(t), count[t], {{1, "{Enter}"}},
                               [&, t](Answer<server::AppendResult> a) {
                                   if (!a.value.stored) std::abort();   // one writer a table: never stale
                                   ++count[t];
                                   ++stored;
                                   next(t);
                               });
    };
    for (auto _ : state) {
        // One iteration: 64 keys a table, in all.
        target = stored + 64 * static_cast<std::int64_t>(tables);
        for (int t = 0; t < tables; ++t) next(t);
        while (stored < target) {
            if (io.stopped()) io.restart();
            io.run_one();
        }
    }
    state.SetItemsProcessed(stored);
}
BENCHMARK(AppendOnManyTablesAtOnce)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
