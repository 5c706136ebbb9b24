#include "server/xmlText.h"

#include "text/utf8.h"

namespace orvena::server {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool allowedInXml(char32_t cp) {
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
      char32_t cp;
      size_t n = text::utf8::decode(text, i, cp);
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

std::string validUtf8(std::string_view text) { return text::utf8::valid(text); }

}  // namespace orvena::server
