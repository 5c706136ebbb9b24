/*
 * Reads one story's XML item into plain fields and answers questions about them.
 * getTileNewsInfoFromXML is the main entry: it sets both type numbers, copies the texts, parses
 * the score and bounds the list of matched keywords. Matching those keywords to an Insight and
 * testing the time stamp are separate steps, because they need data the item does not hold.
 */
#include "search/storyFields.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/textAndImages.h"
#include "text/utf8.h"
#include "text/words.h"

namespace search {

namespace {
// A name's position plus one is the type number returned, so reordering either list changes the
// numbers.
constexpr const char* kCategoryNames[] = {"news", "science", "patient", "resources", "jobs"};
constexpr const char* kMediaNames[] = {"podcasts", "blogs", "youtube", "twitter", "web"};

// The order of names decides, not the order in the text: "science and news" gives 1, as news is
// tried first. It is a case-sensitive substring search, so "newsletter" also counts as news.
template <std::size_t N>
int firstNameIn(const std::string& text, const char* const (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (text.find(names[i]) != std::string::npos) return int(i) + 1;
  return 0;
}

std::string lineFeedsToSpaces(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

// Without a value the field is left untouched, which is how defaults survive.
void read(const platform::XmlNode& item, const char* name, std::string& field, bool keepLineFeeds = false) {
  if (auto v = textAndImages::xmlValue(item, name)) field = keepLineFeeds ? *v : lineFeedsToSpaces(*v);
}
}  // namespace

int getCategoryTypeFromXML(const platform::XmlNode& item) {
  const auto* cats = textAndImages::xmlNodes(item, "dodid:categories");
  if (!cats) return 0;
  for (const auto& c : *cats) {
    if (c.name != "dodid:category") continue;
    const auto d = textAndImages::xmlValue(c, "dodid:description");
    if (!d) continue;
    // An unrecognised description does not end the search; the next category gets its turn.
    if (int v = firstNameIn(*d, kCategoryNames)) return v;
  }
  return 0;
}

int getMediaTypeFromXML(const platform::XmlNode& item) {
  const auto* media = textAndImages::xmlNodes(item, "dodid:mediatype");
  if (!media) return 0;
  for (const auto& d : *media) {
    if (d.name != "dodid:description" || !d.value) continue;
    if (int v = firstNameIn(*d.value, kMediaNames)) return v;
  }
  return 0;
}

// keywordSlots is not filled here; it takes the searched Insight's keywords, through the function
// of that name.
void getTileNewsInfoFromXML(StoryFields& f, const platform::XmlNode& item) {
  f.categoryType = getCategoryTypeFromXML(item);
  f.mediaType = getMediaTypeFromXML(item);
  read(item, "title", f.text);
  read(item, "description", f.description, true);
  read(item, "link", f.link);
  read(item, "dodid:shorturl", f.shorturl);
  read(item, "guid", f.guid);
  read(item, "atom:updated", f.updated);
  // A missing element keeps the old score, but one that is present and unreadable sets it to none.
  if (auto s = textAndImages::xmlValue(item, "dodid:qascore")) f.qaScore = parseScore(*s);
  if (const auto* matched = textAndImages::xmlNodes(item, "why:matched")) {
    // Cleared only when the item has the element, so reading into used fields replaces the list
    // rather than adding to it.
    f.matchedKeywords.clear();
    for (const auto& k : *matched) {
      if (k.name != "why:keyword" || !k.value || k.value->empty()) continue;
      if (f.matchedKeywords.size() == kMaxMatchedKeywords) break;
      f.matchedKeywords.push_back(text::utf8::clip(text::utf8::oneLine(text::utf8::valid(*k.value)), kMaxKeywordBytes));
    }
  }
}

std::vector<std::size_t> keywordSlots(const std::vector<std::string>& matched, const std::vector<std::string>& keywords) {
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < matched.size(); ++i) {
    auto same = std::find(keywords.begin(), keywords.end(), matched[i]);
    if (same == keywords.end())
      same = std::find_if(keywords.begin(), keywords.end(), [&](const std::string& k) {
        return text::words::fold(k) == text::words::fold(matched[i]);
      });
    // With keywords "a" and "b", a matched "B" gets slot 1. An unknown keyword gets its own index,
    // which may lie past the end of keywords, so check a slot before indexing with it.
    slots.push_back(same != keywords.end() ? std::size_t(same - keywords.begin()) : i);
  }
  return slots;
}

std::optional<double> parseScore(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Surrounding blanks are allowed; anything else makes it not a number.
  while (end && (*end == ' ' || *end == '\n' || *end == '\t' || *end == '\r')) ++end;
  // strtod also accepts "inf" and "nan" and overflows "1e999" to infinity; isfinite turns these
  // away. In "0.87x" the end stops at the x, so that is none too.
  if (end == text.c_str() || !end || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool inTimeWindow(const std::string& updated, const std::optional<platform::DateTime>& windowStart,
                  const platform::DateTime& now) {
  const auto d = textAndImages::getDate(updated);
  if (!d || !windowStart) return false;
  // Both ends are inclusive; a stamp later than now is outside.
  return !(*d > now) && !(*d < *windowStart);
}

}  // namespace search
