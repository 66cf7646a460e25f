#include "computer/player.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "dialogs/awaited_answer.h"
#include "platform/key_supplier.h"
#include "rules/deck.h"
#include "rules/game_state.h"

namespace computer {
namespace {

struct Answer {
    std::string context;   // which question, so that a refused answer is not typed again
    std::string keys;      // a letter or digit, or a name and Enter
};

struct Seat {
    Settings settings;
    std::mt19937_64 random;
    // The card being played: the ranked moves, once a question asks for them.
    std::array<int, 4> decision{};
    std::optional<std::vector<Move>> ranked;
    std::map<std::string, std::set<std::string>> tried;
    std::string lettersTyped;
    std::string pending;    // the rest of a name being typed
    std::optional<Answer> offered;
};

Seat seat;
// Seats played whatever the game record says.
std::array<bool, 5> alsoPlays{};

bool ComputerToMove() {
    const int p = game.currentPlayer;
    return p >= 1 && p <= game.numberOfPlayers &&
           (game.computerPlayer[static_cast<std::size_t>(p)] == 1 || alsoPlays[static_cast<std::size_t>(p)]);
}

Level LevelOf(int player) {
    if (const auto level = seat.settings.seatLevels[static_cast<std::size_t>(player)]) return *level;
    return game.computerEasy == 1 ? Level::Easy : Level::Normal;
}

int CardInHand() { return game.drawnCard >= 1 && game.drawnCard <= DeckSize ? CardValueOfIndex(game.drawnCard) : 0; }

// A new card (or a new player) starts a new choice: nothing ranked or tried.
void FollowTheCard() {
    const std::array<int, 4> decision{game.currentPlayer, game.cardsDrawn, game.deckPosition, game.drawnCard};
    if (decision == seat.decision) return;
    seat.decision = decision;
    seat.ranked.reset();
    seat.tried.clear();
    seat.lettersTyped.clear();
    seat.pending.clear();
}

const std::vector<Move>& Ranked() {
    if (!seat.ranked) seat.ranked = RankMoves(LevelOf(game.currentPlayer), CardInHand(), seat.random);
    return *seat.ranked;
}

std::string Digit(int n) { return std::string(1, static_cast<char>('0' + n)); }

// The first answer not yet refused in this context: the moves' answers best
// first, then every key the question takes.
Answer Choose(std::string context, const std::vector<std::string>& preferred, const std::vector<std::string>& all) {
    std::set<std::string>& tried = seat.tried[context];
    for (const auto* list : {&preferred, &all})
        for (const std::string& keys : *list)
            if (!tried.contains(keys)) return {context, keys};
    tried.clear();   // everything was refused once: start over rather than stop
    return {context, preferred.empty() ? all.front() : preferred.front()};
}

std::vector<std::string> Letters(std::string_view letters) {
    std::vector<std::string> all;
    for (char c : letters) all.emplace_back(1, c);
    return all;
}

char LetterFor(const Move& move, std::string_view letters) {
    if (letters == "SF") return move.kind == MoveKind::Start || move.kind == MoveKind::Split ? 'S' : 'F';
    if (letters == "EN") return move.kind == MoveKind::Exchange ? 'E' : 'N';
    if (letters == "BF") return move.kind == MoveKind::Backward ? 'B' : 'F';
    return 0;
}

Answer LetterAnswer(std::string_view letters) {
    std::vector<std::string> preferred;
    if (letters == "YN") {
        // The split set up so far is one of the checked moves; "Problem with
        // your last input" is answered No, back to the card's choice.
        preferred.push_back(game.noSplitPartMove == 1 ? "N" : "Y");
    } else {
        for (const Move& move : Ranked())
            if (char c = LetterFor(move, letters)) preferred.emplace_back(1, c);
    }
    // No Exchange is the eleven's way out of a dead end.
    return Choose("letter " + std::string(letters) + " " + std::to_string(game.cardValue), preferred,
                  Letters(letters == "EN" ? "NE" : letters));
}

const std::vector<std::string> AnyToken = {"1", "2", "3", "4"};

// Which of the card's moves the token question is about.
bool AskedAbout(const Move& move, int card) {
    switch (card) {
    case 1:
    case 2: {
        bool start = game.cannotStart == 0;
        if (seat.lettersTyped.find('S') != std::string::npos) start = true;
        if (seat.lettersTyped.find('F') != std::string::npos) start = false;
        return start ? move.kind == MoveKind::Start : move.kind == MoveKind::Forward;
    }
    case 7:
        if (game.cardValue == 7) return move.kind == MoveKind::Forward;
        return move.kind == MoveKind::Split && move.steps == game.splitFirst &&
               (game.cardValue == game.splitFirst || move.token == game.splitFirstToken);
    case 10: return game.tenBackward == 1 ? move.kind == MoveKind::Backward : move.kind == MoveKind::Forward;
    case 11: return game.exchangeChosen == 1 ? move.kind == MoveKind::Exchange : move.kind == MoveKind::Forward;
    default: return true;
    }
}

// Every token number, those the question may take first: a token in START
// for a start or a bump, else one on the board with no analysis mark.
std::vector<std::string> TokensToTry(bool fromStart) {
    std::vector<std::string> likely, others;
    for (int t = 1; t <= 4; ++t) {
        const TokenRecord& token = Token(game.currentPlayer, t);
        const bool onBoard = token.inStart == 0 && token.atHome == 0 && token.blocked == 0 && token.splitBlocked == 0;
        ((fromStart ? token.inStart == 1 : onBoard) ? likely : others).push_back(Digit(t));
    }
    likely.insert(likely.end(), others.begin(), others.end());
    return likely;
}

Answer OwnTokenAnswer() {
    const int card = CardInHand();
    const bool secondOfSplit = card == 7 && game.cardValue != 7 && game.cardValue != game.splitFirst;
    std::vector<std::string> preferred;
    for (const Move& move : Ranked())
        if (AskedAbout(move, card)) preferred.push_back(Digit(secondOfSplit ? move.token2 : move.token));
    const bool fromStart = card == 13 || ((card == 1 || card == 2) && AskedAbout({MoveKind::Start}, card));
    return Choose("own " + std::to_string(card) + " " + std::to_string(game.cardValue) + " " +
                      std::to_string(game.tenBackward) + std::to_string(game.exchangeChosen) + seat.lettersTyped,
                  preferred, TokensToTry(fromStart));
}

bool WithOwnToken(const Move& move) {
    return (move.kind == MoveKind::Exchange || move.kind == MoveKind::Bump) && move.token == game.currentToken;
}

Answer OpponentTokenAnswer() {
    std::vector<std::string> preferred;
    for (const Move& move : Ranked())
        if (WithOwnToken(move) && move.targetPlayer == game.targetPlayer) preferred.push_back(Digit(move.targetToken));
    return Choose("opponent " + std::to_string(game.targetPlayer) + " " + std::to_string(game.currentToken), preferred,
                  AnyToken);
}

Answer SpacesAnswer() {
    std::vector<std::string> preferred;
    bool forward = false;
    for (const Move& move : Ranked()) {
        if (move.kind == MoveKind::Split) preferred.push_back(Digit(move.steps));
        forward = forward || move.kind == MoveKind::Forward;
    }
    // No split works: 7 goes back to the card's choice when the whole seven
    // can move; otherwise spaces no token can take end in the forfeit.
    if (forward) return Choose("spaces", preferred, {"7", "1", "2", "3", "4", "5", "6"});
    return Choose("spaces", preferred, {"1", "2", "3", "4", "5", "6", "7"});
}

Answer NameAnswer() {
    std::vector<std::string> preferred, all;
    for (const Move& move : Ranked())
        if (WithOwnToken(move)) preferred.push_back(Player(move.targetPlayer).displayName.str() + "\r");
    for (int q = 1; q <= game.numberOfPlayers; ++q)
        if (q != game.currentPlayer) all.push_back(Player(q).displayName.str() + "\r");
    return Choose("name " + std::to_string(game.currentToken), preferred, all);
}

std::optional<platform::SuppliedKey> NextKey() {
    if (!ComputerToMove() || awaitedAnswer.kind == AnswerKind::PersonOnly) return std::nullopt;
    FollowTheCard();
    const double pause = game.slowMode == 0 ? seat.settings.fastPauseMs : seat.settings.pauseMs;
    auto key = [&](char c) { return platform::SuppliedKey{{c, 0}, pause}; };
    if (awaitedAnswer.kind == AnswerKind::Name && !seat.pending.empty()) return key(seat.pending.front());
    seat.pending.clear();
    Answer answer;
    switch (awaitedAnswer.kind) {
    case AnswerKind::AnyKey: seat.offered.reset(); return key(' ');
    case AnswerKind::Letter: answer = LetterAnswer(awaitedAnswer.letters); break;
    case AnswerKind::OwnToken: answer = OwnTokenAnswer(); break;
    case AnswerKind::OpponentToken: answer = OpponentTokenAnswer(); break;
    case AnswerKind::Spaces: answer = SpacesAnswer(); break;
    case AnswerKind::Name: answer = NameAnswer(); break;
    case AnswerKind::PersonOnly: return std::nullopt;
    }
    seat.offered = answer;
    return key(answer.keys.front());
}

void KeyTyped(platform::KeyEvent typed) {
    if (!seat.pending.empty()) {
        seat.pending.erase(0, 1);
        return;
    }
    if (!seat.offered) return;
    const Answer answer = *seat.offered;
    seat.offered.reset();
    seat.tried[answer.context].insert(answer.keys);
    if (awaitedAnswer.kind == AnswerKind::Letter) seat.lettersTyped += typed.ch;
    if (answer.keys.size() > 1) seat.pending = answer.keys.substr(1);
}

}  // namespace

void Install(const Settings& settings) {
    alsoPlays = {};
    seat = Seat{};
    seat.settings = settings;
    seat.random.seed(settings.seed ^ 0x5EA75EA75EA7ull);
    platform::SetKeySupplier({NextKey, KeyTyped});
}

void Uninstall() {
    platform::SetKeySupplier({});
    seat = Seat{};
    alsoPlays = {};
}

void PlaySeat(int player, bool on) {
    if (player >= 1 && player <= 4) alsoPlays[static_cast<std::size_t>(player)] = on;
}

platform::KeySupplier SupplierFor(const Settings& settings, int player) {
    seat = Seat{};
    seat.settings = settings;
    seat.random.seed(settings.seed ^ 0x5EA75EA75EA7ull);
    alsoPlays = {};
    PlaySeat(player, true);
    return {NextKey, KeyTyped};
}

}  // namespace computer
