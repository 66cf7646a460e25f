/*
 * Finds which opponents can be targeted, asks for one by name and settles the answer in the shared
 * game record. MarkOfferedOpponents sets the mark field it is given, and the drawing, matching and
 * lone-opponent functions read that same field, so it has to run before them. ReadOpponentName
 * leaves the typed text in typedName, MatchOfferedName turns it into a player number, and
 * MatchOpponent either stores that number as targetPlayer or tells the caller to ask again.
 */
#include "rules/opponent_choice.h"

#include <string>

#include "dialogs/awaited_answer.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "presentation/drawing.h"
#include "sound/effects.h"

// Position 60 still counts as on the track and 61 does not; a token in START fails whatever its
// position.
bool OnTrack(int player, int token) {
    return Token(player, token).inStart == 0 && Token(player, token).pathPosition < 61;
}

bool OnTrackUnblocked(int player, int token) {
    return OnTrack(player, token) && Token(player, token).blocked == 0;
}

bool AllInStart(int player) {
    for (int t = 1; t <= 4; ++t)
        if (Token(player, t).inStart == 0) return false;
    return true;
}

int MarkOfferedOpponents(OpponentMark mark) {
    int count = 0;
    // Clears four records whatever the number of players, so a mark left by an earlier card cannot
    // count as an offer now.
    for (int p = 1; p <= 4; ++p) Player(p).*mark = 0;
    for (int p = 1; p <= game.numberOfPlayers; ++p) {
        if (p == game.currentPlayer) continue;
        for (int t = 1; t <= 4; ++t) {
            if (!OnTrackUnblocked(p, t)) continue;
            Player(p).*mark = 1;
            // With a lone offered opponent no name is typed, so MatchOfferedName then compares the
            // name left here.
            game.typedName = Player(p).displayName;
        }
        if (Player(p).*mark == 1) ++count;
    }
    return count;
}

int OnlyOfferedOpponent(OpponentMark mark) {
    int only = 0;
    for (int p = 1; p <= game.numberOfPlayers; ++p)
        if (p != game.currentPlayer && Player(p).*mark == 1) only = p;
    return only;
}

void DrawOfferedOpponentNames(OpponentMark mark) {
    Triplex(1);
    Centred();
    for (int p = 1; p <= game.numberOfPlayers; ++p)
        if (p != game.currentPlayer && Player(p).*mark == 1)
            PanelText(Player(p).color, 502, 20 * p + 130, Player(p).displayName);
}

void ReadOpponentName(std::string_view question1, std::string_view question2) {
    PanelText(LightMagenta, 502, 105, question1);
    PanelText(LightMagenta, 502, 130, question2);
    LeftAligned();
    PanelText(LightGray, 420, 232, "Player");
    PanelText(LightGray, 420, 257, "Name: ______");
    Centred();
    TextColor(White);
    GotoXY(63, 19);
    Awaiting asking(AnswerKind::Name);
    game.typedName = ReadLine(10);
}

int MatchOfferedName(OpponentMark mark) {
    std::string name = game.typedName.str();
    // The same capitals as the names shown, accented letters included.
    for (char& c : name) c = static_cast<char>(Cp437UpCase(static_cast<unsigned char>(c)));
    // The capitals go back into typedName because the loop below compares that field, not the
    // local copy.
    game.typedName = name;
    int match = 0;
    for (int p = 1; p <= game.numberOfPlayers; ++p)
        if (Player(p).displayName == game.typedName && p != game.currentPlayer && Player(p).*mark == 1)
            match = p;
    return match;
}

bool MatchOpponent(OpponentMark mark, int onlyOpponent) {
    // Stored before the checks below, so enteredNumber changes even when the match is refused.
    game.enteredNumber = static_cast<int16>(MatchOfferedName(mark));
    // Twin names could point the lone offered opponent at another player;
    // that opponent is meant, so the dialogue cannot circle.
    if (onlyOpponent != 0) game.enteredNumber = static_cast<int16>(onlyOpponent);
    const int named = game.enteredNumber;
    // A named opponent with nothing on the track would leave the token
    // question with no answer: ask for the name again.
    if (named < 1 || named > game.numberOfPlayers || named == game.currentPlayer ||
        AllInStart(named) || Player(named).*mark == 0)
        return false;
    game.targetPlayer = static_cast<int16>(named);
    return true;
}

void ShowTargetAutoSelect() {
    game.selectableCount = 0;
    // One character is enough because tokens are numbered 1 to 4: 3 becomes "3".
    game.tokenDigit = std::string(1, static_cast<char>('0' + game.enteredNumber));
    Centred();
    PanelText(LightGreen, 502, 205, "Auto-Select");
    OpponentAutoSelectTones();
    PanelText(White, 480, 235, "Token #");
    PanelText(Player(game.targetPlayer).color, 550, 235, game.tokenDigit);
    Delay(2500);
}
