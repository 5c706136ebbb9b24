#include "server/htmlText.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "text/utf8.h"

namespace orvena::server {
namespace {

struct Entity {
  std::string_view name;
  std::uint32_t cp;
};
constexpr Entity kEntities[] = {
    {"amp", '&'},     {"lt", '<'},       {"gt", '>'},        {"quot", '"'},     {"apos", '\''},
    {"nbsp", 0xA0},   {"ndash", 0x2013}, {"mdash", 0x2014},  {"lsquo", 0x2018}, {"rsquo", 0x2019},
    {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"hellip", 0x2026}, {"copy", 0xA9},    {"reg", 0xAE},
    {"trade", 0x2122}, {"deg", 0xB0},    {"micro", 0xB5},    {"middot", 0xB7},  {"times", 0xD7},
    {"eacute", 0xE9}, {"euro", 0x20AC},  {"bull", 0x2022},   {"plusmn", 0xB1},  {"alpha", 0x3B1},
    {"beta", 0x3B2},  {"gamma", 0x3B3},  {"mu", 0x3BC},      {"le", 0x2264},    {"ge", 0x2265}};

// Decodes the reference that starts at s[i] == '&'; returns its length, or 0 when none.
size_t decodeReference(std::string_view s, size_t i, std::string& out) {
  size_t semi = s.find(';', i + 1);
  if (semi == std::string_view::npos || semi - i > 12) return 0;
  std::string_view body = s.substr(i + 1, semi - i - 1);
  if (body.size() >= 2 && body[0] == '#') {
    bool hex = body[1] == 'x' || body[1] == 'X';
    std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    std::uint32_t cp = 0;
    for (char c : digits) {
      int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
              : hex && std::isxdigit(static_cast<unsigned char>(c))
                  ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                  : -1;
      if (v < 0) return 0;
      cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
      if (cp > 0x10FFFF) return 0;
    }
    text::utf8::append(out, cp);
    return semi - i + 1;
  }
  for (const auto& e : kEntities) {
    if (body == e.name) {
      text::utf8::append(out, e.cp);
      return semi - i + 1;
    }
  }
  return 0;
}

bool startsWithIgnoringCase(std::string_view s, size_t pos, std::string_view prefix) {
  if (pos + prefix.size() > s.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(s[pos + k])) != prefix[k]) return false;
  return true;
}

size_t findIgnoringCase(std::string_view s, size_t from, std::string_view needle) {
  for (size_t p = from; p + needle.size() <= s.size(); ++p)
    if (startsWithIgnoringCase(s, p, needle)) return p;
  return std::string_view::npos;
}

// How a tag separates the text on either side of it.
enum class Gap { none, blank, line, paragraph };

std::string tagName(std::string_view tag) {
  if (!tag.empty() && tag[0] == '/') tag.remove_prefix(1);
  std::string name;
  for (size_t n = 0; n < tag.size() && std::isalnum(static_cast<unsigned char>(tag[n])); ++n)
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(tag[n])));
  return name;
}

// Inline elements join the words on either side ("<b>Mono</b>clonal" reads "Monoclonal");
// every other tag separates them.
Gap gapOf(std::string_view tag) {
  const std::string name = tagName(tag);
  static constexpr std::string_view inlineTags[] = {"a",    "b",    "i",   "em",   "strong",
                                                    "span", "u",    "sup", "sub",  "small",
                                                    "abbr", "code", "font", "mark", "s"};
  static constexpr std::string_view lineTags[] = {"br", "li", "tr", "dt", "dd"};
  static constexpr std::string_view paragraphTags[] = {
      "p",  "div", "h1", "h2",    "h3",      "h4",      "h5",     "h6",     "blockquote", "pre",
      "ul", "ol",  "dl", "table", "section", "article", "header", "footer", "figure",     "hr"};
  for (auto t : inlineTags)
    if (name == t) return Gap::none;
  for (auto t : lineTags)
    if (name == t) return Gap::line;
  for (auto t : paragraphTags)
    if (name == t) return Gap::paragraph;
  return Gap::blank;
}

}  // namespace

namespace {

// Builds the text with white space collapsed as it goes.
class Collapser {
 public:
  Collapser(size_t reserve, bool keepBreaks) : keepBreaks_(keepBreaks) { out_.reserve(reserve); }
  void blank() { gap(Gap::blank); }
  // A gap before the next word, the widest asked for since the last one; none at the start.
  void gap(Gap g) {
    if (out_.empty()) return;
    if (!keepBreaks_ && g != Gap::none) g = Gap::blank;
    if (g > pending_) pending_ = g;
  }
  // A run of bytes without markup; its white space (the no-break space included) collapses.
  void text(std::string_view run) {
    size_t i = 0;
    while (i < run.size()) {
      size_t start = i;
      while (i < run.size() && !isBlankAt(run, i)) ++i;
      if (i > start) {
        out_ += pending_ == Gap::paragraph ? "\n\n" : pending_ == Gap::line ? "\n" : pending_ == Gap::blank ? " " : "";
        pending_ = Gap::none;
        out_.append(run.data() + start, i - start);
      }
      while (i < run.size() && isBlankAt(run, i)) {
        i += blankLength(run, i);
        blank();
      }
    }
  }
  std::string take() { return std::move(out_); }

 private:
  static bool isBlankAt(std::string_view r, size_t i) { return blankLength(r, i) > 0; }
  static size_t blankLength(std::string_view r, size_t i) {
    unsigned char c = static_cast<unsigned char>(r[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (c == 0xC2 && i + 1 < r.size() && static_cast<unsigned char>(r[i + 1]) == 0xA0) return 2;
    return 0;
  }
  std::string out_;
  bool keepBreaks_;
  Gap pending_ = Gap::none;
};

std::string textFromHtml(std::string_view s, bool keepBreaks) {
  Collapser out(s.size(), keepBreaks);
  std::string decoded;
  size_t i = 0;
  size_t runStart = 0;
  auto flush = [&](size_t end) {
    if (end > runStart) out.text(s.substr(runStart, end - runStart));
  };
  while (i < s.size()) {
    char c = s[i];
    if (c == '<' && i + 1 < s.size()) {
      char n = s[i + 1];
      if (s.substr(i, 4) == "<!--") {
        flush(i);
        size_t end = s.find("-->", i + 4);
        i = end == std::string_view::npos ? s.size() : end + 3;
        runStart = i;
        out.blank();
        continue;
      }
      if (std::isalpha(static_cast<unsigned char>(n)) || n == '/' || n == '!' || n == '?') {
        flush(i);
        size_t end = s.find('>', i + 1);
        if (end == std::string_view::npos) return out.take();  // an unfinished tag ends the text
        for (std::string_view skipped : {std::string_view("script"), std::string_view("style")}) {
          if (startsWithIgnoringCase(s, i + 1, skipped)) {
            size_t close = findIgnoringCase(s, end, std::string("</").append(skipped));
            end = close == std::string_view::npos ? s.size() - 1 : s.find('>', close);
            if (end == std::string_view::npos) end = s.size() - 1;
          }
        }
        out.gap(gapOf(s.substr(i + 1, end - i - 1)));
        i = end + 1;
        runStart = i;
        continue;
      }
    }
    if (c == '&') {
      decoded.clear();
      size_t n = decodeReference(s, i, decoded);
      if (n > 0) {
        flush(i);
        out.text(decoded);
        i += n;
        runStart = i;
        continue;
      }
    }
    ++i;
  }
  flush(s.size());
  return out.take();
}

}  // namespace

std::string plainTextFromHtml(std::string_view html) { return textFromHtml(html, false); }
std::string readableTextFromHtml(std::string_view html) { return textFromHtml(html, true); }

}  // namespace orvena::server
