// The program's main routine: start-up, then one turn after another until a
// player has all four tokens HOME (or the players quit).
#include "rules/game_loop.h"

#include <string_view>

#include "dialogs/message_boxes.h"
#include "dialogs/side_panel.h"
#include "frontend/exit_screen.h"
#include "frontend/function_keys.h"
#include "frontend/setup.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/random.h"
#include "presentation/board.h"
#include "presentation/drawing.h"
#include "presentation/scaling.h"
#include "rules/deck.h"
#include "rules/game_state.h"
#include "rules/turn.h"

namespace {

// Indexed by player number; element 0 is unused.
constexpr int PlayerColours[5] = {0, Yellow, Green, Red, Blue};


void ClearPanelArea() { DesignBar(Black, 186, 0, 319, 184); }

// The grey bar lies two units inside the red one, which leaves a red border. PlayOneTurn repaints
// the same grey area to wipe the text on the card.
void DrawCardFrame() {
    DesignBar(Red, 206, 53, 300, 122);
    DesignBar(DarkGray, 208, 55, 298, 120);
}

// The five labels of the status bar, in the colour in force.
void DrawStatusLabels() {
    SetTextStyle(DefaultFont, HorizDir, 1);
    Centred();
    OutTextXY(65, 331, game.soundLabel);
    OutTextXY(165, 331, "F2-Quit");
    OutTextXY(265, 331, game.musicLabel);
    OutTextXY(385, 331, game.speedLabel);
    OutTextXY(525, 331, "F5-Instructions");
}

// Once the card is drawn the function keys are no longer served: the labels
// are hidden in the bar's own colour and only Ctrl-Break is offered.
void HideStatusLabels() {
    SetColor(Blue);
    DrawStatusLabels();
    PanelText(LightGray, 502, 331, "Ctrl-Break to quit");
}

// The forward analysis leaves cannotMove behind for the 11; cleared here with
// blocked, so that no turn starts with a mark from the turn before.
void ClearCurrentPlayersMarks() {
    for (int t = 1; t <= 4; ++t) {
        Token(game.currentPlayer, t).blocked = 0;
        Token(game.currentPlayer, t).cannotMove = 0;
    }
}

// The card texts for these five values allow a single kind of move, so only the token is open. The
// others (1, 2, 7, 10, 11 and 13) go to ExecuteTurn without this question.
bool TokenChosenBeforeTheTurn(int cardValue) {
    return cardValue == 3 || cardValue == 4 || cardValue == 5 || cardValue == 8 ||
           cardValue == 12;
}

// Runs once, before the first turn; ResetTurnFlags later renews only a few of these. The sound
// label has to agree with soundOn, which RunGame sets to 1, and the music label with musicOn.
void InitialFlags() {
    game.cardPanelValid = 1;
    game.moveAccepted = 1;
    game.musicOn = 1;
    game.instructionsShown = 0;
    game.functionKeyBusy = 0;
    game.retryRequested = game.retryAnswer = game.autoSelected = 0;
    game.startChosen = game.forwardChosen = game.cannotStart = game.cannotMoveForward = 0;
    game.noTokenCanMove = game.noTokenCanMoveBack = 0;
    game.splitChosen = game.noSplitAvailable = game.noSplitPartMove = 0;
    game.tenBackward = game.exchangeChosen = game.noExchangeAvailable = 0;
    game.exchangeAnalysed = game.bumpPossible = game.noBumpTarget = 0;
    game.moveStarted = game.slideHappened = 0;
    game.splitFirst = game.splitSecond = 0;
    game.splitFirstToken = game.splitSecondToken = 0;
    game.soundLabel = "F1-SoundOn";
    game.musicLabel = "F3-MusicOn";
}

// A turn ends in one of three ways: no move is possible and the turn passes at once, the card's
// own handling makes the choices, or the token is asked for first. Each way calls PassTurn exactly
// once.
void PlayOneTurn() {
    if (turnStartObserver) turnStartObserver();
    // Token moves begin by restoring this snapshot, and so does a draw in slow mode, so it must
    // hold the board as it stands now.
    SaveBoardSnapshot();
    DrawTurnPanel();
    DrawStatusBar(324, 336);
    WaitForDrawKey();
    HideStatusLabels();

    DrawCard();
    // In slow mode DrawCard leaves page 1 active; the rest of the turn is drawn and shown on page
    // 0.
    SetActivePage(0);
    SetVisualPage(0);
    if (game.cardPanelValid == 0) {
        // The reshuffle notice covered the screen: the card name comes back.
        DrawCardFrame();
        ShowCardNameBig();
        Triplex(2);
        game.cardPanelValid = 1;
    }
    if (game.slowMode == 0) {
        Triplex(1);
        // Writing the same words in black, at the same place and size, erases the prompt from
        // DrawTurnPanel.
        PanelText(Black, 502, 260, "Press Any Key");
        DesignBar(DarkGray, 208, 55, 298, 120);
        ShowCardNameBig();
    }

    // SlideToken sets this and leaves it set. Left over from an earlier turn, it would make an
    // ordinary forward move sweep tokens off the squares it passes.
    game.slideHappened = 0;
    CheckNoMoveYet();
    // This way out skips ResetTurnFlags, so moveAccepted is put back by hand. No token has moved,
    // so there is no win to check.
    if (game.moveAccepted == 0) {
        PassTurn();
        game.moveAccepted = 1;
        return;
    }

    if (!TokenChosenBeforeTheTurn(game.cardValue)) {
        ExecuteTurn();
        // The marks and the win check both go by currentPlayer, so they must come before PassTurn.
        // Clearing the marks first also matters to ShowWinner, which draws only tokens that are
        // not blocked.
        ClearCurrentPlayersMarks();
        CheckWinner();
        PassTurn();
        ResetTurnFlags();
        return;
    }
    AskWhichToken();
    AnnounceMovingToken();
    ExecuteTurn();
    ClearPanelArea();
    ClearCurrentPlayersMarks();
    CheckWinner();
    ResetTurnFlags();
    PassTurn();
}

}  // namespace

// Does not return: turns follow one another until something ends the program, such as CheckWinner
// after a win.
void RunGame() {
    // The earlier exit procedure is saved before ExitScreen takes its place; the other way round
    // it would be lost.
    game.savedExitProc = GetExitProc();
    SetExitProc(ExitScreen);

    game.slowMode = 0;
    // InitPlayers depends on the number of players and their names, so the setup has to come
    // first.
    RunSetup();

    game.deckPosition = 0;
    game.cardValue = 0;
    game.soundOn = 1;
    Randomize();
    ShuffleDeck();
    // DrawCard counts up before it reads, so the first draw takes deckOrder[1]. The 46th draw
    // raises the count to 46, above DeckSize, which shuffles again and sets the count to 1, while
    // deckPosition wraps to 1 as well.
    game.cardsDrawn = 0;

    game.currentPlayer = 1;
    game.stepIndex = 0;
    game.moveTarget = 0;
    InitPlayers();
    for (int p = 1; p <= 4; ++p) Player(p).color = static_cast<int16>(PlayerColours[p]);
    InitialFlags();

    ClearPanelArea();
    DrawStatusBar(325, 335);

    for (;;) PlayOneTurn();
}

// Only seats up to numberOfPlayers are set up. Path position, board square and inStart together
// describe a token in START and must agree, as they do when a bumped token is sent back.
void InitPlayers() {
    for (int p = 1; p <= game.numberOfPlayers; ++p) {
        for (int t = 1; t <= 4; ++t) {
            TokenRecord& token = Token(p, t);
            token.pathPosition = PathStart;
            token.inStart = 1;
            token.boardSquare = BoardSquareStart;
            token.atHome = 0;
            token.blocked = 0;
            token.splitBlocked = 0;
            token.cannotMove = 0;
        }
    }
    for (int p = 1; p <= game.numberOfPlayers; ++p) {
        PlayerRecord& player = Player(p);
        player.displayName = player.name;
        // Only the display copy is changed; name keeps its spelling. The cast to unsigned char
        // keeps codes above 127 from turning negative.
        for (std::size_t i = 0; i < player.displayName.size(); ++i)
            player.displayName[i] = static_cast<char>(Cp437UpCase(static_cast<unsigned char>(player.displayName[i])));
    }
    constexpr std::string_view Labels[5] = {"", "1", "2", "3", "4"};
    for (int p = 1; p <= game.numberOfPlayers; ++p) {
        Player(p).bumpTarget = 0;
        Player(p).exchangeTarget = 0;
        for (int t = 1; t <= 4; ++t) Token(p, t).label = Labels[t];
    }
}

// The limits apply to the fill alone; the frame stays at 324 to 336. The frame is drawn after the
// fill, so a fill of the full height does not cover it.
void DrawStatusBar(int top, int bottom) {
    SetFillStyle(SolidFill, Blue);
    Bar(0, top, 639, bottom);
    SetColor(LightGreen);
    SetLineStyle(SolidLn, 0, NormWidth);
    Rectangle(0, 324, 639, 336);
    SetColor(LightGray);
    DrawStatusLabels();
}

void DrawTurnPanel() {
    const PlayerRecord& player = Player(game.currentPlayer);
    ClearPanelArea();
    DrawCardFrame();
    Centred();
    Triplex(3);
    PanelText(player.color, 502, 30, player.displayName);
    Triplex(2);
    PanelText(LightGray, 502, 112, "Draw");
    PanelText(Yellow, 502, 150, "Your Card");
    Triplex(1);
    PanelText(White, 502, 260, "Press Any Key");
}

void WaitForDrawKey() {
    for (;;) {
        // Only a key pressed while the panel waits draws the card.
        DiscardKeys();
        PollFunctionKeys();
        // A set flag means the instructions were on screen, so that key does not count as a draw.
        // Page 0 is brought back and the wait begins again.
        if (game.instructionsShown == 0) return;
        SetVisualPage(0);
        SetActivePage(0);
        game.instructionsShown = 0;
    }
}

// Leaves the large text size in force, so a caller that writes afterwards must set its own.
void ShowCardNameBig() {
    Triplex(5);
    PanelText(LightMagenta, 502, 130, game.cardName);
    Delay(1000);
}

// Wraps after the last seat in play: with three players, 3 becomes 4 and then 1.
void PassTurn() {
    game.currentPlayer++;
    if (game.currentPlayer > game.numberOfPlayers) game.currentPlayer = 1;
}

// Covers only part of the turn state; slideHappened, for instance, is cleared in PlayOneTurn after
// the draw.
void ResetTurnFlags() {
    game.moveAccepted = 1;
    game.retryRequested = 0;
    game.cannotStart = 0;
    game.cannotMoveForward = 0;
    game.noTokenCanMove = 0;
    game.noSplitPartMove = 0;
}

// Looks at the current player alone, and on a win ends the program instead of returning to the
// turn loop.
void CheckWinner() {
    if (!AllTokensHome(game.currentPlayer)) return;
    ShowWinner();
    Delay(2000);
    TextMode(CO80);
    Halt(0);
}

void ShowWinner() {
    const PlayerRecord& player = Player(game.currentPlayer);
    ClearSidePanel();
    Centred();
    Triplex(2);
    PanelText(Yellow, 502, 45, "CONGRATULATIONS");
    Triplex(3);
    PanelText(player.color, 502, 90, player.displayName);
    for (int t = 1; t <= 4; ++t) {
        if (player.tokens[t].blocked == 0) {
            // The four tokens stand side by side at 226, 242, 258 and 274 before scaling.
            PutImage(ScaleX(static_cast<int16>(16 * t + 210)), ScaleY(90), player.tokenImages[t],
                     CopyPut);
        }
    }
    PanelText(LightGreen, 502, 200, "is the");
    Triplex(4);
    PanelText(White, 502, 250, "WINNER !!!");
    Triplex(2);
    Delay(500);

    // The board put back over itself in exclusive-or mode turns it black.
    SaveBoardSnapshot();
    PutImage(ScaleX(0), ScaleY(0), game.boardPicture, XorPut);
    Delay(10);

    Triplex(3);
    LeftAligned();
    PanelText(LightGreen, 20, 155, "Thank You for playing");
    PanelText(LightRed, 20, 210, "        ZABRO!         ");
    DiscardKeys();
    Delay(1000);
}
