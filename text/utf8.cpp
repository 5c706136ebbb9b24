/*
 * Strict decoding of one character underlies most of this: a length of 0 marks a fault, and
 * validating, repairing and cutting act on that length alone. Appending goes the other way, from
 * code point to bytes. Positions and limits are byte offsets, not character counts.
 */
#include "text/utf8.h"

namespace text::utf8 {

// i must be less than the size, since the first byte is read unchecked. When the result is 0, cp
// may be untouched or hold a partial value.
std::size_t decode(std::string_view t, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte: no overlongs, no surrogates
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must precede the reads below, which would otherwise run past the end on a truncated character.
  if (i + n > t.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if (!isContinuation(b(i + k))) return 0;
    // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  return n;
}

void append(std::string& out, char32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {
std::size_t charLength(std::string_view t, std::size_t i) {
  char32_t cp;
  return decode(t, i, cp);
}
}  // namespace

std::string valid(std::string_view t) {
  // Most text is valid: find the first fault before copying character by character.
  std::size_t i = 0;
  while (i < t.size()) {
    const std::size_t n = static_cast<unsigned char>(t[i]) < 0x80 ? 1 : charLength(t, i);
    if (n == 0) break;
    i += n;
  }
  std::string out(t.substr(0, i));
  while (i < t.size()) {
    const std::size_t n = charLength(t, i);
    if (n == 0) {
      // One replacement for each faulty byte, so E2 82 cut off at the end gives two; the result
      // can be longer than the input.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(t.substr(i, n));
      i += n;
    }
  }
  return out;
}

bool isValid(std::string_view t) {
  for (std::size_t i = 0; i < t.size();) {
    const std::size_t n = charLength(t, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t boundaryAtOrBefore(std::string_view t, std::size_t pos) {
  if (pos >= t.size()) return pos;
  // A character is at most four bytes: look back no further than three continuation bytes.
  std::size_t p = pos;
  while (p > 0 && pos - p < 3 && isContinuation(static_cast<unsigned char>(t[p]))) --p;
  if (p == pos) return pos;
  // In 61 E2 82 AC with pos 3, p stops at 1; the character there ends at 4, past pos, so the
  // answer is 1. A stray continuation byte belongs to no character and leaves pos as it is.
  const std::size_t n = charLength(t, p);
  return n != 0 && p + n > pos ? p : pos;
}

std::string clip(std::string_view t, std::size_t maxBytes) {
  if (t.size() <= maxBytes) return std::string(t);
  return std::string(t.substr(0, boundaryAtOrBefore(t, maxBytes)));
}

std::string oneLine(std::string_view t) {
  std::string out(t);
  // Going byte by byte cannot damage a longer character, as its bytes are all 0x80 or above.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

}  // namespace text::utf8
