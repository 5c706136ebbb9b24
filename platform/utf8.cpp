#include "platform/utf8.h"

namespace platform::utf8 {

namespace {
// Length of the well-formed character starting at i, or 0 when the bytes there are not one.
std::size_t charLength(std::string_view t, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte: no overlongs, no surrogates
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > t.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  return n;
}
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::string valid(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    const std::size_t n = charLength(t, i);
    if (n == 0) {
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
  const std::size_t n = charLength(t, p);
  return n != 0 && p + n > pos ? p : pos;
}

std::string clip(std::string_view t, std::size_t maxBytes) {
  if (t.size() <= maxBytes) return std::string(t);
  return std::string(t.substr(0, boundaryAtOrBefore(t, maxBytes)));
}

std::string oneLine(std::string_view t) {
  std::string out(t);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

}  // namespace platform::utf8
