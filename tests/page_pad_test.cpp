// The page's key pad: at every kind of prompt a whole game meets, the pad
// offers exactly the keys that prompt takes, read from the game's own account
// of what it awaits; and the reading of where every token is.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/page_pad.h"
#include "app/resume.h"
#include "platform/host.h"
#include "rules/game_state.h"
#include "tests/soak/soak_game.h"

namespace {

std::vector<std::string> Labels(const pad::Offer& offer) {
    std::vector<std::string> labels;
    for (const auto& button : offer.buttons) labels.push_back(button.label);
    return labels;
}

using LabelList = std::vector<std::string>;

TEST(PagePad, EachKindOfPromptOffersExactlyItsKeys) {
    // What each prompt offers, gathered at every key the game reads over
    // tidy games, until every kind has been met.
    std::map<std::string, std::set<LabelList>> seen;
    bool namesRight = true, typingOnlyForNames = true;
    platform::SetKeyReadHook([&](const platform::KeyRead&) {
        const pad::Offer offer = pad::OfferedKeys();
        if (offer.kind == "name") {
            LabelList others;
            for (int q = 1; q <= game.numberOfPlayers; ++q)
                if (q != game.currentPlayer) others.push_back(Player(q).displayName.str());
            namesRight = namesRight && Labels(offer) == others;
            for (const auto& button : offer.buttons) namesRight = namesRight && button.keys.back() == '\r';
            seen["name"];
            return;
        }
        typingOnlyForNames = typingOnlyForNames && offer.typing == (offer.kind == "line");
        seen[offer.kind].insert(Labels(offer));
    });
    for (std::uint32_t seed = 1; seed <= 40 && seen.size() < 8; ++seed) {
        const soak::SoakScript script =
            soak::MakeSoakScript(seed, soak::SetupNumber(seed), 3000, soak::KeyMix::Tidy);
        soak::PlayOptions options;
        options.seed = seed;
        options.checkEveryTurn = false;
        soak::PlayGame(script.keys, options);
    }
    platform::SetKeyReadHook(nullptr);

    // A token question offers the numbers it takes: some of 1 to 4, in order.
    std::set<LabelList> tokenOffers;
    for (int bits = 1; bits < 16; ++bits) {
        LabelList offer;
        for (int t = 1; t <= 4; ++t)
            if (bits & (1 << (t - 1))) offer.push_back(std::to_string(t));
        tokenOffers.insert(offer);
    }
    const std::map<std::string, std::set<LabelList>> expected = {
        {"line", {{"Add computer player", "Backspace", "Enter"}}},
        {"letter", {{"Y Yes", "N No"}, {"S", "F"}, {"E Exchange", "N No exchange"}, {"B Backward", "F Forward"}}},
        {"token", tokenOffers},
        {"spaces", {{"1", "2", "3", "4", "5", "6", "7"}}},
        {"draw", {{"Draw"}}},
        {"any", {{"Continue"}}},
        {"name", {}},
    };
    for (const auto& [kind, offers] : expected) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(seen.count(kind)) << "no game met this kind of prompt";
        for (const LabelList& offer : seen[kind]) EXPECT_TRUE(offers.count(offer)) << testing::PrintToString(offer);
    }
    EXPECT_TRUE(namesRight) << "the exchange's name question offers the opponents' names, each with Enter";
    EXPECT_TRUE(typingOnlyForNames);
}

TEST(PagePad, TheFunctionKeysTypeTheirScanCodes) {
    std::string scans;
    for (const auto& key : pad::FunctionKeys()) {
        ASSERT_EQ(key.keys.size(), 2u);
        EXPECT_EQ(key.keys[0], '\0');
        scans += std::to_string(key.keys[1]) + " ";
    }
    EXPECT_EQ(scans, "59 61 62 63 60 ");   // F1 sound, F3 tune, F4 speed, F5 rules, F2 quit
}

TEST(PagePad, WhereEveryTokenIsReadsAsWords) {
    game = GameState{};
    game.numberOfPlayers = 2;
    Player(1).name = "Zo\x82";   // Zoé in the PC character set
    Player(2).name = "Bob";
    for (int p = 1; p <= 2; ++p)
        for (int t = 1; t <= 4; ++t) {
            TokenRecord& token = Player(p).tokens[static_cast<std::size_t>(t)];
            token.boardSquare = BoardSquareStart;
            token.inStart = 1;
        }
    auto place = [](int p, int t, int square) {
        TokenRecord& token = Player(p).tokens[static_cast<std::size_t>(t)];
        token.boardSquare = static_cast<int16>(square);
        token.inStart = 0;
        token.atHome = square == 100 * p + 5 ? 1 : 0;
    };
    place(1, 2, 14);
    place(1, 4, 105);
    place(2, 1, 201);
    EXPECT_EQ(pad::WhereTokensAre(),
              "Zoé: START, square 14, START, HOME.\nBob: safety zone 2, START, START, START.");
    game = GameState{};
    EXPECT_EQ(pad::WhereTokensAre(), "No tokens are on the board yet.");
}

// The "cannot be resumed" box: lines broken at spaces within the width.
TEST(NotResumedBox, LongTextsWrapAtSpaces) {
    const struct {
        const char* text;
        std::size_t width;
        LabelList lines;
    } cases[] = {
        {"was written by zabro 1.9, not by this zabro 2.0; it is kept as damaged-game", 30,
         {"was written by zabro 1.9, not", "by this zabro 2.0; it is kept", "as damaged-game"}},
        {"short", 30, {"short"}},
        {"  spaced   out  ", 30, {"spaced out"}},
        {"/a/very/long/path/with/no/spaces", 10, {"/a/very/lo", "ng/path/wi", "th/no/spac", "es"}},
        {"", 30, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WrapAtSpaces(c.text, c.width), c.lines);
    }
}

}  // namespace
