// What the prompt now reading a key takes. The game sets it around its reads
// and never reads it back: it is there for whoever types for a seat that no
// person plays, so that questions asked with the same keys can be told apart.
#pragma once

#include <cstdint>
#include <string_view>

enum class AnswerKind {
    AnyKey,          // a wait for any key: a card, "Press Any Key"
    Draw,            // the wait for the key that draws the card (any key but the function keys)
    Letter,          // one of the letters of `letters`
    OwnToken,        // a number 1..4 of one of the current player's tokens
    OpponentToken,   // a number 1..4 of one of targetPlayer's tokens
    Spaces,          // the split's spaces for the first token, 1..7
    Name,            // an opponent's name, typed as a line
    PersonOnly,      // the quit question and the instructions: a person's keys
    TypedName,       // a name typed at the name entry, up to Enter; Tab seats a computer
};

struct AwaitedAnswer {
    AnswerKind kind = AnswerKind::AnyKey;
    std::string_view letters;   // for Letter, and for a PersonOnly question's answers
    // A token question: bit t (1..4) set for each token number it takes; 0
    // when it does not say.
    std::uint8_t tokens = 0;
};

inline AwaitedAnswer awaitedAnswer;

// Sets the awaited answer for one read and puts the one before it back.
class Awaiting {
public:
    explicit Awaiting(AnswerKind kind, std::string_view letters = {}, std::uint8_t tokens = 0)
        : before_(awaitedAnswer) {
        awaitedAnswer = {kind, letters, tokens};
    }
    ~Awaiting() { awaitedAnswer = before_; }
    Awaiting(const Awaiting&) = delete;
    Awaiting& operator=(const Awaiting&) = delete;

private:
    AwaitedAnswer before_;
};
