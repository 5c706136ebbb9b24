#include "stories/linkEncoding.h"

#include "text/percent.h"

namespace linkEncoding {

std::string urlencode(const std::string& link) {
  std::string out;
  out.reserve(link.size());
  for (std::size_t i = 0; i < link.size(); ++i) {
    const auto c = static_cast<unsigned char>(link[i]);
    if (c == 0xC2 && i + 1 < link.size() && static_cast<unsigned char>(link[i + 1]) == 0xAC) {
      ++i;  // the two bytes of "¬"
      continue;
    }
    if (c == '{' || c == '}' || c == '&' || c == '=' || c == '+' || c < 32 || c == 127) {
      text::percent::appendEscaped(out, c, text::percent::HexCase::upper);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace linkEncoding
