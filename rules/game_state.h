// The whole state of a running game: one global record that every part of
// the program reads and writes directly. Players, tokens, card lines and
// START/HOME spots are numbered from 1; element 0 of those arrays is unused.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/graphics.h"
#include "platform/program.h"
#include "rules/pstring.h"

using int16 = std::int16_t;
using byte = std::uint8_t;

// A 13 x 10 picture in an 87-byte slot (84 bytes used).
using TokenImage = std::array<std::uint8_t, 87>;

struct TokenRecord {
    int16 boardSquare = 0;      // 1..60 track, 100*p+0..4 safety zone, 100*p+5 HOME, 500 START
    int16 reserved[2] = {0, 0};
    int16 pathPosition = 0;     // 1 START, 2..60 track, 0 own diamond, 61..65 safety zone, 66 HOME
    byte inStart = 0;
    byte splitBlocked = 0;
    byte cannotMove = 0;
    byte blocked = 0;
    byte atHome = 0;
    PString<1> label;
};

struct PlayerRecord {
    std::array<TokenImage, 5> tokenImages{};   // 1..4
    PString<10> name;
    std::array<TokenRecord, 5> tokens{};       // 1..4
    int16 color = 0;
    PString<10> displayName;
    byte bumpTarget = 0;
    byte exchangeTarget = 0;
};

inline constexpr int BoardSquareStart = 500;
inline constexpr int PathStart = 1;
inline constexpr int PathHome = 66;
inline constexpr int FirstSafetyPath = 61;
inline constexpr int DeckSize = 45;

struct GameState {
    std::array<PlayerRecord, 5> players{};     // 1..4

    // Game options
    int16 numberOfPlayers = 0;
    byte soundOn = 0;
    byte musicOn = 0;
    byte slowMode = 0;
    byte slideOnExchangeBump = 0;
    PString<12> soundLabel, musicLabel, speedLabel;
    byte instructionsShown = 0;
    byte functionKeyBusy = 0;
    ExitProcedure savedExitProc = nullptr;
    SavedImage boardPicture;                   // the board region

    // Graphics
    int graphDriver = 0;
    int graphMode = 0;

    // Turn state
    int16 currentPlayer = 0;
    int16 currentToken = 0;
    int16 cardValue = 0;
    int16 drawnCard = 0;
    int16 deckPosition = 0;
    int16 cardsDrawn = 0;
    std::array<int16, DeckSize + 1> deckOrder{};   // 1..45
    std::array<PString<40>, 10> cardLines{};       // 1..9
    PString<5> cardName;
    byte moveAccepted = 0;
    byte retryRequested = 0;
    byte retryAnswer = 0;
    byte autoSelected = 0;
    int16 selectableCount = 0;
    int16 enteredNumber = 0;
    PString<1> tokenDigit;
    char lastKey = 0;
    byte cardPanelValid = 0;

    // Per-card scratch
    byte startChosen = 0, forwardChosen = 0;
    byte cannotStart = 0, cannotMoveForward = 0;
    byte noTokenCanMove = 0;
    byte noTokenCanMoveBack = 0;
    byte splitChosen = 0;
    byte noSplitAvailable = 0;
    byte noSplitPartMove = 0;
    int16 splitFirst = 0, splitSecond = 0;
    int16 splitFirstToken = 0, splitSecondToken = 0;
    int16 splitCandidateCount = 0;
    byte tenBackward = 0;
    byte exchangeChosen = 0;
    byte noExchangeAvailable = 0;
    byte exchangeAnalysed = 0;
    byte bumpPossible = 0;
    byte noBumpTarget = 0;
    int16 targetPlayer = 0, targetToken = 0;
    int16 eligiblePlayerCount = 0;
    PString<10> typedName;
    int16 swapPosition1 = 0, swapPosition2 = 0;
    int16 savedX1 = 0, savedY1 = 0, savedX2 = 0, savedY2 = 0;

    // Movement and drawing scratch
    int16 moveTarget = 0;
    int16 stepIndex = 0;
    byte moveStarted = 0;
    byte slideHappened = 0;
    int16 homeCount = 0;
    int16 squareX = 0, squareY = 0;
    // The empty board under every token cell: player 1..4, path position -3..66.
    std::array<std::array<TokenImage, 70>, 5> squareBackgrounds{};

    // Music
    std::uint16_t noteBaseDuration = 500;

    // Front end
    PString<10> nameInput;
    // Seats the computer plays (1..4): marked in the name entry, or the last
    // computerRows rows filled in from the command line. computerLevel is
    // the level a new computer seat takes (0 easy, 1 normal, 2 hard), named
    // in the entry's hint; computerLevels holds each seat's, which Tab on
    // the seat's row changes.
    std::array<byte, 5> computerPlayer{};
    std::array<byte, 5> computerLevels{1, 1, 1, 1, 1};
    int16 computerRows = 0;
    byte computerLevel = 1;

    // Shared loop counters
    int16 loopI = 0, loopJ = 0, loopK = 0, tokenLoop = 0, blinkIndex = 0;
};

extern GameState game;

inline PlayerRecord& Player(int player) { return game.players[player]; }
inline TokenRecord& Token(int player, int token) { return game.players[player].tokens[token]; }
bool AllTokensHome(int player);
// The saved square picture of a path position -3..66 of a player.
TokenImage& SquareBackground(int player, int pathPosition);

// Works on another player's token as if it were the current one, the way the
// square locator and the movement routines expect it, then switches back.
template <typename Work>
void AsPlayerToken(int player, int token, Work work) {
    const int16 ownPlayer = game.currentPlayer, ownToken = game.currentToken;
    game.currentPlayer = static_cast<int16>(player);
    game.currentToken = static_cast<int16>(token);
    work();
    game.currentPlayer = ownPlayer;
    game.currentToken = ownToken;
}
