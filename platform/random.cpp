// Random numbers, seeded from the time of day or from --seed, and the stacked
// deck of --deck, which answers the shuffle's own Random calls so that the
// game's shuffle produces exactly the requested order.
#include "platform/random.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/host.h"
#include "platform/runtime.h"

namespace {

constexpr int PassSize = 45;

platform::RandomSettings settings;
std::uint64_t state = 0;
std::uint64_t randomizeCalls = 0;
int passesStarted = 0;

// The answers to Random(45), Random(44), ..., Random(2) of a stacked pass.
std::vector<int> plannedAnswers;
std::size_t nextAnswer = 0;

std::uint64_t NextRaw() {
    // splitmix64: small, fast, and well spread even from nearby seeds.
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int Uniform(int n) {
    auto range = static_cast<std::uint64_t>(n);
    std::uint64_t limit = UINT64_MAX - UINT64_MAX % range;   // no bias
    std::uint64_t x;
    do x = NextRaw();
    while (x >= limit);
    return static_cast<int>(x % range);
}

bool PlanActive() { return nextAnswer < plannedAnswers.size(); }

// The draw order of stacked pass `pass` (1-based): the listed indices, then
// the missing ones in shuffled order.
std::array<int, PassSize + 1> TargetOrder(int pass) {
    std::array<int, PassSize + 1> order{};
    std::array<bool, PassSize + 1> listed{};
    std::size_t first = static_cast<std::size_t>(pass - 1) * PassSize;
    std::size_t count = std::min<std::size_t>(PassSize, settings.deck.size() - first);
    for (std::size_t k = 0; k < count; ++k) {
        order[k + 1] = settings.deck[first + k];
        listed[order[k + 1]] = true;
    }
    std::vector<int> missing;
    for (int card = 1; card <= PassSize; ++card)
        if (!listed[card]) missing.push_back(card);
    for (std::size_t i = missing.size(); i > 1; --i)
        std::swap(missing[i - 1], missing[Uniform(static_cast<int>(i))]);
    for (std::size_t k = 0; k < missing.size(); ++k) order[count + 1 + k] = missing[k];
    return order;
}

// The shuffle swaps element i with element Random(i) + 1 for i = 45 down to
// 2; position i is final after its step, so each answer is where the card
// wanted at i lies at that moment.
std::vector<int> AnswersFor(const std::array<int, PassSize + 1>& target) {
    std::array<int, PassSize + 1> deck{};
    for (int i = 1; i <= PassSize; ++i) deck[i] = i;
    std::vector<int> answers;
    for (int i = PassSize; i >= 2; --i) {
        int j = 1;
        while (deck[j] != target[i]) ++j;
        answers.push_back(j - 1);
        std::swap(deck[i], deck[j]);
    }
    return answers;
}

}  // namespace

void platform::detail::ResetRandom() {
    settings = {};
    state = 0;
    randomizeCalls = 0;
    passesStarted = 0;
    plannedAnswers.clear();
    nextAnswer = 0;
}

void platform::ConfigureRandom(const RandomSettings& newSettings) {
    detail::ResetRandom();
    settings = newSettings;
}

using platform::ShownToken;

std::string platform::ParseDeckList(std::string_view text, std::vector<int>& cards) {
    cards.clear();
    std::vector<bool> seenInPass(PassSize + 1);
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        std::string_view entry = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        auto blank = [](char c) { return c == ' ' || c == '\t'; };
        while (!entry.empty() && blank(entry.front())) entry.remove_prefix(1);
        while (!entry.empty() && blank(entry.back())) entry.remove_suffix(1);
        if (entry.empty()) return "empty entry in the card list";
        if (!std::all_of(entry.begin(), entry.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::string("'").append(ShownToken(entry)).append("' is not a card index");
        // Leading zeros are only padding: 0005 is card 5.
        while (entry.size() > 1 && entry.front() == '0') entry.remove_prefix(1);
        int card = entry.size() > 3 ? 1000 : std::stoi(std::string(entry));
        if (card < 1 || card > PassSize)
            return std::string("card index ").append(ShownToken(entry)).append(" is outside 1..45");
        if (cards.size() % PassSize == 0) seenInPass.assign(PassSize + 1, false);
        if (seenInPass[card]) {
            int pass = static_cast<int>(cards.size() / PassSize) + 1;
            return "card index " + std::to_string(card) + " repeats within pass " +
                   std::to_string(pass);
        }
        seenInPass[card] = true;
        cards.push_back(card);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return {};
}

void Randomize() {
    ++randomizeCalls;
    if (settings.seed) {
        // Every Randomize gets its own stream, so the passes differ yet replay.
        state = (static_cast<std::uint64_t>(*settings.seed) << 32) ^ randomizeCalls;
    } else {
        int h, m, s, hund;
        GetTime(h, m, s, hund);
        state = static_cast<std::uint64_t>(((h * 60 + m) * 60 + s) * 100 + hund);
    }
}

int Random(int n) {
    if (n <= 0) return 0;
    if (PlanActive()) {
        int expected = PassSize - static_cast<int>(nextAnswer);
        if (n == expected) return plannedAnswers[nextAnswer++];
        plannedAnswers.clear();   // not the shuffle after all: plain numbers again
        nextAnswer = 0;
    }
    if (n == PassSize) {
        // Only the shuffle asks for 0..44: a new pass begins.
        ++passesStarted;
        std::size_t first = static_cast<std::size_t>(passesStarted - 1) * PassSize;
        if (first < settings.deck.size()) {
            plannedAnswers = AnswersFor(TargetOrder(passesStarted));
            nextAnswer = 1;
            return plannedAnswers[0];
        }
    }
    return Uniform(n);
}
