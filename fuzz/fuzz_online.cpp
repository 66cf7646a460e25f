// libFuzzer target: the online table's message parser and its state
// machine, driven as the server drives them.
//
// Input layout: lines. A line's first byte picks who acts: 0-5 one of six
// connections sending the rest of the line as a message (after the server's
// own checks: a seat's credential, the order of events), 6 the replica
// reporting that it awaits a seat after n entries, 7 a connection dropping
// (the computer takes its seat), 8 a log line read back from disk, 9 the
// table saved and loaded again. Bytes past the first pick seats and counts.
//
// A crash, a sanitizer report, or a broken rule is a finding: a key taken
// from a seat the game does not await, or for an older screen; two people
// with one name or one seat; a person in the computer's seat; an entry or a
// saved table that does not read back as itself; a set-up key the table
// itself would refuse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "online/protocol.h"
#include "online/table.h"

namespace {

void Check(bool rule) {
    if (!rule) std::abort();
}

struct Connection {
    int seat = -1;      // -1: at no table, 0: watching
    std::string hash;   // the credential it was given, hashed as the server keeps it
};

void CheckTable(const online::Table& table) {
    Check(table.settings.seats >= 2 && table.settings.seats <= 4);
    for (int a = 1; a <= table.settings.seats; ++a) {
        const online::Seat& seat = table.seats[static_cast<std::size_t>(a)];
        Check(!(seat.computerSeat && seat.taken));
        for (int b = a + 1; b <= table.settings.seats; ++b) {
            const online::Seat& other = table.seats[static_cast<std::size_t>(b)];
            if (seat.taken && other.taken) {
                Check(seat.credHash != other.credHash);
                Check(online::CheckName(seat.name).empty());
            }
        }
    }
    for (const online::Entry& entry : table.log) {
        online::Entry back;
        Check(online::ParseEntry(online::EntryJson(entry), back));
        Check(back.seat == entry.seat && back.key == entry.key && back.computerOn == entry.computerOn);
        Check(online::ParseEntryLine(online::EntryLine(entry), back));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::optional<online::Table> table;
    Connection connections[6];
    int credentials = 0;
    auto fresh = [&] { return "hash-" + std::to_string(++credentials); };
    std::size_t at = 0;
    while (at < input.size()) {
        std::size_t end = input.find('\n', at);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        const int who = static_cast<unsigned char>(line[0]) % 10;
        const std::string_view rest = line.substr(1);
        const int pick = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]);
        if (who < 6) {
            online::Request request;
            const std::string why = online::ParseRequest(rest, request);
            if (!why.empty()) continue;
            Connection& c = connections[who];
            if (auto* open = std::get_if<online::OpenRequest>(&request)) {
                Check(open->seats >= 2 && open->seats <= 4 && open->computer >= 0 && open->computer < open->seats);
                Check(online::CheckName(open->name).empty());
                if (table || c.seat >= 0) continue;
                online::TableSettings settings;
                settings.code = "fuzzfuzzfuzz";
                settings.seats = open->seats;
                settings.computer = open->computer;
                settings.level = open->level;
                settings.slides = open->slides;
                settings.fast = open->fast;
                c.hash = fresh();
                table = online::Table::Open(settings, open->name, c.hash);
                c.seat = 1;
            } else if (auto* join = std::get_if<online::JoinRequest>(&request)) {
                if (!table || c.seat >= 0) continue;
                int seat = 0;
                const std::string hash = fresh();
                if (table->Join(join->name, hash, seat).empty()) {
                    c.hash = hash;
                    Check(seat >= 2 && seat <= table->settings.seats);
                    Check(!table->seats[static_cast<std::size_t>(seat)].computerSeat);
                    c.seat = seat;
                }
            } else if (auto* rejoin = std::get_if<online::RejoinRequest>(&request)) {
                if (!table || c.seat >= 0) continue;
                if (table->CheckCredential(rejoin->seat, c.hash).empty()) {
                    c.seat = rejoin->seat;
                    online::Entry back;
                    if (table->HandBack(c.seat, back)) table->Change(back), table->Append(back);
                }
            } else if (std::holds_alternative<online::StartRequest>(request)) {
                if (!table || c.seat < 1) continue;
                std::vector<online::Entry> entries;
                if (table->Start(c.seat, entries).empty()) {
                    Check(c.seat == table->opener);
                    for (const online::Entry& entry : entries) {
                        Check(entry.seat == 0 && online::CheckTableKey(entry.key).empty());
                        table->Append(entry);
                    }
                }
            } else if (auto* key = std::get_if<online::KeyRequest>(&request)) {
                if (!table || c.seat < 1) continue;
                if (table->MayType(c.seat, *key).empty()) {
                    Check(table->started && !table->over);
                    Check(table->awaitedSeat == c.seat);
                    Check(key->n == table->keys);
                    Check(!table->seats[static_cast<std::size_t>(c.seat)].computerHolds);
                    Check(online::CheckTableKey(key->key).empty());
                    table->awaitedSeat = -1;
                    table->Append({c.seat, key->key, false});
                }
            } else if (std::holds_alternative<online::LeaveRequest>(request)) {
                if (!table || c.seat < 1) continue;
                online::Entry entry;
                if (table->TakeOver(c.seat, entry)) table->Change(entry), table->Append(entry);
            } else if (auto* watch = std::get_if<online::WatchRequest>(&request)) {
                if (table && c.seat < 0) c.seat = 0;
                Check(online::IsCode(watch->table));
            }
        } else if (who == 6 && table && table->started) {
            // The replica awaits a seat after some entries (it may be late).
            const std::int64_t n = table->keys - (pick % 3 == 0 ? 1 : 0);
            table->Awaits(pick % 5, n, "digest");
        } else if (who == 7 && table) {
            Connection& c = connections[pick % 6];
            online::Entry entry;
            if (c.seat >= 1 && table->TakeOver(c.seat, entry)) table->Change(entry), table->Append(entry);
            c.seat = -1;
        } else if (who == 8) {
            online::Entry entry;
            if (online::ParseEntryLine(rest, entry)) {
                Check(entry.seat >= 0 && entry.seat <= 4);
                Check(entry.IsKey() ? online::CheckTableKey(entry.key).empty() : entry.seat >= 1);
            }
        } else if (who == 9 && table) {
            online::Table loaded;
            Check(online::Table::Load(table->Save(), loaded));
            Check(loaded.Save() == table->Save());
        }
        if (table) CheckTable(*table);
    }
    return 0;
}
