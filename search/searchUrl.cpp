/*
 * Builds the address of a search request as text, without sending anything. buildSearchUrl puts
 * the host in front of buildSearchPath, which adds the parameters in a fixed order and leaves each
 * list to a helper. Those helpers escape their own words and separators, so their results are
 * appended as they are, while keywords and dates are escaped on the spot.
 */
#include "search/searchUrl.h"

#include <algorithm>
#include <cctype>

#include "platform/net.h"

namespace search {

namespace {
std::string lower(std::string s) {
  // Taking the byte as unsigned char matters: tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII text.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Walks the numbers 1 to count and keeps the names for which holds is true. Both are plain
// function pointers, so a lambda passed here cannot capture; that is why the Insight comes as an
// argument.
std::string joined(int count, const std::string& (*name)(int), bool (*holds)(const insight::Insight&, int),
                   const insight::Insight& in) {
  std::string out;
  for (int v = 1; v <= count; ++v) {
    if (!holds(in, v)) continue;
    if (!out.empty()) out += platform::net::escape(",");
    out += platform::net::escape(lower(name(v)));
  }
  return out;
}
}  // namespace

std::string formatDateTo(const platform::DateTime& t) {
  return std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) + "T" +
         std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second);
}

std::string categoriesParam(const insight::Insight& in) {
  return joined(insight::kNumCategories, insight::categoryString,
                [](const insight::Insight& i, int v) { return i.checkCategoriesFilter(v) != 0; }, in);
}

std::string mediaTypesParam(const insight::Insight& in) {
  return joined(insight::kNumMedia, insight::mediaString,
                [](const insight::Insight& i, int v) { return i.checkMediaFilter(v) != 0; }, in);
}

std::string mutedParam(const insight::Insight& in) {
  std::string out;
  for (std::string w : in.mutedWords) {
    // Done before the blank test, so a word made only of commas turns into blanks and is skipped.
    std::replace(w.begin(), w.end(), ',', ' ');
    if (w.find_first_not_of(' ') == std::string::npos) continue;
    if (!out.empty()) out += platform::net::escape(",");
    out += platform::net::escape(w);
  }
  return out;
}

std::string buildSearchPath(const insight::Insight& in, const std::string& dateFrom, const platform::DateTime& now) {
  using platform::net::escape;
  // The server always ranks twenty; the Insight's own count only limits what the map shows.
  std::string p = std::string(kSearchPath) + "?number_of_results=20&ordering=mostrelevant";
  static const char* keys[] = {"qa", "qb", "qc"};
  // Keywords fill the keys in order: two give qa and qb, and a fourth or later one is not sent.
  for (std::size_t i = 0; i < in.keywords.size() && i < 3; ++i) p += std::string("&") + keys[i] + "=" + escape(in.keywords[i]);
  p += "&categories=" + categoriesParam(in);
  p += "&mediatypes=" + mediaTypesParam(in);
  p += "&date_from=" + escape(dateFrom);
  p += "&date_to=" + escape(formatDateTo(now));
  // Only with muted words: a server that does not know the key ignores it, and without it the
  // request is the one it always was.
  if (const std::string muted = mutedParam(in); !muted.empty()) p += "&muted=" + muted;
  return p;
}

std::string buildSearchUrl(const std::string& site, const insight::Insight& in, const std::string& dateFrom,
                           const platform::DateTime& now) {
  // The path begins with a slash, so site must not end with one.
  return "http://" + site + buildSearchPath(in, dateFrom, now);
}

}  // namespace search
