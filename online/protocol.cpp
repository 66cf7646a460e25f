/*
 * Turns the JSON messages of an online table into typed requests, and table entries into JSON
 * lines and back. ParseRequest limits the size and parses the text, then Parse picks the request
 * by its "t" field and checks the fields through small helpers. Problems travel as text: an empty
 * string means the input is good, and anything else is the reason for the refusal. Requests and
 * stored entries share CheckTableKey, so both accept the same keys. The functions keep no state
 * between calls.
 */
#include "online/protocol.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <nlohmann/json.hpp>

namespace online {
namespace {

using nlohmann::json;

// The named keys a table takes; {F1} and {F3} belong to each screen.
constexpr std::array<std::string_view, 16> NamedKeys = {
    "{Enter}", "{Esc}", "{Backspace}", "{Tab}", "{Ctrl-C}", "{F2}", "{F4}", "{F5}",
    "{F6}", "{F7}", "{F8}", "{F9}", "{F10}", "{Up}", "{Down}", "{Left}"};

// The limit counts bytes, not characters. When the check fails, out is left as it was and why
// holds the reason.
bool Text(const json& message, const char* field, std::string& out, std::size_t most, std::string& why) {
    auto it = message.find(field);
    if (it == message.end() || !it->is_string()) {
        why = std::string("'") + field + "' must be text";
        return false;
    }
    const auto& text = it->get_ref<const std::string&>();
    if (text.size() > most) {
        why = std::string("'") + field + "' is too long";
        return false;
    }
    out = text;
    return true;
}

// A number written as 3.0 counts as a fraction and is refused. An unsigned value too large for
// int64 turns negative in the conversion; the range test still refuses it, because the callers
// here pass a first of 0 or more.
bool Number(const json& message, const char* field, std::int64_t first, std::int64_t last, std::int64_t& out,
            std::string& why) {
    auto it = message.find(field);
    if (it == message.end() || !it->is_number_integer()) {
        why = std::string("'") + field + "' must be a whole number";
        return false;
    }
    const std::int64_t value = it->get<std::int64_t>();
    if (value < first || value > last) {
        why = std::string("'") + field + "' must be from " + std::to_string(first) + " to " + std::to_string(last);
        return false;
    }
    out = value;
    return true;
}

// Only a missing field takes the fallback; one that is present with another type, null included,
// is refused.
bool Flag(const json& message, const char* field, bool fallback, bool& out, std::string& why) {
    auto it = message.find(field);
    if (it == message.end()) {
        out = fallback;
        return true;
    }
    if (!it->is_boolean()) {
        why = std::string("'") + field + "' must be true or false";
        return false;
    }
    out = it->get<bool>();
    return true;
}

// Checks the form alone, so a code that passes may still belong to no table.
bool TableCode(const json& message, std::string& out, std::string& why) {
    if (!Text(message, "table", out, 64, why)) return false;
    if (!IsCode(out)) {
        why = "no such table";
        return false;
    }
    return true;
}

// Returns the reason for a refusal, or "" when out holds the request. The branches assign out as
// their last step, so a refused message leaves it unchanged. Fields that no branch looks for are
// ignored.
std::string Parse(const json& message, Request& out) {
    if (!message.is_object()) return "a message is a JSON object";
    auto type = message.find("t");
    if (type == message.end() || !type->is_string()) return "a message needs its type 't'";
    const std::string& t = type->get_ref<const std::string&>();
    std::string why;
    std::int64_t number = 0;
    if (t == "open") {
        OpenRequest open;
        std::int64_t seats = 0, computer = 0;
        std::string level = "normal";
        if (!Text(message, "name", open.name, 64, why)) return why;
        // Text has let through up to 64 bytes; CheckName sets the tighter limit and gives the more
        // precise reason.
        if (why = CheckName(open.name); !why.empty()) return why;
        if (!Number(message, "seats", 2, 4, seats, why)) return why;
        // The upper limit depends on seats, so seats must be read first: with 4 seats, 0 to 3
        // pass. A missing field leaves 0.
        if (message.contains("computer") && !Number(message, "computer", 0, seats - 1, computer, why)) return why;
        if (message.contains("level") && !Text(message, "level", level, 16, why)) return why;
        if (level != "easy" && level != "normal" && level != "hard") return "'level' must be easy, normal or hard";
        if (!Flag(message, "slides", true, open.slides, why) || !Flag(message, "fast", true, open.fast, why))
            return why;
        open.seats = static_cast<int>(seats);
        open.computer = static_cast<int>(computer);
        open.level = level;
        out = open;
    } else if (t == "join") {
        JoinRequest join;
        if (!TableCode(message, join.table, why) || !Text(message, "name", join.name, 64, why)) return why;
        if (why = CheckName(join.name); !why.empty()) return why;
        out = join;
    } else if (t == "rejoin") {
        RejoinRequest rejoin;
        // The seat is checked against the largest table, not this one, and cred for its length
        // only. Whether they match the table is for the caller to decide.
        if (!TableCode(message, rejoin.table, why) || !Number(message, "seat", 1, 4, number, why) ||
            !Text(message, "cred", rejoin.cred, 64, why))
            return why;
        rejoin.seat = static_cast<int>(number);
        out = rejoin;
    } else if (t == "watch") {
        WatchRequest watch;
        if (!TableCode(message, watch.table, why)) return why;
        out = watch;
    } else if (t == "start") {
        out = StartRequest{};
    } else if (t == "key") {
        KeyRequest key;
        // Stopping at half the int64 range leaves room to add to n without overflow.
        if (!Text(message, "k", key.key, 16, why) || !Number(message, "n", 0, INT64_MAX / 2, key.n, why) ||
            !Text(message, "cred", key.cred, 64, why))
            return why;
        if (why = CheckTableKey(key.key); !why.empty()) return why;
        out = key;
    } else if (t == "leave") {
        out = LeaveRequest{};
    } else {
        return "unknown message type";
    }
    return {};
}

}  // namespace

std::string ParseRequest(std::string_view text, Request& out) {
    if (text.size() > MaxMessageBytes) return "the message is too long";
    // The false turns exceptions off: broken JSON comes back as a discarded value, which the next
    // line tests.
    json message = json::parse(text, nullptr, false);
    if (message.is_discarded()) return "the message is not JSON";
    return Parse(message, out);
}

std::string CheckName(std::string_view name) {
    if (name.empty()) return "a name is needed";
    // The message spells the limit out as a number, so it has to change together with
    // MaxNameLength.
    if (name.size() > static_cast<std::size_t>(MaxNameLength)) return "a name has at most 10 characters";
    for (char c : name) {
        // isalnum needs the cast, since a negative char is undefined there. Its answer depends on
        // the locale, so bytes from 128 up are refused separately below.
        const bool fits = std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '.' || c == '-' || c == '_';
        if (!fits || static_cast<unsigned char>(c) >= 128) return "a name has letters, digits, blanks, '.', '-' and '_'";
    }
    if (name.front() == ' ' || name.back() == ' ') return "a name has no blanks around it";
    return {};
}

// A key is one printable ASCII character, "{{" for a brace itself, or a name in braces. The
// refusals with a reason of their own come first, before the general one at the end.
std::string CheckTableKey(std::string_view key) {
    if (key == "{F1}" || key == "{F3}") return "sound and music are each screen's own";
    if (key == "{Break}") return "Ctrl-Break is not taken at a table";
    if (key.starts_with("{ahead}")) return "keys typed ahead are not taken at a table";
    if (key == "{{") return {};
    if (key.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(key[0]);
        // A lone '{' is refused because it opens the named keys; the brace itself arrives as "{{".
        if (c >= 32 && c < 127 && c != '{') return {};
        return "not a key of the table";
    }
    // {Right} is tested by itself because the NamedKeys array ends at {Left}.
    if (key == "{Right}" || std::find(NamedKeys.begin(), NamedKeys.end(), key) != NamedKeys.end()) return {};
    return "not a key of the table";
}

// An entry is written with either "k" or "c", and ParseEntry tells the two kinds apart by which
// one it finds.
json EntryJson(const Entry& entry) {
    if (entry.IsKey()) return json{{"s", entry.seat}, {"k", entry.key}};
    return json{{"s", entry.seat}, {"c", entry.computerOn}};
}

// On false the entry may already be reset or partly filled, so use it only after true. If both "k"
// and "c" are present, "k" decides.
bool ParseEntry(const json& j, Entry& entry) {
    if (!j.is_object()) return false;
    auto s = j.find("s");
    if (s == j.end() || !s->is_number_integer()) return false;
    const auto seat = s->get<std::int64_t>();
    if (seat < 0 || seat > 4) return false;
    entry = Entry{};
    entry.seat = static_cast<int>(seat);
    if (auto k = j.find("k"); k != j.end()) {
        if (!k->is_string()) return false;
        entry.key = k->get<std::string>();
        return CheckTableKey(entry.key).empty();
    }
    auto c = j.find("c");
    // Seat 0 is accepted for a key entry but not for this kind.
    if (c == j.end() || !c->is_boolean() || seat == 0) return false;
    entry.computerOn = c->get<bool>();
    return true;
}

// dump without an indent puts no line break in the text, and breaks inside strings are escaped, so
// one entry is exactly one line.
std::string EntryLine(const Entry& entry) { return EntryJson(entry).dump() + "\n"; }

bool ParseEntryLine(std::string_view line, Entry& entry) {
    json j = json::parse(line, nullptr, false);
    return !j.is_discarded() && ParseEntry(j, entry);
}

// dump throws on text that is not valid UTF-8, so the reason must not carry unchecked bytes from a
// message.
std::string Refusal(std::string_view reason) { return json{{"t", "refused"}, {"reason", reason}}.dump(); }
std::string ErrorMessage(std::string_view reason) { return json{{"t", "error"}, {"reason", reason}}.dump(); }

bool IsCode(std::string_view text) {
    if (text.size() < 11 || text.size() > 64) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// Base64 with the URL alphabet and no padding, made of characters IsCode accepts. 8 bytes give 11
// characters, the shortest length IsCode takes.
std::string UrlSafe(const unsigned char* bytes, std::size_t size) {
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Bits already used are not cleared; they shift out at the top, and the mask of 63 keeps
        // them out of the result.
        buffer = (buffer << 8) | bytes[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += Alphabet[(buffer >> bits) & 63];
        }
    }
    // The 2 or 4 bits left over are filled with zeros on the right. The single byte 255 gives
    // index 63, then 48: "_w".
    if (bits > 0) out += Alphabet[(buffer << (6 - bits)) & 63];
    return out;
}

}  // namespace online
