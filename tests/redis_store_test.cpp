// The tables kept in Redis, against a redis-server of the test's own on
// 127.0.0.1: what is stored comes back, two servers racing on one log never
// lose or double an entry, a waiting server hears another's append, a lease
// has one holder, and what Redis acknowledged survives its being killed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include <boost/asio/io_context.hpp>

#include "server/redis_store.h"
#include "tests/local_redis.h"

namespace {

using server::Answer;
using server::AppendResult;
using server::LogEntry;
using server::RedisStore;
using server::TableRecord;
using Entries = std::vector<LogEntry>;

TableRecord SampleTable(const std::string& code) {
    TableRecord t;
    t.code = code;
    t.seed = 4000000007u;
    t.seats = 4;
    t.computer = 1;
    t.level = "easy";
    t.slides = false;
    t.fast = true;
    t.opener = 1;
    t.seat[1] = {"Ann", false, true, false, "0123456789abcdef0123456789abcdef01234567"};
    t.seat[2] = {"Bob.B-2_", false, true, true, "89abcdef0123456789abcdef0123456789abcdef"};
    t.seat[4] = {"", true, false, false, ""};
    return t;
}

const Entries TableSetUp = {{0, "A"}, {0, "n"}, {0, "{Enter}"}, {0, "{{"}, {0, "Y"}};

class RedisStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!redis_.Running()) GTEST_SKIP() << "\nSKIPPED: " << redis_.WhyNot();
        address_ = {"127.0.0.1", redis_.Port(), 0};
        store_ = std::make_unique<RedisStore>(io_, address_);
    }

    std::unique_ptr<RedisStore> Another() { return std::make_unique<RedisStore>(io_, address_); }

    // Runs the event loop until `done`, for five seconds at most.
    void RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            if (io_.stopped()) io_.restart();
            io_.run_one_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(done()) << "no answer from the store within five seconds";
    }

    // One question to a store, and its answer.
    template <class T>
    Answer<T> Ask(const std::function<void(std::function<void(Answer<T>)>)>& ask) {
        std::optional<Answer<T>> got;
        ask([&](Answer<T> a) { got = std::move(a); });
        RunUntil([&] { return got.has_value(); });
        return got.value_or(Answer<T>{"no answer", T{}});
    }
    Answer<bool> Create(RedisStore& s, const TableRecord& t) {
        return Ask<bool>([&](auto then) { s.Create(t, then); });
    }
    Answer<AppendResult> Append(RedisStore& s, const std::string& code, std::int64_t count, const Entries& e) {
        return Ask<AppendResult>([&](auto then) { s.Append(code, count, e, then); });
    }
    Answer<Entries> Read(RedisStore& s, const std::string& code, std::int64_t from) {
        return Ask<Entries>([&](auto then) { s.Read(code, from, then); });
    }
    Answer<bool> Lease(RedisStore& s, const std::string& op, const std::string& holder, int ms) {
        return Ask<bool>([&](auto then) {
            if (op == "take") s.TakeLease("T1", holder, ms, then);
            if (op == "renew") s.RenewLease("T1", holder, ms, then);
            if (op == "release") s.ReleaseLease("T1", holder, then);
        });
    }
    long long LeaseMilliseconds() {
        redisContext* c = redis_.Connect();
        auto* reply = static_cast<redisReply*>(redisCommand(c, "PTTL zabro:{T1}:lease"));
        const long long left = reply && reply->type == REDIS_REPLY_INTEGER ? reply->integer : -3;
        if (reply) freeReplyObject(reply);
        redisFree(c);
        return left;
    }
    // A field of INFO, asked from outside the store.
    long long Info(const char* field) {
        redisContext* c = redis_.Connect();
        auto* reply = static_cast<redisReply*>(redisCommand(c, "INFO"));
        const std::string text = reply ? std::string(reply->str, reply->len) : "";
        if (reply) freeReplyObject(reply);
        redisFree(c);
        const std::size_t at = text.find(std::string(field) + ":");
        return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + std::strlen(field) + 1);
    }

    LocalRedis redis_;
    server::RedisAddress address_;
    boost::asio::io_context io_;
    std::unique_ptr<RedisStore> store_;
};

TEST_F(RedisStoreTest, TablesComeBackAsStoredAndGoWhenRemoved) {
    const TableRecord table = SampleTable("T1");
    ASSERT_EQ(Create(*store_, table).error, "");
    EXPECT_TRUE(Create(*store_, table).Ok());
    EXPECT_FALSE(Create(*store_, table).value) << "a second table of the same code";

    auto load = [&](const std::string& code) {
        return Ask<std::optional<TableRecord>>([&](auto then) { store_->Load(code, then); });
    };
    EXPECT_EQ(load("T1").value, table);
    // Changed seats and state, read by another connection.
    TableRecord changed = table;
    changed.seat[3] = {"Cy", false, true, false, "fedcba9876543210fedcba9876543210fedcba98"};
    changed.seat[2].computerHolds = false;
    changed.started = changed.over = true;
    changed.status = 3;
    EXPECT_TRUE(Ask<bool>([&](auto then) { store_->Save(changed, then); }).value);
    auto other = Another();
    EXPECT_EQ(Ask<std::optional<TableRecord>>([&](auto then) { other->Load("T1", then); }).value, changed);

    ASSERT_TRUE(Create(*store_, SampleTable("T2")).value);
    auto list = Ask<std::vector<std::string>>([&](auto then) { store_->List(then); }).value;
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::string>{"T1", "T2"}));

    ASSERT_TRUE(Append(*store_, "T1", 0, TableSetUp).value.stored);
    EXPECT_TRUE(Ask<bool>([&](auto then) { store_->Remove("T1", then); }).value);
    EXPECT_FALSE(load("T1").value.has_value());
    EXPECT_EQ(Read(*store_, "T1", 0).value, Entries{});
    EXPECT_NE(Append(*store_, "T1", 0, TableSetUp).error, "") << "a removed table takes no entries";
    EXPECT_FALSE(Ask<bool>([&](auto then) { store_->Save(changed, then); }).value) << "nor a save";
    list = Ask<std::vector<std::string>>([&](auto then) { store_->List(then); }).value;
    EXPECT_EQ(list, std::vector<std::string>{"T2"});

    // A code that would reach outside its table's keys.
    for (const char* bad : {"", "a}b", "a{b", "T 1", "T1:log"}) {
        EXPECT_NE(Create(*store_, SampleTable(bad)).error, "") << bad;
        EXPECT_NE(Read(*store_, bad, 0).error, "") << bad;
    }
}

TEST_F(RedisStoreTest, TheLogComesBackInOrderFromAnyEntry) {
    ASSERT_TRUE(Create(*store_, SampleTable("T1")).value);
    const Entries play = {{2, "7"}, {2, "{Enter}", true}, {3, "", false, true}, {3, "", false, false},
                          {1, "{F10}"}, {1, "\xc3\xa9"}, {4, "k"}};
    ASSERT_TRUE(Append(*store_, "T1", 0, TableSetUp).value.stored);
    const Answer<AppendResult> more = Append(*store_, "T1", 5, play);
    ASSERT_EQ(more.error, "");
    EXPECT_TRUE(more.value.stored);
    EXPECT_EQ(more.value.count, 12);

    Entries all = TableSetUp;
    all.insert(all.end(), play.begin(), play.end());
    auto other = Another();
    EXPECT_EQ(Read(*other, "T1", 0).value, all);
    EXPECT_EQ(Read(*other, "T1", 6).value, Entries(all.begin() + 6, all.end()));
    EXPECT_EQ(Read(*other, "T1", 12).value, Entries{});
    EXPECT_EQ(Read(*other, "T1", 40).value, Entries{});
    EXPECT_EQ(Read(*other, "T1", -1).value, Entries{});
    EXPECT_NE(Read(*other, "T1", -1).error, "");
    // Nothing half-made is taken.
    EXPECT_NE(Append(*store_, "T1", 12, {}).error, "");
    EXPECT_NE(Append(*store_, "T1", 12, {{5, "A"}}).error, "");
    EXPECT_EQ(Read(*other, "T1", 0).value.size(), 12u);
}

// Two servers append after the entry each has seen, again and again: every
// time exactly one is stored, the other is told the log's length, and the log
// holds each round's one winner, nothing lost or doubled. A batch goes in
// whole or not at all.
TEST_F(RedisStoreTest, TwoServersRacingOnOneLogStoreOneEntryEachRound) {
    ASSERT_TRUE(Create(*store_, SampleTable("T1")).value);
    auto other = Another();
    RedisStore* servers[2] = {store_.get(), other.get()};
    auto entryOf = [](int round, int server) { return LogEntry{server + 1, std::to_string(round) + "ab"[server]}; };
    Entries expected;
    for (int round = 0; round < 40; ++round) {
        const std::int64_t count = static_cast<std::int64_t>(expected.size());
        std::optional<Answer<AppendResult>> got[2];
        const int first = round % 2;   // who sends first alternates
        for (int i : {first, 1 - first}) {
            Entries batch(1 + round % 3, entryOf(round, i));
            servers[i]->Append("T1", count, batch, [&got, i](Answer<AppendResult> a) { got[i] = a; });
        }
        RunUntil([&] { return got[0] && got[1]; });
        ASSERT_EQ(got[0]->error + got[1]->error, "");
        ASSERT_NE(got[0]->value.stored, got[1]->value.stored) << "round " << round;
        const int winner = got[0]->value.stored ? 0 : 1;
        expected.insert(expected.end(), 1 + round % 3, entryOf(round, winner));
        const auto length = static_cast<std::int64_t>(expected.size());
        EXPECT_EQ(got[winner]->value.count, length);
        EXPECT_EQ(got[1 - winner]->value.count, length) << "the loser hears the log's length";
        // The loser tries again at the count it saw: refused again.
        EXPECT_FALSE(Append(*servers[1 - winner], "T1", count, {entryOf(round, 1 - winner)}).value.stored);
    }
    // A count past the log's end would leave a gap: refused.
    EXPECT_FALSE(Append(*store_, "T1", static_cast<std::int64_t>(expected.size()) + 1, {{1, "x"}}).value.stored);
    EXPECT_EQ(Read(*store_, "T1", 0).value, expected);
}

// A server waiting on a table hears the entries another server appends, from
// the entry it asked for; a wait on a second table joins the blocked read.
TEST_F(RedisStoreTest, AWaitingServerHearsAnotherServersAppend) {
    for (const char* code : {"T1", "T2"}) ASSERT_TRUE(Create(*store_, SampleTable(code)).value);
    ASSERT_TRUE(Append(*store_, "T1", 0, TableSetUp).value.stored);
    auto writer = Another();

    // What is there already is answered at once.
    EXPECT_EQ(Ask<Entries>([&](auto then) { store_->Wait("T1", 3, then); }).value, Entries(TableSetUp.begin() + 3, TableSetUp.end()));

    std::optional<Answer<Entries>> first, second, stopped;
    store_->Wait("T1", 5, [&](Answer<Entries> a) { first = a; });
    store_->Wait("T1", 6, [&](Answer<Entries> a) { second = a; });
    RunUntil([&] { return Info("blocked_clients") == 1; });
    // A second table while the read is blocked.
    std::optional<Answer<Entries>> other;
    store_->Wait("T2", 0, [&](Answer<Entries> a) { other = a; });
    ASSERT_TRUE(Append(*writer, "T2", 0, {{0, "B"}}).value.stored);
    RunUntil([&] { return other.has_value(); });
    EXPECT_EQ(other->value, (Entries{{0, "B"}}));
    EXPECT_FALSE(first || second) << "T1 has nothing new";

    ASSERT_TRUE(Append(*writer, "T1", 5, {{1, "7"}}).value.stored);
    RunUntil([&] { return first.has_value(); });
    EXPECT_EQ(first->value, (Entries{{1, "7"}}));
    EXPECT_FALSE(second) << "the entry before the one it waits for";
    ASSERT_TRUE(Append(*writer, "T1", 6, {{1, "{Enter}"}, {2, "", false, true}}).value.stored);
    RunUntil([&] { return second.has_value(); });
    EXPECT_EQ(second->value, (Entries{{1, "{Enter}"}, {2, "", false, true}}));

    // A stopped wait stays unanswered: by the time a later wait is answered,
    // the blocked read that saw its entry has come back.
    store_->Wait("T2", 1, [&](Answer<Entries> a) { stopped = a; });
    RunUntil([&] { return Info("blocked_clients") == 1; });
    store_->StopWaiting("T2");
    ASSERT_TRUE(Append(*writer, "T2", 1, {{0, "C"}}).value.stored);
    std::optional<Answer<Entries>> after;
    store_->Wait("T1", 8, [&](Answer<Entries> a) { after = a; });
    ASSERT_TRUE(Append(*writer, "T1", 8, {{2, "Q"}}).value.stored);
    RunUntil([&] { return after.has_value(); });
    EXPECT_EQ(after->value, (Entries{{2, "Q"}}));
    EXPECT_FALSE(stopped.has_value());
}

// What servers sharing a table tell each other: a save made on a record
// another server changed meanwhile is refused, the lease holder's waits reach
// a waiting server in order, seats sat at anywhere and the servers alive.
TEST_F(RedisStoreTest, ServersSharingATableHearEachOther) {
    using server::TableWait;
    ASSERT_TRUE(Create(*store_, SampleTable("T1")).value);
    auto other = Another();
    auto load = [&](RedisStore& s) { return *Ask<std::optional<TableRecord>>([&](auto then) { s.Load("T1", then); }).value; };
    TableRecord mine = load(*store_), theirs = load(*other);
    mine.seat[3].name = "Cy";
    theirs.seat[3].name = "Dee";
    EXPECT_TRUE(Ask<bool>([&](auto then) { store_->SaveIf(mine, mine.version, then); }).value);
    EXPECT_FALSE(Ask<bool>([&](auto then) { other->SaveIf(theirs, theirs.version, then); }).value)
        << "saved over a seat taken meanwhile";
    EXPECT_EQ(load(*other).seat[3].name, "Cy");
    EXPECT_EQ(load(*other).version, mine.version + 1);

    using Waits = std::vector<TableWait>;
    std::optional<Answer<Waits>> heard;
    other->WaitForWait("T1", "", [&](Answer<Waits> a) { heard = a; });
    RunUntil([&] { return Info("blocked_clients") == 1; });
    TableWait await;
    await.seat = 2, await.n = 40, await.digest = "0123456789abcdef";
    ASSERT_TRUE(Ask<bool>([&](auto then) { store_->PublishWait("T1", await, then); }).value);
    RunUntil([&] { return heard.has_value(); });
    ASSERT_EQ(heard->value.size(), 1u);
    await.id = heard->value[0].id;
    EXPECT_EQ(heard->value[0], await);
    TableWait changed, end;
    changed.changed = true;
    end.over = 0, end.n = 612;
    for (const TableWait& w : {changed, end}) ASSERT_TRUE(Ask<bool>([&](auto then) { store_->PublishWait("T1", w, then); }).value);
    const Waits next = Ask<Waits>([&](auto then) { other->WaitForWait("T1", await.id, then); }).value;
    ASSERT_EQ(next.size(), 2u) << "both, oldest first";
    EXPECT_TRUE(next[0].changed);
    EXPECT_EQ(std::pair(next[1].over, next[1].n), std::pair(0, std::int64_t{612}));

    // Presence names the server that marked the seat last; a server takes
    // back only its own mark.
    using Marks = std::array<std::string, 5>;
    ASSERT_TRUE(Ask<bool>([&](auto then) { store_->MarkPresent("T1", 3, "A", 60000, then); }).value);
    ASSERT_TRUE(Ask<bool>([&](auto then) { store_->MarkPresent("T1", 1, "A", 60000, then); }).value);
    EXPECT_EQ(Ask<Marks>([&](auto then) { other->Present("T1", then); }).value, (Marks{"", "A", "", "A", ""}));
    ASSERT_TRUE(Ask<bool>([&](auto then) { other->MarkPresent("T1", 3, "B", 60000, then); }).value);
    EXPECT_FALSE(Ask<bool>([&](auto then) { store_->Unmark("T1", 3, "A", then); }).value) << "B's now";
    EXPECT_TRUE(Ask<bool>([&](auto then) { store_->Unmark("T1", 1, "A", then); }).value);
    EXPECT_EQ(Ask<Marks>([&](auto then) { store_->Present("T1", then); }).value, (Marks{"", "", "", "B", ""}));
    ASSERT_TRUE(Ask<bool>([&](auto then) { store_->Announce("127.0.0.1:8081", 60000, then); }).value);
    ASSERT_TRUE(Ask<bool>([&](auto then) { other->Announce("127.0.0.1:8082", -1, then); }).value) << "lapsed at once";
    EXPECT_EQ(Ask<std::vector<std::string>>([&](auto then) { other->Servers(then); }).value,
              std::vector<std::string>{"127.0.0.1:8081"});
}

TEST_F(RedisStoreTest, ALeaseHasOneHolderWhoAloneRenewsAndReleasesIt) {
    auto other = Another();
    EXPECT_TRUE(Lease(*store_, "take", "server-a", 10000).value);
    EXPECT_FALSE(Lease(*other, "take", "server-b", 10000).value);
    EXPECT_FALSE(Lease(*store_, "take", "server-a", 10000).value) << "taken is taken, by anybody";
    EXPECT_FALSE(Lease(*other, "renew", "server-b", 60000).value);
    EXPECT_FALSE(Lease(*other, "release", "server-b", 0).value);
    EXPECT_FALSE(Lease(*other, "take", "server-b", 10000).value) << "still server-a's";
    EXPECT_TRUE(Lease(*store_, "renew", "server-a", 60000).value);
    EXPECT_GT(LeaseMilliseconds(), 10000) << "renewed for a minute";
    EXPECT_TRUE(Lease(*store_, "release", "server-a", 0).value);
    EXPECT_FALSE(Lease(*store_, "renew", "server-a", 60000).value) << "released: nothing to renew";
    EXPECT_TRUE(Lease(*other, "take", "server-b", 10000).value);
    ASSERT_TRUE(Lease(*other, "release", "server-b", 0).value);

    // Not renewed, it runs out and another server takes it; the first can no
    // longer renew it. (Real time: a 40 ms lease, tried for 500 ms at most.)
    ASSERT_TRUE(Lease(*store_, "take", "server-a", 40).value);
    const auto start = std::chrono::steady_clock::now();
    bool taken = false;
    while (!taken && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) {
        taken = Lease(*other, "take", "server-b", 10000).value;
        if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(taken);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_FALSE(Lease(*store_, "renew", "server-a", 10000).value);
    EXPECT_FALSE(Lease(*store_, "release", "server-a", 0).value);
    EXPECT_TRUE(Lease(*other, "renew", "server-b", 10000).value);
}

// Every entry acknowledged before redis-server is killed is there when it
// comes back from its append-only file; the store finds it again by itself,
// and a wait that was out goes on.
TEST_F(RedisStoreTest, WhatRedisAcknowledgedSurvivesItsKilling) {
    const TableRecord table = SampleTable("T1");
    ASSERT_TRUE(Create(*store_, table).value);
    Entries stored;
    for (int i = 0; i < 150; ++i) {
        const LogEntry entry{1 + i % 4, std::string(1, static_cast<char>('!' + i % 90)), i % 7 == 0};
        ASSERT_TRUE(Append(*store_, "T1", i, {entry}).value.stored);
        stored.push_back(entry);
    }
    auto waiter = Another();
    std::optional<Answer<Entries>> heard;
    waiter->Wait("T1", 150, [&](Answer<Entries> a) { heard = a; });
    RunUntil([&] { return Info("blocked_clients") == 1; });

    redis_.Kill();
    ASSERT_TRUE(redis_.Restart()) << redis_.WhyNot();
    // The first command may meet the old connection's end; the next makes a new one.
    Answer<Entries> back = Read(*store_, "T1", 0);
    if (!back.Ok()) back = Read(*store_, "T1", 0);
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(back.value, stored);
    EXPECT_EQ(Ask<std::optional<TableRecord>>([&](auto then) { store_->Load("T1", then); }).value, table);
    // The scripts, forgotten by the new server, are sent again.
    ASSERT_TRUE(Append(*store_, "T1", 150, {{2, "Z"}}).value.stored);
    RunUntil([&] { return heard.has_value(); });
    EXPECT_EQ(heard->value, (Entries{{2, "Z"}}));
}

// A store that goes with questions out (one blocked in Redis, one on its
// way, one refused before it left) answers none of them afterwards.
TEST_F(RedisStoreTest, AStoreThatGoesAnswersNothingMore) {
    ASSERT_TRUE(Create(*store_, SampleTable("T1")).value);
    auto leaving = Another();
    int answers = 0;
    leaving->Wait("T1", 0, [&](Answer<Entries>) { ++answers; });
    RunUntil([&] { return Info("blocked_clients") == 1; });
    leaving->Append("T1", 0, {{1, "A"}}, [&](Answer<AppendResult>) { ++answers; });
    leaving->Read("no such code!", 0, [&](Answer<Entries>) { ++answers; });
    leaving.reset();
    ASSERT_TRUE(Read(*store_, "T1", 0).Ok());   // the loop runs on
    io_.restart();
    io_.poll();
    EXPECT_EQ(answers, 0);
}

TEST(RedisUrl, ReadsHostPortAndDatabase) {
    struct Case {
        const char* url;
        std::optional<server::RedisAddress> address;
    };
    const Case cases[] = {
        {"redis://127.0.0.1:6380", server::RedisAddress{"127.0.0.1", 6380, 0}},
        {"redis://127.0.0.1:6380/3", server::RedisAddress{"127.0.0.1", 6380, 3}},
        {"redis://cache.internal", server::RedisAddress{"cache.internal", 6379, 0}},
        {"redis://cache.internal/2", server::RedisAddress{"cache.internal", 6379, 2}},
        {"redis://[::1]:7000/1", server::RedisAddress{"::1", 7000, 1}},
        {"redis://[::1]", server::RedisAddress{"::1", 6379, 0}},
        {"redis://h:6379/", server::RedisAddress{"h", 6379, 0}},
        {"", std::nullopt},
        {"127.0.0.1:6379", std::nullopt},
        {"rediss://h:6379", std::nullopt},
        {"http://h:6379", std::nullopt},
        {"redis://", std::nullopt},
        {"redis://:6379", std::nullopt},
        {"redis://h:", std::nullopt},
        {"redis://h:0", std::nullopt},
        {"redis://h:65536", std::nullopt},
        {"redis://h:-1", std::nullopt},
        {"redis://h:63a9", std::nullopt},
        {"redis://h:99999999999999999999", std::nullopt},
        {"redis://user:secret@h:6379", std::nullopt},
        {"redis://h:6379/x", std::nullopt},
        {"redis://h:6379/1/2", std::nullopt},
        {"redis://h:6379/1?timeout=3", std::nullopt},
        {"redis://[::1:6379", std::nullopt},
        {"redis://[::1]x", std::nullopt},
        {"redis://h h:6379", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(server::ParseRedisUrl(c.url, &why), c.address) << c.url;
        EXPECT_EQ(why.empty(), c.address.has_value()) << c.url << ": " << why;
    }
}

}  // namespace
