/*
 * Encoding asks a caller-supplied predicate about each byte and writes the refused ones as three
 * characters; decoding reverses that in a single pass and leaves malformed escapes alone.
 */
#include "text/percent.h"

namespace text::percent {

void appendEscaped(std::string& out, unsigned char c, HexCase hex) {
  const char* digits = hex == HexCase::upper ? "0123456789ABCDEF" : "0123456789abcdef";
  out += '%';
  out += digits[c >> 4];
  out += digits[c & 15];
}

std::string encode(std::string_view text, bool (*keep)(unsigned char), HexCase hex) {
  std::string out;
  // The worst case is every byte escaped, at three characters each, so the string never has to
  // grow.
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (keep(c)) out += char(c);
    else appendEscaped(out, c, hex);
  }
  return out;
}

bool wordCharacter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool unreserved(unsigned char c) { return wordCharacter(c) || c == '-' || c == '.' || c == '~'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode(std::string_view s, bool plusIsBlank) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The bounds test comes first so that a "%" near the end reads nothing past the view. Output
    // is not scanned again: "%2541" gives "%41".
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else if (s[i] == '+' && plusIsBlank) {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace text::percent
