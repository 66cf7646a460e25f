// Every move of a token on the board: shown square by square, with the path
// position and the board square carried along together, then the landing
// square resolved in a fixed order: bump opponents, slide, HOME.
#include "rules/movement.h"

#include "dialogs/side_panel.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "presentation/board.h"
#include "presentation/drawing.h"
#include "presentation/scaling.h"
#include "rules/board_paths.h"
#include "rules/game_state.h"
#include "sound/effects.h"
#include "sound/music.h"

namespace {

constexpr int StepWait = 250;
constexpr int ShortWait = 10;

TokenRecord& MovingToken() { return Token(game.currentPlayer, game.currentToken); }

void DrawMovingToken() {
    PutImage(game.squareX, game.squareY, Player(game.currentPlayer).tokenImages[game.currentToken],
             CopyPut);
}

void EraseMovingToken() {
    PutImage(game.squareX, game.squareY, SquareBackground(game.currentPlayer, game.stepIndex),
             CopyPut);
}

// The board square after the moving token's: out of START onto the exit
// square, from the entrance into the own safety zone, and round from 60 to 1.
int NextBoardSquare() {
    const TokenRecord& token = MovingToken();
    const PlayerConstants& own = ConstantsOf(game.currentPlayer);
    if (token.inStart == 1 && (game.cardValue == 1 || game.cardValue == 2)) return own.exitSquare;
    if (token.boardSquare == own.entranceSquare) return 100 * game.currentPlayer;
    if (token.boardSquare == 60) return 1;
    return token.boardSquare + 1;
}

int PreviousBoardSquare() {
    const TokenRecord& token = MovingToken();
    if (token.boardSquare == 1) return 60;
    if (token.boardSquare == 100 * game.currentPlayer) {
        return ConstantsOf(game.currentPlayer).entranceSquare;
    }
    return token.boardSquare - 1;
}

// -1..-3 only name 60..58 while a backward move passes the diamond square.
int TrackPathOf(int pathPosition) {
    return pathPosition < 0 ? pathPosition + 61 : pathPosition;
}

// Sends one token back to START with its message: name and "START" in its
// owner's colour. `toneGroups` is 2 for a landing, 1 for a slide's sweep.
void SendTokenBack(int player, int token, int toneGroups) {
    TokenRecord& record = Token(player, token);
    record.boardSquare = BoardSquareStart;
    record.inStart = 1;
    record.pathPosition = PathStart;

    DesignBar(Black, 186, 0, 319, 184);
    DesignBar(LightBlue, 188, 100, 319, 184);
    DesignBar(DarkGray, 190, 102, 317, 182);
    DesignBar(Black, 192, 104, 315, 180);

    const int colour = Player(player).color;
    Triplex(2);
    Centred();
    PanelText(colour, 502, 180, Player(player).displayName);
    PutImage(ScaleX(285), ScaleY(115), Player(player).tokenImages[token], CopyPut);
    PanelText(White, 502, 205, "is being");
    PanelText(White, 502, 230, "sent back to");
    PanelText(colour, 502, 260, "START");
    SentBackTones(toneGroups);

    AsPlayerToken(player, token, DrawTokenAtStart);
}

// The slide that the moving token has landed on, if another player owns it.
const Slide* ForeignSlideHere() {
    const Slide* slide = SlideStartingAt(MovingToken().boardSquare);
    if (slide == nullptr || slide->owner == game.currentPlayer) return nullptr;
    return slide;
}

void SlideIfOnForeignSlide() {
    if (const Slide* slide = ForeignSlideHere()) {
        game.cardValue = static_cast<int16>(slide->steps);
        SlideToken();
    }
}

}  // namespace

void MoveTokenForward() {
    TokenRecord& token = MovingToken();
    RestoreBoardSnapshot();
    game.moveStarted = 0;
    game.moveTarget = static_cast<int16>(token.pathPosition + game.cardValue);

    // The start square is shown first; the loop leaves stepIndex on the target.
    for (game.stepIndex = token.pathPosition;; ++game.stepIndex) {
        LocateSquare();
        DrawMovingToken();
        if (game.moveStarted == 1 && game.slideHappened == 0) {
            StepSound();
        } else {
            Delay(ShortWait);
        }
        Delay(StepWait);
        EraseMovingToken();
        if (game.stepIndex > PathStart && game.stepIndex < PathHome && game.slideHappened == 0) {
            RedrawPassedTokens();
        } else {
            Delay(ShortWait);
        }
        game.moveStarted = 1;
        token.pathPosition = static_cast<int16>(game.stepIndex + 1);
        token.boardSquare = static_cast<int16>(NextBoardSquare());
        if (game.slideHappened == 1) SweepSlideSquare();
        if (game.stepIndex >= game.moveTarget) break;
    }

    DrawMovingToken();
    token.pathPosition = game.moveTarget;
    token.boardSquare = static_cast<int16>(BoardSquareOfPath(game.currentPlayer, game.moveTarget));
    BumpOpponentsHere();
    SaveBoardSnapshot();
    SlideIfOnForeignSlide();
    SaveBoardSnapshot();

    if (token.pathPosition == PathHome) {
        token.atHome = 1;
        ShowHomeMessage();
        if (game.musicOn == 0 || game.soundOn == 0) Delay(2500);
        if (game.musicOn == 1) Delay(50);
    }
    Delay(50);
}

void MoveTokenBackward() {
    TokenRecord& token = MovingToken();
    RestoreBoardSnapshot();
    game.moveStarted = 0;
    // Four back from 2, 3 or 4 counts five path numbers: 1 is START, no square.
    if (game.cardValue == 4 && token.pathPosition >= 2 && token.pathPosition <= 4) {
        game.cardValue = 5;
    }
    game.moveTarget = static_cast<int16>(token.pathPosition - game.cardValue);

    game.stepIndex = token.pathPosition;
    while (true) {
        if (game.stepIndex == 1) {
            // After 2 comes the diamond square.
            game.stepIndex = 0;
            token.pathPosition = 0;
        }
        LocateSquare();
        DrawMovingToken();
        if (game.moveStarted == 1) {
            StepSound();
        } else {
            Delay(ShortWait);
        }
        Delay(StepWait);
        EraseMovingToken();
        RedrawPassedTokens();
        game.moveStarted = 1;
        int previous = TrackPathOf(game.stepIndex - 1);
        if (previous == 1) previous = 0;
        token.pathPosition = static_cast<int16>(previous);
        token.boardSquare = static_cast<int16>(PreviousBoardSquare());
        // Ends on the target, and never runs on past it should a skipped
        // number have stepped over it.
        if (game.stepIndex <= game.moveTarget) break;
        --game.stepIndex;
    }

    DrawMovingToken();
    token.pathPosition = static_cast<int16>(TrackPathOf(game.moveTarget));
    token.boardSquare =
        static_cast<int16>(BoardSquareOfPath(game.currentPlayer, token.pathPosition));
    BumpOpponentsHere();
    SaveBoardSnapshot();
    SlideIfOnForeignSlide();
    Delay(50);
}

void SlideToken() {
    DesignBar(Black, 186, 0, 319, 199);
    DesignBar(Brown, 188, 50, 318, 97);
    DesignBar(Red, 190, 52, 316, 95);
    DesignBar(Black, 192, 54, 314, 93);

    const PlayerRecord& player = Player(game.currentPlayer);
    Triplex(3);
    Centred();
    PanelText(player.color, 502, 25, player.displayName);
    for (int i = 1; i <= game.cardValue; ++i) {
        PanelText(DarkGray, 502, 112, "is Sliding . . . ");
        PanelText(Yellow, 502, 112, "is Sliding . . . ");
    }
    PanelText(player.color, 502, 112, "is Sliding . . . ");
    Delay(100);
    game.slideHappened = 1;
    for (int k = 1; k <= game.cardValue; ++k) SlideSquareTones(k);
    MoveTokenForward();
}

void SlideIfOnSlideStart() { SlideIfOnForeignSlide(); }

void BumpOpponentsHere() {
    const int square = MovingToken().boardSquare;
    for (int p = 1; p <= game.numberOfPlayers; ++p) {
        if (p == game.currentPlayer) continue;
        for (int t = 1; t <= 4; ++t) {
            if (Token(p, t).boardSquare == square) SendTokenBack(p, t, 2);
        }
    }
}

void SweepSlideSquare() {
    const int square = MovingToken().boardSquare;
    const int left = square == 1 ? 60 : square - 1;
    for (int p = 1; p <= game.numberOfPlayers; ++p) {
        for (int t = 1; t <= 4; ++t) {
            if (Token(p, t).boardSquare == left) SendTokenBack(p, t, 1);
        }
    }
}

void RedrawPassedTokens() {
    const int square = MovingToken().boardSquare;
    for (int p = 1; p <= game.numberOfPlayers; ++p) {
        for (int t = 1; t <= 4; ++t) {
            if (p == game.currentPlayer && t == game.currentToken) continue;
            if (Token(p, t).boardSquare == square) PassOverToken(p, t);
        }
    }
}

void DrawTokenAtStart() {
    // The START spot comes from the square locator; the move in progress keeps
    // its own located square.
    const int16 step = game.stepIndex, x = game.squareX, y = game.squareY;
    game.stepIndex = PathStart;
    LocateSquare();
    DrawMovingToken();
    game.stepIndex = step;
    game.squareX = x;
    game.squareY = y;
}

void ShowHomeMessage() {
    const PlayerRecord& player = Player(game.currentPlayer);
    ClearSidePanel();
    game.homeCount = 0;
    Triplex(3);
    Centred();
    PanelText(player.color, 502, 25, player.displayName);
    PanelText(LightMagenta, 502, 90, "CONGRATULATIONS");

    for (int t = 1; t <= 4; ++t) {
        if (player.tokens[t].atHome == 1) game.homeCount++;
    }
    Triplex(4);
    if (game.homeCount == 1) {
        PanelText(LightGray, 502, 150, "That is ONE");
        PanelText(LightGray, 502, 180, "safely Home !!");
    } else if (game.homeCount == 4) {
        PanelText(White, 502, 150, "That is");
        PanelText(White, 502, 180, "ALL of them !!");
    } else {
        PanelText(LightGray, 502, 120, "That is ONE");
        PanelText(White, 502, 150, "MORE");
        PanelText(LightGray, 502, 180, "safely Home !!");
    }
    Triplex(2);

    if (game.soundOn == 1 && game.musicOn == 1) {
        if (game.homeCount == 4) {
            game.noteBaseDuration = 500;
            PlayVictoryTune();
        } else {
            Delay(1000);
        }
    }
    game.homeCount = 0;
}
