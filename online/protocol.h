// The messages of an online table (docs/online.md): what a client may send,
// read and checked here, and the log's entries. Nothing of the game or of
// the network: the server, the clients and the fuzz target share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace online {

inline constexpr std::size_t MaxMessageBytes = 4096;
inline constexpr int MaxNameLength = 10;

struct OpenRequest {
    std::string name;
    int seats = 2;
    int computer = 0;
    std::string level = "normal";   // the computer's: easy, normal or hard
    bool slides = true;
    bool fast = true;
};
struct JoinRequest {
    std::string table, name;
};
struct RejoinRequest {
    std::string table;
    int seat = 0;
    std::string cred;
};
struct WatchRequest {
    std::string table;
};
struct StartRequest {};
struct KeyRequest {
    std::string key;     // one key as a key script writes it
    std::int64_t n = 0;  // the entries the sender's game had read
    std::string cred;
};
struct LeaveRequest {};

using Request =
    std::variant<OpenRequest, JoinRequest, RejoinRequest, WatchRequest, StartRequest, KeyRequest, LeaveRequest>;

// Reads one client message; returns why it is refused, or "" with out set.
std::string ParseRequest(std::string_view text, Request& out);

// Why a name cannot sit at a table, or "".
std::string CheckName(std::string_view name);
// Why a key is not taken at a table ({F1}, {Break}, {ahead}, two keys...), or "".
std::string CheckTableKey(std::string_view key);

// One entry of a table's log: a key typed for a seat (0: the set-up), or the
// computer taking a seat (computerOn) or giving it back.
struct Entry {
    int seat = 0;
    std::string key;          // empty for a change of who holds the seat
    bool computerOn = false;  // for a change: the computer holds the seat now
    bool IsKey() const { return !key.empty(); }
};
nlohmann::json EntryJson(const Entry& entry);
// Reads an entry as EntryJson writes it; false when it is not one.
bool ParseEntry(const nlohmann::json& json, Entry& entry);
// One line of a stored log, and back.
std::string EntryLine(const Entry& entry);
bool ParseEntryLine(std::string_view line, Entry& entry);

// A message from the server: {"t":"refused","reason":...} and the like.
std::string Refusal(std::string_view reason);
std::string ErrorMessage(std::string_view reason);

// Table codes and credentials: URL-safe text of random bytes.
bool IsCode(std::string_view text);
std::string UrlSafe(const unsigned char* bytes, std::size_t size);

}  // namespace online
