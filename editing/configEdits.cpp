#include "editing/configEdits.h"

#include <algorithm>

#include "text/utf8.h"
#include "text/words.h"

namespace configEdits {

bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

bool applyName(insight::Insight& in, const std::string& typed) {
  const std::string name = text::utf8::clip(typed, kNameBytes);
  if (name.empty() || name == in.name) return false;
  in.name = name;
  return true;
}

KeywordEffect applyKeyword(insight::Insight& in, int slot, const std::string& typed) {
  const std::string text = text::utf8::clip(typed, kKeywordBytes);
  auto& k = in.keywords;
  const std::size_t i = std::size_t(std::max(slot, 1) - 1);
  const bool inList = i < k.size();
  KeywordEffect e;
  e.saveAndSearch = true;
  if (!blank(text)) {
    if (!inList) k.push_back(text);
    else if (k[i] != text) k[i] = text;
    e.event = "Config: Added KeyWord " + text;
  } else if (k.size() > 1) {
    if (inList) k.erase(k.begin() + std::ptrdiff_t(i));
    e.event = "Config: Removed KeyWord " + kAddKeyword;
  } else {
    // The last keyword never goes: the name takes its place.
    if (inList) k[i] = in.name;
    else k.push_back(in.name);
  }
  return e;
}

std::string mutedWordsText(const insight::Insight& in) {
  std::string out;
  for (const auto& w : in.mutedWords) out += (out.empty() ? "" : ", ") + w;
  return out;
}

bool applyMutedWords(insight::Insight& in, const std::string& typed) {
  std::vector<std::string> words, folded;
  for (std::size_t pos = 0; pos <= typed.size() && words.size() < kMaxMutedWords;) {
    const std::size_t comma = std::min(typed.find(',', pos), typed.size());
    std::string w = typed.substr(pos, comma - pos);
    pos = comma + 1;
    const std::size_t b = w.find_first_not_of(' '), e = w.find_last_not_of(' ');
    if (b == std::string::npos) continue;
    w = text::utf8::clip(w.substr(b, e - b + 1), kKeywordBytes);
    const std::string f = text::words::fold(w);
    if (std::find(folded.begin(), folded.end(), f) != folded.end()) continue;
    folded.push_back(f);
    words.push_back(std::move(w));
  }
  if (words == in.mutedWords) return false;
  in.mutedWords = std::move(words);
  return true;
}

namespace {
template <class Add>
std::vector<std::string> rebuild(std::vector<int>& list, const Boxes& checked, void (insight::Insight::*clear)(),
                                 insight::Insight& in, Add add, const std::string& prefix,
                                 const std::string& (*label)(int)) {
  const std::vector<int> before = list;
  (in.*clear)();
  std::vector<std::string> events;
  for (int v = 1; v <= 5; ++v) {
    const bool was = std::find(before.begin(), before.end(), v) != before.end();
    const bool on = checked[std::size_t(v - 1)];
    if (on) add(v);
    if (on && !was) events.push_back(prefix + "Turned on " + label(v));
    if (!on && was) events.push_back(prefix + "Turned off " + label(v));
  }
  return events;
}

Boxes boxesOf(const std::vector<int>& list) {
  Boxes b{};
  for (int v : list)
    if (v >= 1 && v <= 5) b[std::size_t(v - 1)] = true;
  return b;
}
}  // namespace

std::vector<std::string> applyMediaFilters(insight::Insight& in, const Boxes& checked) {
  return rebuild(in.mediaFilters, checked, &insight::Insight::removeAllMediaFilters, in,
                 [&in](int v) { in.addMediaFilter(v); }, "Config: MediaFilters: ", &insight::mediaString);
}

std::vector<std::string> applyCategoryFilters(insight::Insight& in, const Boxes& checked) {
  return rebuild(in.categoriesFilters, checked, &insight::Insight::removeAllCategoriesFilters, in,
                 [&in](int v) { in.addCategoriesFilter(v); }, "Config: CategoryFilters: ",
                 &insight::categoryString);
}

Boxes enabledBoxes(const Boxes& checked) {
  Boxes e;
  e.fill(true);
  if (std::count(checked.begin(), checked.end(), true) == 1)
    for (std::size_t i = 0; i < 5; ++i) e[i] = !checked[i];
  return e;
}

Boxes mediaBoxes(const insight::Insight& in) { return boxesOf(in.mediaFilters); }
Boxes categoryBoxes(const insight::Insight& in) { return boxesOf(in.categoriesFilters); }

insight::Color nextColor(insight::Color color) {
  return static_cast<insight::Color>((insight::code(color) + 1) % insight::kNumColors);
}

double inputFontSize(double small, double large, bool android, double androidInches, double contentScale) {
  if (android && androidInches > 0) return small * (androidInches / 2);
  return contentScale > 1 ? small : large;
}

Frame fieldFrame(const Frame& b, const FieldInset& in, bool android) {
  if (android) return {b.x, b.y + in.androidBelowTop, b.w, b.h + in.androidTaller};
  return {b.x + in.left, b.y + in.top, b.w - in.narrower, b.h - in.shorter};
}

}  // namespace configEdits
