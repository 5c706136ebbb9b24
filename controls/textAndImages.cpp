#include "controls/textAndImages.h"

#include <algorithm>

#include "platform/native.h"
#include "platform/stage.h"
#include "shell/run.h"
#include "text/utf8.h"

namespace textAndImages {

namespace {
bool isBreak(char c) { return c == ' ' || c == '-' || c == '\n'; }
// Characters a..b of the text, counting from 1 and inclusive; empty when b < a.
std::string part(const std::string& t, std::size_t a, std::size_t b) {
  if (b < a || a < 1) return "";
  return t.substr(a - 1, b - a + 1);
}
}  // namespace

std::string wrapText(const std::string& t, int width) {
  const std::size_t n = t.size();
  const std::size_t w = std::size_t(std::max(width, 1));
  std::size_t s = 1, b = 1;
  std::string out;
  for (std::size_t i = 1; i <= n; ++i) {
    const char c = t[i - 1];
    if (isBreak(c)) {
      b = i;
      if (c == '\n') {
        out += part(t, s, b - 1) + "\n";
        s = b + 1;
        continue;
      }
    }
    if (i - s + 1 > w) {
      if (s < b) {
        out += part(t, s, b - 1) + "\n";
        s = b + 1;
      } else if (const std::size_t c = text::utf8::boundaryAtOrBefore(t, i - 1) + 1; c > s) {
        // A hard break never splits a character; one wider than the line stays whole.
        out += part(t, s, c - 1) + "\n";
        s = c;
      }
    }
    if (i == n) out += part(t, s, n);
  }
  return out;
}

std::optional<std::vector<std::string>> explode(const std::string& text, const std::string& sep) {
  if (sep.empty()) return std::nullopt;
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t e = text.find(sep, pos);
    if (e == std::string::npos) {
      out.push_back(text.substr(pos));
      return out;
    }
    out.push_back(text.substr(pos, e - pos));
    pos = e + sep.size();
  }
}

platform::GroupPtr createWrappedText(const std::string& text, const std::string& font, double size, RGB colour,
                                     int width, int maxLines, bool centre, bool endBusy,
                                     const platform::GroupPtr& parent) {
  auto group = platform::newGroup(parent);
  const auto lines = explode(wrapText(text, width), "\n").value_or(std::vector<std::string>{""});
  const auto col = platform::Color::rgb255(colour.r, colour.g, colour.b);
  std::vector<platform::TextPtr> made;
  for (std::size_t k = 1; k <= lines.size(); ++k) {
    std::string line = lines[k - 1];
    if (maxLines > 0 && int(k) == maxLines && lines.size() > std::size_t(maxLines)) {
      if (int(line.size()) == width && line.size() >= 3) line = text::utf8::clip(line, line.size() - 3) + " ...";
      else line += " ...";
    }
    auto t = platform::newText(group, line, 0, 0, font, size);
    t->setAnchor(0, 0);
    t->setFillColor(col);
    t->setPosition(0, double(k - 1) * t->height());
    made.push_back(t);
    if (maxLines > 0 && int(k) >= maxLines) break;
  }
  if (centre) {
    double w = 0;
    for (auto& t : made) w = std::max(w, t->width());
    for (auto& t : made) t->setX((w - t->width()) / 2);
  }
  if (endBusy) platform::native::setActivityIndicator(false);
  return group;
}

double FontInfos::widthOf(unsigned char c) const {
  if (c >= 32 && c <= 127) return listCharsWidths[c - 32];
  if (c == '\t') return listCharsWidths[0];
  if ((c & 0xC0) == 0x80) return 0;  // continuation byte: the lead byte carries the width
  return listCharsWidths['M' - 32];  // lead byte of a multi-byte character
}

FontInfos newFontInfos(const std::string& font, double size) {
  FontInfos f;
  f.size = size;
  const auto layer = shell::running() ? shell::screen().backgroundLayer : nullptr;
  for (int c = 32; c <= 127; ++c) {
    auto t = platform::newText(layer, std::string(1, char(c)), 0, 0, font, size);
    f.listCharsWidths[std::size_t(c - 32)] = t->width();
    f.listCharsHeights[std::size_t(c - 32)] = t->height();
    t->removeSelf();
  }
  return f;
}

std::string wrapString(const std::string& t, double maxWidth, const FontInfos& infos, bool keepEnd) {
  double sum = 0;
  if (!keepEnd) {
    for (std::size_t i = 0; i < t.size(); ++i) {
      sum += infos.widthOf(static_cast<unsigned char>(t[i]));
      if (sum >= maxWidth) return text::utf8::clip(t, i);  // the characters before position i
    }
    return t;
  }
  for (std::size_t k = t.size(); k > 0; --k) {
    sum += infos.widthOf(static_cast<unsigned char>(t[k - 1]));
    if (sum >= maxWidth) {
      std::size_t from = k;  // keep characters after position k
      while (from < t.size() && text::utf8::isContinuation(static_cast<unsigned char>(t[from]))) ++from;
      return t.substr(from);
    }
  }
  return t;
}


double getRealDisplayWidth() {
  const auto& m = platform::stage::metrics();
  return (m.contentWidth - 2 * m.originX) / m.contentScaleX;
}
double getRealDisplayHeight() {
  const auto& m = platform::stage::metrics();
  return (m.contentHeight - 2 * m.originY) / m.contentScaleY;
}

void reduceImageWithFill(const platform::ObjectPtr& image) {
  if (!image || image->width() <= 0 || image->height() <= 0) return;
  const auto& m = platform::stage::metrics();
  const double rw = getRealDisplayWidth() / image->width();
  const double rh = getRealDisplayHeight() / image->height();
  if (rw < 1 || rh < 1) {
    const double s = rh < rw ? rw : rh;
    image->setScale(s * m.contentScaleX, s * m.contentScaleY);
  }
}

std::optional<std::string> xmlValue(const platform::XmlNode& node, const std::string& name) {
  for (const auto& c : node.children)
    if (c.name == name) return c.value;
  return std::nullopt;
}

const std::vector<platform::XmlNode>* xmlNodes(const platform::XmlNode& node, const std::string& name) {
  for (const auto& c : node.children)
    if (c.name == name) return &c.children;
  return nullptr;
}

std::optional<platform::DateTime> getDate(const std::string& text) { return platform::DateTime::parseStamp(text); }

}  // namespace textAndImages
