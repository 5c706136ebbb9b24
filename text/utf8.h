#pragma once
// UTF-8 in std::string: reading and writing characters, cutting between them, and text from
// outside (files, the network, the edition) made safe to draw and to store.
#include <cstddef>
#include <string>
#include <string_view>

namespace text::utf8 {

// Length of the well-formed character at pos and its code point; 0 when the bytes there are
// not one (a stray or missing continuation byte, an overlong form, a surrogate, past U+10FFFF).
std::size_t decode(std::string_view text, std::size_t pos, char32_t& codePoint);
// Appends the character; a code point that is none (0, a surrogate, past U+10FFFF) as U+FFFD.
void append(std::string& out, char32_t codePoint);
// A byte that continues a character rather than starting one.
inline bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The text with every byte that does not belong to a well-formed character replaced by U+FFFD.
std::string valid(std::string_view text);
bool isValid(std::string_view text);
// The largest position <= pos that does not fall inside a character (pos itself past the end).
std::size_t boundaryAtOrBefore(std::string_view text, std::size_t pos);
// The text cut to at most maxBytes without splitting a character.
std::string clip(std::string_view text, std::size_t maxBytes);
// Line feeds, tabs and the other control characters become blanks: a text for one line.
std::string oneLine(std::string_view text);

}  // namespace text::utf8
