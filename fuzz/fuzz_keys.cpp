// libFuzzer target: arbitrary bytes become a seed, a stacked deck and a key
// script, and the whole program runs headless on them. A crash, a sanitizer
// report, a run-time error of the game or a hang (the virtual clock running
// on without a key being read) is a finding.
//
// Input layout: bytes 0-1 the seed; byte 2 the number n of stacked cards (mod
// 46), then n card bytes (b mod 45 + 1, repeats dropped); byte 3+n flags (bit
// 0: a ready-made opening of names and options first, bits 1-2: its number of
// players less two, bit 3: tracing on); every byte after that is one key,
// bit 7 typing it ahead.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_script.h"
#include "platform/host.h"
#include "platform/program.h"
#include "rules/game_loop.h"
#include "rules/game_state.h"
#include "tests/soak/soak_game.h"

namespace {

using platform::KeyEvent;
using platform::headless::ScriptKey;

ScriptKey Char(char c) { return ScriptKey{KeyEvent{c, 0}, false, false}; }
ScriptKey Extended(std::uint8_t scan) { return ScriptKey{KeyEvent{0, scan}, false, false}; }

// 128 keys: every key the game tells apart, the prompts' own ones more than once.
std::vector<ScriptKey> MakeKeyTable() {
    std::vector<ScriptKey> keys;
    for (char c = '0'; c <= '9'; ++c) keys.push_back(Char(c));
    for (char c = 'A'; c <= 'Z'; ++c) keys.push_back(Char(c));
    for (char c = 'a'; c <= 'z'; ++c) keys.push_back(Char(c));
    for (char c : {'\r', '\b', '\x1b', '\t', '\x03', ' ', '=', '{', '.', '-'}) keys.push_back(Char(c));
    for (std::uint8_t scan = 59; scan <= 68; ++scan) keys.push_back(Extended(scan));   // F1..F10
    for (std::uint8_t scan : {72, 80, 75, 77, 71, 79}) keys.push_back(Extended(scan));
    keys.push_back(ScriptKey{KeyEvent{}, false, true});                                 // Ctrl-Break
    for (char c : {'\x80', '\xc9', '\xff', '\x01'}) keys.push_back(Char(c));
    while (keys.size() < 128) {
        for (char c : {'\r', '1', '2', '3', '4', 'S', 'F', 'E', 'N', 'Y', 'B'})
            if (keys.size() < 128) keys.push_back(Char(c));
    }
    return keys;
}

const std::vector<ScriptKey> KeyTable = MakeKeyTable();

void Type(std::vector<ScriptKey>& script, std::string_view text) {
    for (char c : text) script.push_back(Char(c));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::size_t at = 0;
    const std::uint32_t seed = data[0] | data[1] << 8;
    at = 2;
    const std::size_t stacked = data[at++] % 46;
    std::vector<int> deck;
    bool used[46] = {};
    for (std::size_t i = 0; i < stacked && at < size; ++i, ++at) {
        const int card = data[at] % 45 + 1;
        if (!used[card]) deck.push_back(card), used[card] = true;
    }
    if (at >= size) return 0;
    const std::uint8_t flags = data[at++];

    platform::headless::HeadlessOptions options;
    if (flags & 1) {
        const int players = 2 + (flags >> 1 & 3) % 3;
        constexpr const char* Names[] = {"Ann", "bob", "Cy", "DI"};
        for (int p = 0; p < players; ++p) {
            Type(options.script, Names[p]);
            Type(options.script, "\r");
        }
        if (players < 4) Type(options.script, "\r");
        Type(options.script, "x");
    }
    for (; at < size; ++at) {
        ScriptKey key = KeyTable[data[at] & 0x7F];
        key.ahead = (data[at] & 0x80) != 0 && !key.isBreak;
        options.script.push_back(key);
    }
    // The host types a leading {ahead} key at once; a lone one at the end is
    // what the script notation cannot write, so it is pressed normally.
    if (!options.script.empty() && options.script.back().ahead) options.script.back().ahead = false;

    platform::ResetRuntime();
    platform::ConfigureRandom({seed, deck});
    SetExitProc(nullptr);
    game = GameState{};
    bool hung = false;
    int status = 0;
    {
        platform::headless::HeadlessHost headless(std::move(options));
        if (!(flags & 8)) platform::SetTraceSink(nullptr);
        soak::BoundedHost host(headless, soak::QuietLimitMs);
        platform::SetHost(&host);
        status = RunProgram(RunGame);
        platform::SetHost(nullptr);
        hung = host.Hung();
    }
    const bool runTimeError = RunTimeErrorPending();
    const std::string place = RunTimeErrorPlace();
    platform::ResetRuntime();
    if (hung) {
        std::fprintf(stderr, "zabro fuzz: the clock ran on without a key being read (a hang)\n");
        std::abort();
    }
    if (runTimeError || (status != 0 && status != 3)) {
        std::fprintf(stderr, "zabro fuzz: the run ended with status %d %s\n", status, place.c_str());
        std::abort();
    }
    return 0;
}
