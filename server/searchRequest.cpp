/*
 * Turns the text after the "?" of a search address into a SearchRequest, or into a one-line reason
 * why it cannot be read. The text is first cut into a map of decoded keys and values, and each
 * known key is then looked up there, so the order of keys in the address does not matter. A
 * request starts with its defaults, and a key that is absent leaves its default in place. The
 * first value that cannot be read ends the work, so one error is reported even when several values
 * are wrong.
 */
#include "server/searchRequest.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "server/localTime.h"
#include "server/matchExpression.h"
#include "text/percent.h"

namespace orvena::server {
namespace {

// Running while pos <= size() lets the last pair end without a "&"; pos then becomes size() + 1
// and the loop stops. "a=1&&b" gives a as "1" and b as an empty value, the empty pair between them
// being skipped.
std::map<std::string, std::string, std::less<>> splitQuery(std::string_view query) {
  std::map<std::string, std::string, std::less<>> params;
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    if (amp == std::string_view::npos) amp = query.size();
    std::string_view pair = query.substr(pos, amp - pos);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      // Decoding comes after the cutting, so an escaped separator stays in its value: "qa=x%26y"
      // gives "x&y". Only the first "=" divides, so "qa=x=y" gives "x=y".
      std::string key = percentDecode(pair.substr(0, eq));
      std::string value = eq == std::string_view::npos ? "" : percentDecode(pair.substr(eq + 1));
      params.emplace(std::move(key), std::move(value));  // keeps the first
    }
    pos = amp + 1;
  }
  return params;
}

template <class Kind>
std::uint8_t kindSet(std::string_view list, std::optional<Kind> (*fromName)(std::string_view)) {
  std::uint8_t set = 0;
  bool anyName = false;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view name = list.substr(pos, comma - pos);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.remove_prefix(1);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
    if (!name.empty()) {
      anyName = true;
      if (auto kind = fromName(name)) set |= kindBit(*kind);
    }
    pos = comma + 1;
  }
  // An empty set alone could not tell a list of unknown names from a list without names, such as "
  // , "; anyName does.
  return anyName ? set : kAllKinds;
}

bool readCount(std::string_view text, int& count) {
  if (text.empty()) return false;
  long long value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    // Digits stop adding up once the value passes the cap, so it never exceeds 1009 and cannot
    // overflow, yet the loop still checks the rest: "99999x" is refused.
    if (value <= kMaxResultCount) value = value * 10 + (c - '0');
  }
  count = static_cast<int>(value > kMaxResultCount ? kMaxResultCount : value);
  return true;
}

}  // namespace

std::string percentDecode(std::string_view text) { return text::percent::decode(text, true); }

ParsedSearch parseSearchQuery(std::string_view query) {
  auto params = splitQuery(query);
  // The pointer leads into params, which must stay unchanged while it is used. Null means the key
  // is absent, which differs from an empty value: an empty number_of_results is an error, an empty
  // ordering is not.
  auto get = [&](std::string_view key) -> const std::string* {
    auto it = params.find(key);
    return it == params.end() ? nullptr : &it->second;
  };
  auto fail = [](std::string reason) { return ParsedSearch{std::nullopt, std::move(reason)}; };

  SearchRequest r;
  if (const auto* n = get("number_of_results"); n && !readCount(*n, r.count))
    return fail("number_of_results must be a whole number from 0 (at most 100 are sent)");

  if (const auto* o = get("ordering"); o && !o->empty()) {
    std::string low;
    for (char c : *o) low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (low == "mostrelevant") {
      r.ordering = Ordering::MostRelevant;
    } else if (low == "mostrecent") {
      r.ordering = Ordering::MostRecent;
    } else {
      return fail("ordering must be mostrelevant or mostrecent");
    }
  }

  for (std::string_view key : {"qa", "qb", "qc"})
    if (const auto* k = get(key)) r.keywords.push_back(*k);

  if (const auto* m = get("muted")) {
    for (std::size_t pos = 0; pos <= m->size();) {
      // Without a further comma find returns npos, the largest value, so min gives the end of the
      // text. The value is already decoded here, so an escaped comma separates entries too.
      std::size_t comma = std::min(m->find(',', pos), m->size());
      std::string entry = m->substr(pos, comma - pos);
      if (!keywordWords(entry).empty()) r.muted.push_back(std::move(entry));
      pos = comma + 1;
    }
  }

  if (const auto* c = get("categories")) r.categories = kindSet<Category>(*c, &categoryFromName);
  if (const auto* m = get("mediatypes")) r.mediaTypes = kindSet<MediaType>(*m, &mediaTypeFromName);

  for (auto [key, bound] : {std::pair{"date_from", &r.from}, std::pair{"date_to", &r.to}}) {
    const auto* d = get(key);
    // An empty date leaves that side of the range open, as an absent one does.
    if (!d || d->empty()) continue;
    *bound = parseLocalDateTime(*d);
    if (!*bound)
      return fail(std::string(key) + " must read year-month-dayThh:mm:ss, for example 2026-6-23T9:7:5");
  }
  return ParsedSearch{std::move(r), {}};
}

}  // namespace orvena::server
