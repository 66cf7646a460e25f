// The message boxes of the side panel, through a headless session.
#include "dialogs/message_boxes.h"

#include "platform/keyboard.h"
#include "tests/dialog_fixture.h"

namespace {

using MessageBoxes = DialogTest;

// The testing boxes: when their rule holds they show nothing and take no
// time; otherwise the box, its tone under the pacing rule (the same time
// with the sound off, only the tone missing), and the flags for the caller.
TEST_F(MessageBoxes, TestingBoxesShowAndFlagOnlyWhenTheirRuleFails) {
    // One row is a check function, the state it runs in and what it should leave behind. ms does
    // double duty: 0 also means that nothing was drawn and no tone sounded. setUp is a
    // std::function because the closures made by card below carry captured values; the boxes are
    // plain functions, so a pointer is enough.
    struct Case {
        const char* what;
        std::function<void()> setUp;
        void (*box)();
        double ms;   // 0: nothing shown
        int moveAccepted, retryRequested, noExchange, noSplit;
    };
    // A card for player 1, whose tokens 1, 2, ... stand on these positions.
    auto card = [](int value, std::vector<int> positions = {}) {
        // Captured by copy, since the closure runs in the loop below, long after value and
        // positions have gone. Tokens count from 1 and the list from 0: {10, 21} puts token 1 on
        // 10 and token 2 on 21. With no list, the tokens stay where NewGame put them.
        return [=] {
            Draw(value, std::to_string(value));
            for (std::size_t t = 0; t < positions.size(); ++t)
                Place(1, static_cast<int>(t) + 1, positions[t]);
        };
    };
    // The rows come in groups around each rule's edge. Position 1 is START and 66 is HOME, so an
    // 11 from 55 lands exactly (55 + 11 = 66) and one from 56 is past it (67). From 10 it lands on
    // 21, where an own token blocks; at HOME own tokens do not block. For the split, 65 still
    // counts as out and 66 does not. A failed split is the one box shown with moveAccepted still
    // 1: it reports through noSplit alone.
    const Case cases[] = {
        {"no move yet, all in START, a 3", card(3), CheckNoMoveYet, 1250, 0, 0, 0, 0},
        {"no move yet, START and HOME, a 12", card(12, {66, 1, 66, 1}), CheckNoMoveYet, 1250, 0, 0, 0, 0},
        {"no move yet, a 1", card(1), CheckNoMoveYet, 0, 1, 0, 0, 0},
        {"no move yet, a 2", card(2), CheckNoMoveYet, 0, 1, 0, 0, 0},
        {"no move yet, ZABRO", card(13), CheckNoMoveYet, 0, 1, 0, 0, 0},
        {"no move yet, one on the board", card(5, {1, 30}), CheckNoMoveYet, 0, 1, 0, 0, 0},
        {"start, an 11 from START", card(11), CheckStartNotPossible, 2750, 0, 1, 0, 0},
        {"start, an 11 on the board", card(11, {10}), CheckStartNotPossible, 0, 1, 0, 0, 0},
        {"start, a 2 forward from START",
         [] {
             // Written out because card cannot set forwardChosen. The same 2 without the flag
             // passes in the next row, so the choice of going forward is what makes START wrong
             // here.
             Draw(2, "2");
             game.forwardChosen = 1;
         },
         CheckStartNotPossible, 2750, 0, 1, 0, 0},
        {"start, a 2 to start", card(2), CheckStartNotPossible, 0, 1, 0, 0, 0},
        {"own token on the target", card(11, {10, 21}), CheckOwnTokenAtTarget, 1750, 0, 1, 0, 0},
        {"own token elsewhere", card(11, {10, 22}), CheckOwnTokenAtTarget, 0, 1, 0, 0, 0},
        {"own token at HOME", card(11, {55, 66, 66}), CheckOwnTokenAtTarget, 0, 1, 0, 0, 0},
        {"past HOME", card(11, {56}), CheckOvershootHome, 2250, 0, 1, 0, 0},
        {"exactly HOME", card(11, {55}), CheckOvershootHome, 0, 1, 0, 0, 0},
        {"exchange with a token on the track",
         [] {
             // card places tokens of player 1 only, so the exchange rows place the opponent's
             // token themselves. Here both stand on the track, 10 and 30, and the exchange can go
             // on.
             Draw(11, "11");
             Place(1, 1, 10);
             Place(2, 3, 30);
         }, CheckExchangeAvailable, 0, 1, 0,
         0, 0},
        {"exchange, opponent only in the safety zone",
         [] {
             // Only the opponent's token differs from the row before: 61 is in the safety zone, so
             // there is nobody to exchange with.
             Draw(11, "11");
             Place(1, 1, 10);
             Place(2, 3, 61);
         }, CheckExchangeAvailable, 2250, 0,
         0, 1, 0},
        {"exchange, own only in the safety zone",
         [] {
             // The mirror of the row before: the opponent is on the track, but the player has no
             // token there to give. Either side lacking one raises noExchange, and no retry is
             // asked for.
             Draw(11, "11");
             Place(1, 1, 61);
             Place(2, 3, 30);
         }, CheckExchangeAvailable, 2250, 0,
         0, 1, 0},
        {"split with one token out", card(7, {20, 66}), CheckSplitAvailable, 2750, 1, 0, 0, 1},
        {"split with two tokens out", card(7, {20, 65}), CheckSplitAvailable, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The expected ms is the same in both passes, so a box that skipped its wait along with
        // its tone would fail with the sound off.
        for (int sound : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (sound ? "" : ", sound off"));
            // Each pass starts from a new game, before setUp places its tokens, so positions and
            // flags of one case do not decide the next.
            NewGame(2);
            c.setUp();
            game.soundOn = static_cast<byte>(sound);
            Run("", c.box);
            EXPECT_DOUBLE_EQ(elapsed, c.ms);
            EXPECT_EQ(shown.empty(), c.ms == 0);
            EXPECT_EQ(Has("tone 250"), c.ms != 0 && sound == 1);
            EXPECT_EQ(game.moveAccepted, c.moveAccepted);
            EXPECT_EQ(game.retryRequested, c.retryRequested);
            EXPECT_EQ(game.noExchangeAvailable, c.noExchange);
            EXPECT_EQ(game.noSplitAvailable, c.noSplit);
            // Holds for all rows, the split with two tokens out included: the check leaves no
            // candidates behind for its caller.
            EXPECT_EQ(game.splitCandidateCount, 0);
        }
    }
}

TEST_F(MessageBoxes, OneLineBoxFlashesInItsFrame) {
    Draw(3, "3");
    Run("", CheckNoMoveYet);
    // The flashing is the same text drawn over itself at one place, so only the colour changes
    // from one entry to the next.
    const auto flash = [](int colour) { return Centre(502, 112, 3, colour, "No Move Yet !!"); };
    // The whole record is compared, so an extra drawing or a changed order fails too. The tone
    // comes before any drawing. Then the panel is blanked and three bars are laid one inside the
    // other, each 4 in from the sides and 3 from top and bottom, which leaves a brown and a red
    // border round the black.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "tone 250", "quiet", Bar(372, 0, 638, 308, Black),
                         Bar(376, 77, 636, 150, Brown), Bar(380, 80, 632, 147, Red),
                         Bar(384, 83, 628, 144, Black), Centre(502, 25, 3, Yellow, "ANN"),
                         flash(DarkGray), flash(Yellow), flash(DarkGray), flash(Yellow),
                         flash(LightCyan)}));
}

TEST_F(MessageBoxes, TwoLineBoxTurnsLightCyanAfterItsFirstWait) {
    game.currentPlayer = 2;
    // InOrder allows other entries in between, so the second flash is followed by its first line
    // alone. Player 2 brings the name BOB and his green.
    Run("", ShowNoMoveAvailable);
    EXPECT_TRUE(InOrder({Bar(376, 85, 636, 158, Brown), Bar(380, 88, 632, 155, Red),
                         Bar(384, 91, 628, 151, Black), Centre(502, 25, 3, Green, "BOB"),
                         "tone 250", Centre(502, 105, 2, DarkGray, "NO Move"),
                         Centre(502, 130, 2, DarkGray, "Available !"),
                         Centre(502, 105, 2, Yellow, "NO Move"),
                         Centre(502, 130, 2, Yellow, "Available !"),
                         Centre(502, 105, 2, DarkGray, "NO Move"),
                         Centre(502, 105, 2, Yellow, "NO Move"),
                         Centre(502, 105, 2, LightCyan, "NO Move"),
                         Centre(502, 130, 2, LightCyan, "Available !")}));
    // The record holds times on the session's clock, so start is taken off. The light cyan comes
    // at 750 and stays for the last 1000, which makes the 1750 below.
    EXPECT_DOUBLE_EQ(TimeOf(Centre(502, 105, 2, LightCyan, "NO Move")) - start, 250 + 500);
    EXPECT_DOUBLE_EQ(elapsed, 250 + 500 + 1000);
}

// Some boxes throw away the keys typed while they were shown; the boxes that
// wait for a key take a key typed ahead and end at once.
TEST_F(MessageBoxes, TypedAheadKeys) {
    struct Case {
        const char* what;
        void (*box)();
        bool discards;
        double ms;
    };
    // The two boxes that wait for a key take only 250 and 500 here, because the key is already
    // there; the three that discard keys run their full time whatever is typed.
    for (Case c : {Case{"forfeited", ShowTurnForfeited, true, 3000},
                   Case{"draw again", ShowDrawAgainNotice, true, 3000},
                   Case{"try another", ShowTryAnotherSelection, true, 3500},
                   Case{"cannot do", ShowCannotDoRequest, false, 250},
                   Case{"no move after all", ShowNoMoveAfterAll, false, 500}}) {
        SCOPED_TRACE(c.what);
        // The card matters to some of these boxes: ShowNoMoveAfterAll names it, and
        // ShowTryAnotherSelection picks its last lines by it.
        Draw(11, "11");
        // The ReadKey takes the 'a' first, so that 'b' is already waiting when the box begins.
        Run("a{ahead}b", [&] {
            ReadKey();
            c.box();
        });
        // The 'b' must show up in exactly one way, thrown away or read, never both and never
        // neither.
        EXPECT_EQ(Has(Discard('b')), c.discards);
        EXPECT_EQ(Has(Key('b')), !c.discards);
        if (!c.discards) {
            EXPECT_EQ(game.lastKey, 'b');
        }
        EXPECT_DOUBLE_EQ(elapsed, c.ms);
    }
}

TEST_F(MessageBoxes, ForfeitAndDrawAgainTexts) {
    game.currentPlayer = 2;
    Run("", ShowTurnForfeited);
    // Only the texts are kept, but all of them and in order. The spaces round " turn is  " are
    // part of the text and must match.
    EXPECT_EQ(Kind("text"), (std::vector<std::string>{
                                Centre(502, 35, 3, Green, "BOB"),
                                Centre(460, 90, 3, Yellow, "OK ..."),
                                Centre(540, 90, 3, LightGray, "Since"),
                                Centre(502, 120, 3, LightGray, "there is NO"),
                                Centre(502, 150, 3, LightGray, "move, your"),
                                Centre(502, 180, 3, LightGray, " turn is  "),
                                Centre(502, 230, 3, White, "Forfeited.")}));
    Run("", ShowDrawAgainNotice);
    EXPECT_TRUE(InOrder({Centre(502, 150, 3, LightGray, "move; Here"),
                         Centre(502, 180, 3, LightGray, "comes your"),
                         Centre(502, 230, 3, White, "Draw Again.")}));
}

TEST_F(MessageBoxes, RetryQuestionAsksAgainWithItsToneUntilYesOrNo) {
    struct Case {
        const char* keys;
        int answer;
        int drawings;
    };
    // A wrong key draws the whole question again. F1 counts as two wrong keys, so the first script
    // gives 1 + 1 for x + 2 for F1 = 4 drawings before the y. Small and capital letters are both
    // taken.
    for (Case c : {Case{"x{F1}y", 1, 4}, Case{"N", 0, 1}}) {
        SCOPED_TRACE(c.keys);
        Run(c.keys, AskRetryAfterProblem);
        EXPECT_EQ(game.retryAnswer, c.answer);
        EXPECT_EQ(Count(Centre(475, 90, 3, LightGreen, "Problem ")), c.drawings);
        EXPECT_EQ(Count("tone 250"), c.drawings);
        EXPECT_EQ(Count(Centre(502, 240, 3, White, "Yes / No")), c.drawings);
        // The 400 tone belongs to the answer: it sounds once even after wrong keys, and it is
        // silenced before the box returns.
        EXPECT_EQ(shown.back(), "quiet");
        EXPECT_EQ(Count("tone 400"), 1);
    }
}

TEST_F(MessageBoxes, CannotDoRequestUsesTheWidePanelFrame) {
    Run("k", ShowCannotDoRequest);
    // The key comes last in the record, so the box draws everything before it waits. Without the
    // "k" in the script it would have nothing to end on.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         Bar(372, 0, 638, 308, Black), Bar(372, 0, 638, 285, LightBlue),
                         Bar(376, 1, 636, 283, DarkGray), Bar(380, 4, 632, 280, Black),
                         Centre(502, 30, 3, Yellow, "ANN"), "tone 250", "quiet",
                         Centre(502, 80, 3, Brown, "I Can NOT"),
                         Centre(502, 105, 3, Brown, "Do Your"), Centre(502, 130, 3, Brown, "Last"),
                         Centre(502, 155, 3, Brown, "Request"),
                         Centre(502, 200, 3, LightGray, "Try Another"),
                         Centre(502, 230, 2, White, "Press Any Key"), Key('k')}));
}

TEST_F(MessageBoxes, NoMoveAfterAllNamesTheCard) {
    struct Case {
        int value;
        const char* name;
        const char* article;
        const char* what;
    };
    // The article follows the sound of the number, "an" for 8 and 11. The last word follows the
    // card: 11 and 13 speak of an exchange, the others of a move.
    for (Case c : {Case{8, "8", "has drawn an", "NO MOVE"}, Case{4, "4", "has drawn a", "NO MOVE"},
                   Case{11, "11", "has drawn an", "NO EXCHANGE"},
                   Case{13, "ZABRO", "has drawn a", "NO EXCHANGE"}}) {
        SCOPED_TRACE(c.value);
        Draw(c.value, c.name);
        Run("k", ShowNoMoveAfterAll);
        EXPECT_EQ(Kind("text"), (std::vector<std::string>{
                                    Centre(502, 25, 3, Yellow, "ANN"),
                                    Centre(502, 50, 2, White, c.article),
                                    Centre(502, 75, 2, LightRed, c.name),
                                    Centre(502, 105, 2, Yellow, "ZABRO! ...."),
                                    Centre(502, 130, 2, LightGreen, "It seems that"),
                                    Centre(502, 155, 2, LightGreen, "there is"),
                                    Centre(502, 185, 2, LightMagenta, c.what),
                                    Centre(502, 210, 2, LightGreen, "After ALL."),
                                    Centre(502, 245, 2, LightGray, "Press Any Key")}));
        // The tone falls between the card's name and the line after it, so the player hears it
        // before reading the verdict. It is all the time the box takes once a key is there.
        EXPECT_TRUE(InOrder({Centre(502, 75, 2, LightRed, c.name), "tone 500", "quiet",
                             Centre(502, 105, 2, Yellow, "ZABRO! ....")}));
        EXPECT_DOUBLE_EQ(elapsed, 500);
    }
}

TEST_F(MessageBoxes, TryAnotherSelectionEndsByCardAndPlayers) {
    struct Case {
        int value, players;
        std::vector<std::string> last;
    };
    // The 11 gets its own advice, to answer No Exchange. For the 13 the number of players decides:
    // with two there is only one opponent, so another token is all one can pick; with three it may
    // be another person.
    const Case cases[] = {
        {11, 2, {Centre(502, 175, 2, White, "Answer"), Centre(502, 210, 2, LightRed, "No Exchange"),
                 Centre(502, 245, 2, LightGreen, "to escape !")}},
        {13, 2, {Centre(502, 175, 2, White, "Try picking a"),
                 Centre(502, 210, 2, LightMagenta, "different"),
                 Centre(502, 245, 2, LightMagenta, "Token")}},
        {13, 3, {Centre(502, 175, 2, White, "Try picking a"),
                 Centre(502, 210, 2, LightMagenta, "different"),
                 Centre(502, 245, 2, LightMagenta, "Token/Person")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        NewGame(c.players);
        Draw(c.value, "");
        Run("", ShowTryAnotherSelection);
        // Four opening lines are common to all cases; the row's three are appended, and the list
        // must then match in full.
        std::vector<std::string> expected = {Centre(502, 70, 2, Yellow, "OOPS !  Try Another"),
                                             Centre(502, 95, 2, LightGreen, "Selection ..."),
                                             Centre(502, 120, 2, LightGray, "Your Last is"),
                                             Centre(502, 145, 2, LightGray, "NOT allowed !")};
        expected.insert(expected.end(), c.last.begin(), c.last.end());
        EXPECT_EQ(Kind("text"), expected);
        // The first thing drawn is the black inside of the panel, with no frame and no tone before
        // it.
        EXPECT_EQ(shown.front(), Bar(384, 46, 630, 279, Black));
    }
}

TEST_F(MessageBoxes, WipeOutWarning) {
    // No keys are given, so the box must end by its time alone.
    Run("", ShowWipeOutWarning);
    EXPECT_EQ(Kind("text"), (std::vector<std::string>{
                                Centre(502, 75, 2, Yellow, "Try Another"),
                                Centre(502, 100, 2, LightGreen, "Selection ..."),
                                Centre(502, 140, 2, LightGray, "Your Last WILL"),
                                Centre(502, 170, 2, LightGray, "WipeOut your"),
                                Centre(502, 200, 2, LightGray, "Own Token"),
                                Centre(502, 240, 2, LightGreen, "Again Please !")}));
    // Kind("text") above leaves the tones out, so the tone and its end are looked for separately.
    EXPECT_TRUE(InOrder({"tone 500", "quiet"}));
    EXPECT_DOUBLE_EQ(elapsed, 3500);
}

}  // namespace
