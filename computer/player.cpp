#include "computer/player.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "dialogs/awaited_answer.h"
#include "platform/key_supplier.h"
#include "platform/keyboard.h"
#include "rules/deck.h"
#include "rules/game_state.h"

namespace computer {
namespace {

struct Answer {
    std::string context;   // which question, so that a refused answer is not typed again
    std::string keys;      // a letter or digit, or a name and Enter
};

// What the computer keeps between two keys is a cache of what the game
// record says, the answers refused (never, when all goes well), and the easy
// and random levels' source of chance, drawn from in the order of their
// choices. A journal replayed to resume a game is followed choice by choice
// (Follow), so the game goes on as it would have.
struct Seat {
    Settings settings;
    std::mt19937_64 random;
    // The card being played: the ranked moves, once a question asks for them.
    std::array<int, 4> decision{};
    std::optional<std::vector<Move>> ranked;
    std::map<std::string, std::set<std::string>> tried;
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
    switch (game.computerLevels[static_cast<std::size_t>(player)]) {
    case 0: return Level::Easy;
    case 2: return Level::Hard;
    default: return Level::Normal;
    }
}

int CardInHand() { return game.drawnCard >= 1 && game.drawnCard <= DeckSize ? CardValueOfIndex(game.drawnCard) : 0; }

// A new card (or a new player) starts a new choice: nothing ranked or tried.
void FollowTheCard() {
    const std::array<int, 4> decision{game.currentPlayer, game.cardsDrawn, game.deckPosition, game.drawnCard};
    if (decision == seat.decision) return;
    seat.decision = decision;
    seat.ranked.reset();
    seat.tried.clear();
}

std::uint64_t Mix(std::uint64_t h, std::uint64_t value) {
    h ^= value + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
}

// The hard level's chance for one choice: from the seed and the position and
// card in hand, so that the same choice comes out however the game got there.
std::mt19937_64 DecisionRandom() {
    std::uint64_t h = Mix(seat.settings.seed ^ 0x5EA75EA75EA7ull, static_cast<std::uint64_t>(game.currentPlayer));
    h = Mix(h, static_cast<std::uint64_t>(game.cardsDrawn));
    h = Mix(h, static_cast<std::uint64_t>(game.drawnCard));
    for (int p = 1; p <= game.numberOfPlayers; ++p)
        for (int t = 1; t <= 4; ++t) h = Mix(h, static_cast<std::uint64_t>(Token(p, t).pathPosition + 100 * t));
    return std::mt19937_64(h);
}

const std::vector<Move>& Ranked() {
    if (!seat.ranked) {
        const int player = game.currentPlayer;
        const int card = CardInHand();
        if (const auto& ranker = seat.settings.seatRankers[static_cast<std::size_t>(player)]) {
            seat.ranked = ranker(card);
        } else if (const Level level = LevelOf(player); level == Level::Hard) {
            std::mt19937_64 random = DecisionRandom();
            seat.ranked = RankMoves(level, card, random);
        } else {
            seat.ranked = RankMoves(level, card, seat.random);
        }
    }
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

// The token numbers the question takes, best first as the preferred order
// has them; every number when the question does not say.
std::vector<std::string> Offered(const std::vector<int>& preferred, std::uint8_t offered) {
    std::vector<std::string> keys;
    auto takes = [offered](int t) { return t >= 1 && t <= 4 && (offered == 0 || (offered >> t & 1) != 0); };
    for (int t : preferred)
        if (takes(t)) keys.push_back(Digit(t));
    for (int t = 1; t <= 4; ++t)
        if (takes(t)) keys.push_back(Digit(t));
    return keys;
}

bool AllInStart(std::uint8_t offered) {
    for (int t = 1; t <= 4; ++t)
        if ((offered >> t & 1) != 0 && Token(game.currentPlayer, t).inStart == 0) return false;
    return offered != 0;
}

// Which of the card's moves the token question is about.
bool AskedAbout(const Move& move, int card) {
    switch (card) {
    case 1:
    case 2:
        // The start's question offers the tokens in START, the forward
        // move's those on the board.
        return AllInStart(awaitedAnswer.tokens) ? move.kind == MoveKind::Start : move.kind == MoveKind::Forward;
    case 7:
        if (game.cardValue == 7) return move.kind == MoveKind::Forward;
        return move.kind == MoveKind::Split && move.steps == game.splitFirst &&
               (game.cardValue == game.splitFirst || move.token == game.splitFirstToken);
    case 10: return game.tenBackward == 1 ? move.kind == MoveKind::Backward : move.kind == MoveKind::Forward;
    case 11: return game.exchangeChosen == 1 ? move.kind == MoveKind::Exchange : move.kind == MoveKind::Forward;
    default: return true;
    }
}

Answer OwnTokenAnswer() {
    const int card = CardInHand();
    const bool split = card == 7 && game.cardValue != 7;
    const bool secondOfSplit = split && game.cardValue != game.splitFirst;
    std::vector<int> preferred;
    for (const Move& move : Ranked())
        if (AskedAbout(move, card)) preferred.push_back(secondOfSplit ? move.token2 : move.token);
    // A seven with no split that works: the first token that takes these
    // spaces but leaves no second one, the game's way to the forfeit.
    if (split && !secondOfSplit && preferred.empty())
        if (const SplitWayOut way = FindSplitWayOut(); way.spaces == game.splitFirst) preferred.push_back(way.firstToken);
    return Choose("own " + std::to_string(card) + " " + std::to_string(game.cardValue) + " " +
                      std::to_string(game.tenBackward) + std::to_string(game.exchangeChosen) + " " +
                      std::to_string(awaitedAnswer.tokens),
                  {}, Offered(preferred, awaitedAnswer.tokens));
}

bool WithOwnToken(const Move& move) {
    return (move.kind == MoveKind::Exchange || move.kind == MoveKind::Bump) && move.token == game.currentToken;
}

Answer OpponentTokenAnswer() {
    std::vector<int> preferred;
    for (const Move& move : Ranked())
        if (WithOwnToken(move) && move.targetPlayer == game.targetPlayer) preferred.push_back(move.targetToken);
    return Choose("opponent " + std::to_string(game.targetPlayer) + " " + std::to_string(game.currentToken), {},
                  Offered(preferred, awaitedAnswer.tokens));
}

Answer SpacesAnswer() {
    std::vector<std::string> preferred;
    bool forward = false;
    for (const Move& move : Ranked()) {
        if (move.kind == MoveKind::Split) preferred.push_back(Digit(move.steps));
        forward = forward || move.kind == MoveKind::Forward;
    }
    // No split works: 7 goes back to the card's choice when the whole seven
    // can move; otherwise the spaces that lead to the forfeit.
    if (forward) preferred.push_back("7");
    if (preferred.empty())
        if (const SplitWayOut way = FindSplitWayOut(); way.spaces != 0) preferred.push_back(Digit(way.spaces));
    return Choose("spaces", preferred, {"1", "2", "3", "4", "5", "6", "7"});
}

// The name to type, with its Enter.
Answer WantedName() {
    std::vector<std::string> preferred, all;
    for (const Move& move : Ranked())
        if (WithOwnToken(move)) preferred.push_back(Player(move.targetPlayer).displayName.str() + "\r");
    for (int q = 1; q <= game.numberOfPlayers; ++q)
        if (q != game.currentPlayer) all.push_back(Player(q).displayName.str() + "\r");
    return Choose("name " + std::to_string(game.currentToken), preferred, all);
}

// The next key of the name: what the line holds already, typed by the
// computer before the game was cut short, is finished; anything else on it
// is rubbed out first.
char NameKey(const Answer& answer) {
    const std::string_view typed = LineBeingRead();
    if (typed.size() < answer.keys.size() && answer.keys.compare(0, typed.size(), typed) == 0)
        return answer.keys[typed.size()];
    return KeyBackspace;
}

// The key that leaves a screen of a person who is away, back to the game:
// the quit question's No, any key for a page of the instructions. None for
// a seat the game record gives the computer, or where nobody asked for it.
std::optional<char> KeyOfAwayPerson() {
    if (!seat.settings.leavesPersonScreens || !alsoPlays[static_cast<std::size_t>(game.currentPlayer)])
        return std::nullopt;
    return awaitedAnswer.letters.find('N') != std::string_view::npos ? 'N' : ' ';
}

std::optional<platform::SuppliedKey> NextKey() {
    if (!ComputerToMove()) return std::nullopt;
    const double pause = game.slowMode == 0 ? seat.settings.fastPauseMs : seat.settings.pauseMs;
    auto key = [&](char c) { return platform::SuppliedKey{{c, 0}, pause}; };
    if (awaitedAnswer.kind == AnswerKind::PersonOnly) {
        const std::optional<char> leave = KeyOfAwayPerson();
        if (!leave) return std::nullopt;
        seat.offered.reset();
        return key(*leave);
    }
    FollowTheCard();
    Answer answer;
    switch (awaitedAnswer.kind) {
    case AnswerKind::AnyKey:
    case AnswerKind::Draw: seat.offered.reset(); return key(' ');
    case AnswerKind::Letter: answer = LetterAnswer(awaitedAnswer.letters); break;
    case AnswerKind::OwnToken: answer = OwnTokenAnswer(); break;
    case AnswerKind::OpponentToken: answer = OpponentTokenAnswer(); break;
    case AnswerKind::Spaces: answer = SpacesAnswer(); break;
    case AnswerKind::Name: {
        answer = WantedName();
        seat.offered = answer;
        return key(NameKey(answer));
    }
    case AnswerKind::PersonOnly:
    case AnswerKind::TypedName: return std::nullopt;
    }
    seat.offered = answer;
    return key(answer.keys.front());
}

// A key of the journal is about to be read where the computer would have
// typed one: the choice it would have made is made again, drawing on the
// chance as it did.
void Follow() {
    // The waits where the computer types a key of no choice (or none) draw
    // on no chance.
    switch (awaitedAnswer.kind) {
    case AnswerKind::AnyKey:
    case AnswerKind::Draw:
    case AnswerKind::PersonOnly:
    case AnswerKind::TypedName: return;
    default: break;
    }
    if (!ComputerToMove()) return;
    FollowTheCard();
    if (awaitedAnswer.kind == AnswerKind::Letter && awaitedAnswer.letters == "YN") return;
    // Only the easy and random levels draw on a chance that runs on from
    // choice to choice.
    const Level level = LevelOf(game.currentPlayer);
    if (!seat.settings.seatRankers[static_cast<std::size_t>(game.currentPlayer)] &&
        (level == Level::Easy || level == Level::Random))
        Ranked();
}

void KeyTyped(platform::KeyEvent typed) {
    if (seat.settings.typed) seat.settings.typed(typed.ch);
    if (!seat.offered) return;
    const Answer answer = *seat.offered;
    seat.offered.reset();
    // A name counts as tried once its Enter is typed.
    if (answer.keys.size() == 1 || typed.ch == '\r') seat.tried[answer.context].insert(answer.keys);
}

}  // namespace

void Install(const Settings& settings) {
    alsoPlays = {};
    seat = Seat{};
    seat.settings = settings;
    seat.random.seed(settings.seed ^ 0x5EA75EA75EA7ull);
    platform::SetKeySupplier({NextKey, KeyTyped, Follow});
}

void SetSeed(std::uint64_t seed) {
    const Settings settings = seat.settings;
    seat = Seat{};
    seat.settings = settings;
    seat.settings.seed = seed;
    seat.random.seed(seed ^ 0x5EA75EA75EA7ull);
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
    return {NextKey, KeyTyped, {}};
}

}  // namespace computer
