// A string with a fixed maximum length: assigning a longer text keeps its
// first characters, as the game's names, card lines and labels require.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Keeps up to N characters in place beside their length and adds no terminating zero, so read it
// through view() or str(). A PString<4> given "ABCDE" holds "ABCD" and reports size 4.
template <std::size_t N>
class PString {
public:
    PString() = default;
    PString(std::string_view text) { assign(text); }
    PString(const char* text) { assign(text); }
    PString& operator=(std::string_view text) { assign(text); return *this; }
    PString& operator=(const char* text) { assign(text); return *this; }

    // Bytes beyond a shorter new text keep their old values; view() and the comparisons stop at
    // length_ and do not see them.
    void assign(std::string_view text) {
        length_ = std::min(text.size(), N);
        std::copy_n(text.begin(), length_, chars_.begin());
    }
    static constexpr std::size_t capacity() { return N; }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    std::string_view view() const { return {chars_.data(), length_}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    // Neither checks the index nor changes the length: a character written at or past size() stays
    // out of view().
    char& operator[](std::size_t i) { return chars_[i]; }
    char operator[](std::size_t i) const { return chars_[i]; }
    friend bool operator==(const PString& a, const PString& b) { return a.view() == b.view(); }
    friend bool operator==(const PString& a, std::string_view b) { return a.view() == b; }

private:
    std::array<char, N> chars_{};
    std::size_t length_ = 0;
};
