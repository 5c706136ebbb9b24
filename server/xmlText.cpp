#include "server/xmlText.h"

#include <cstdint>

namespace orvena::server {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at s[i] and its code point; 0 when invalid.
size_t utf8Sequence(std::string_view s, size_t i, std::uint32_t& cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

bool allowedInXml(std::uint32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  return !(cp == 0xFFFE || cp == 0xFFFF);
}

}  // namespace

void appendXmlText(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 16);
  size_t i = 0;
  size_t run = 0;  // start of the bytes that are copied as they are
  auto flush = [&] { out.append(text.data() + run, i - run); };
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      std::uint32_t cp;
      size_t n = utf8Sequence(text, i, cp);
      if (n != 0 && allowedInXml(cp)) {
        i += n;
        continue;
      }
      flush();
      if (n == 0) out += kReplacement;
      i += n == 0 ? 1 : n;
      run = i;
      continue;
    }
    const char* entity = nullptr;
    switch (c) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '%': entity = "%25"; break;
      case '\r': entity = "&#13;"; break;  // a raw CR would be folded by the parser
      default:
        if (c >= 0x20 || c == '\t' || c == '\n') {
          ++i;
          continue;
        }
        entity = "";  // forbidden in XML 1.0: dropped
    }
    flush();
    out += entity;
    ++i;
    run = i;
  }
  flush();
}

std::string validUtf8(std::string_view text) {
  // Most text is valid: find the first fault before copying byte by byte.
  size_t i = 0;
  std::uint32_t cp;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = utf8Sequence(text, i, cp);
    if (n == 0) break;
    i += n;
  }
  std::string out(text.substr(0, i));
  while (i < text.size()) {
    size_t n = utf8Sequence(text, i, cp);
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(text.data() + i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace orvena::server
