#pragma once
// UTF-8 text from outside (files, the network, the edition) made safe to draw and to store.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::utf8 {

// The text with every byte that does not belong to a well-formed character replaced by U+FFFD.
std::string valid(std::string_view text);
bool isValid(std::string_view text);
// The largest position <= pos that does not fall inside a character (pos itself past the end).
std::size_t boundaryAtOrBefore(std::string_view text, std::size_t pos);
// The text cut to at most maxBytes without splitting a character.
std::string clip(std::string_view text, std::size_t maxBytes);
// Line feeds, tabs and the other control characters become blanks: a text for one line.
std::string oneLine(std::string_view text);

}  // namespace platform::utf8
