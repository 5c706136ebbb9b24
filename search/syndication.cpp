/*
 * Groups stories that are the same article carried by different sources. groupStories first
 * reduces each story to a comparison link, a comparison headline and a time in seconds, then
 * compares all pairs and merges the matches in a disjoint-set structure. A last pass in story
 * order turns the sets into groups and gathers their distinct hosts, from which sourcesLabel makes
 * its text. The normalised forms serve for comparison; the stories themselves are not changed.
 */
#include "search/syndication.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <optional>

#include "platform/date.h"
#include "text/utf8.h"

namespace syndication {

namespace {

// ASCII only and independent of the locale, so the bytes of multi-byte UTF-8 characters pass
// unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

// Parameters that say where a reader came from, not what the page is.
bool tracking(std::string_view name) {
  const std::string n = lowered(name);
  if (n.rfind("utm_", 0) == 0) return true;
  for (const char* id : {"fbclid", "gclid", "dclid", "msclkid", "mc_cid", "mc_eid", "igshid"})
    if (n == id) return true;
  return false;
}

// Views into the text given to split, which must outlive them; callers therefore keep the trimmed
// string in a local variable.
struct Parts {
  std::string_view scheme, host, path, query;
};

// scheme://host/path?query#fragment, by its separators only: links come as sources write them.
Parts split(std::string_view link) {
  Parts p;
  // The fragment goes first, since a '?' after the '#' belongs to it and starts no query.
  if (const auto hash = link.find('#'); hash != std::string_view::npos) link = link.substr(0, hash);
  if (const auto q = link.find('?'); q != std::string_view::npos) {
    p.query = link.substr(q + 1);
    link = link.substr(0, q);
  }
  // Searched after the query is cut off, so a "://" inside a parameter value is not taken for the
  // link's own.
  if (const auto s = link.find("://"); s != std::string_view::npos) {
    p.scheme = link.substr(0, s);
    link = link.substr(s + 3);
    const auto slash = link.find('/');
    p.host = link.substr(0, slash);
    p.path = slash == std::string_view::npos ? std::string_view{} : link.substr(slash);
  } else {
    p.path = link;
  }
  return p;
}

std::string bareHost(std::string_view host) {
  std::string h = lowered(host);
  if (h.rfind("www.", 0) == 0) h.erase(0, 4);
  return h;
}

std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}

// Apostrophes join a word ("don't", "dont"); other punctuation parts words.
bool joins(char32_t c) { return c == '\'' || c == U'\u2019' || c == U'\u2018'; }
// Letters beyond ASCII, such as accented ones, are not listed and so stay part of their word.
bool parts(char32_t c) {
  if (c < 0x80) return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  // General punctuation (dashes, quotes, ellipsis), the no-break space, guillemets.
  return (c >= 0x2000 && c <= 0x206F) || c == 0xA0 || c == 0xAB || c == 0xBB || c == 0x3000;
}

std::optional<long long> stamp(const std::string& updated) {
  const auto d = platform::DateTime::parseStamp(updated);
  if (!d) return std::nullopt;
  return d->toEpochSeconds();
}

constexpr long long kDay = 24 * 60 * 60;

// Disjoint sets over story indices. A parent is never greater than its child, so a root is the
// lowest index in its set.
struct Sets {
  std::vector<std::size_t> parent;
  explicit Sets(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  // Each step also points i at its grandparent, which shortens the chain for later calls.
  std::size_t find(std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  // The earlier story stays the root, so each group is named by its first.
  void join(std::size_t a, std::size_t b) {
    a = find(a), b = find(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

}  // namespace

// The path "/a/" with the query "utm_source=x&id=7" becomes "/a?id=7". Path and remaining
// parameters keep their case and order, so links that differ in these stay distinct.
std::string normalisedLink(std::string_view link) {
  const std::string whole = trimmed(link);
  if (whole.empty()) return {};
  const Parts p = split(whole);
  std::string out;
  if (!p.scheme.empty()) out += lowered(p.scheme) + "://" + bareHost(p.host);
  std::string_view path = p.path;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  out += path;
  std::string query;
  std::string_view rest = p.query;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    if (pair.empty() || tracking(pair.substr(0, pair.find('=')))) continue;
    query += (query.empty() ? "?" : "&");
    query += pair;
  }
  return out + query;
}

std::string normalisedHeadline(std::string_view headline) {
  std::string out;
  // A separator is only remembered here and written before the next character, so none is left at
  // the end: "It's here -- Now!" becomes "its here now".
  bool blank = false;
  for (std::size_t i = 0; i < headline.size();) {
    char32_t c = 0;
    const std::size_t n = text::utf8::decode(headline, i, c);
    if (n == 0) {  // not a character: kept as it is, so that two such headlines still compare
      out += headline[i++];
      blank = false;
      continue;
    }
    i += n;
    // Must come before parts(), which would also accept these apostrophes and split the word.
    if (joins(c)) continue;
    if (parts(c)) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    if (c < 0x80) out += lower(char(c));
    else text::utf8::append(out, c);
  }
  return out;
}

std::string sourceName(std::string_view link) {
  const std::string whole = trimmed(link);
  const Parts p = split(whole);
  return p.scheme.empty() ? std::string{} : bareHost(p.host);
}

std::vector<StoryGroup> groupStories(const std::vector<search::StoryFields>& stories) {
  const std::size_t n = stories.size();
  std::vector<std::string> links(n), headlines(n);
  std::vector<std::optional<long long>> times(n);
  for (std::size_t i = 0; i < n; ++i) {
    links[i] = normalisedLink(stories[i].link);
    headlines[i] = normalisedHeadline(stories[i].text);
    times[i] = stamp(stories[i].updated);
  }
  Sets sets(n);
  // One search returns a few dozen stories: every pair is cheap.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      // Empty links are excluded, or all stories without one would fall together.
      const bool sameLink = !links[i].empty() && links[i] == links[j];
      // Without a time stamp no one can say the two came out the same day.
      const bool sameHeadline = !headlines[i].empty() && headlines[i] == headlines[j] && times[i] && times[j] &&
                                std::llabs(*times[i] - *times[j]) <= kDay;
      // Joining is transitive: with one headline, stories at 0, 20 and 40 hours form one group,
      // though the first and last are more than a day apart.
      if (sameLink || sameHeadline) sets.join(i, j);
    }
  std::vector<StoryGroup> groups;
  std::vector<std::size_t> groupOf(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t root = sets.find(i);
    // The root has the lowest index, so its group exists before any other member looks it up. If
    // only 1 and 3 of four stories match, the groups are {0}, {1, 3} and {2}.
    if (root == i) {
      groupOf[i] = groups.size();
      groups.emplace_back();
    }
    auto& g = groups[groupOf[root]];
    g.members.push_back(i);
    const std::string src = sourceName(stories[i].link);
    if (!src.empty() && std::find(g.sources.begin(), g.sources.end(), src) == g.sources.end()) g.sources.push_back(src);
  }
  return groups;
}

std::string sourcesLabel(const StoryGroup& g) {
  // Counts sources, not stories: two stories from one host get no label.
  return g.sources.size() < 2 ? std::string{} : std::to_string(g.sources.size()) + " sources";
}

}  // namespace syndication
