// The opponent side of the eleven's exchange and the ZABRO card's bump: which
// opponents are offered, the name question, matching a typed name, and the
// automatic choice of the opponent's only token.
#pragma once

#include <string_view>

#include "rules/game_state.h"

// The per-player mark of the card that asks: exchangeTarget or bumpTarget.
using OpponentMark = byte PlayerRecord::*;

// Out of START and not beyond the last track square.
bool OnTrack(int player, int token);
// On the track and not marked by the card's analysis.
bool OnTrackUnblocked(int player, int token);
bool AllInStart(int player);

// Marks every opponent with a token on the track and no blocked mark; the
// last one's displayName is left in typedName. Returns their number.
int MarkOfferedOpponents(OpponentMark mark);
// The only offered opponent (call when exactly one is marked).
int OnlyOfferedOpponent(OpponentMark mark);
// Each offered opponent's name in its colour, Triplex 1, centred, at 20q + 130.
void DrawOfferedOpponentNames(OpponentMark mark);
// The two question lines, the name field, and a line of at most 10
// characters typed at cell (63,19) into typedName.
void ReadOpponentName(std::string_view question1, std::string_view question2);
// typedName upper-cased, then the offered opponent whose displayName equals
// it (the last equal one counts); 0 when none does. Players not offered are
// not matched: a twin name of theirs would otherwise hide the offered one.
int MatchOfferedName(OpponentMark mark);
// The MATCH step: the typed name (or the only offered opponent, when no name
// was asked) becomes targetPlayer when it names an offered opponent with a
// token out of START; false sends the dialogue back to the name question.
bool MatchOpponent(OpponentMark mark, int onlyOpponent);
// "Auto-Select", the two tones and "Token #" with the number of the target
// player's only token (enteredNumber), then 2500 ms.
void ShowTargetAutoSelect();
