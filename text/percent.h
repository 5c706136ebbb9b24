#pragma once
// Percent-encoding of bytes in URLs, signatures and query strings.
#include <string>
#include <string_view>

namespace text::percent {

enum class HexCase { lower, upper };

// "%" and the byte's two hex digits.
void appendEscaped(std::string& out, unsigned char c, HexCase hex);
// Every byte for which keep is false escaped; the others as they are.
std::string encode(std::string_view text, bool (*keep)(unsigned char), HexCase hex);

// What each encoder keeps.
// RFC 3986's unreserved characters: letters, digits, "-", ".", "_", "~".
bool unreserved(unsigned char c);
// Letters, digits and "_".
bool wordCharacter(unsigned char c);

// Each "%" with two hex digits becomes its byte; with plusIsBlank, each "+" a blank; anything
// else, a "%" without two hex digits included, stays as it is.
std::string decode(std::string_view text, bool plusIsBlank = false);
// The value of a hex digit, -1 for any other character.
int hexValue(char c);

}  // namespace text::percent
