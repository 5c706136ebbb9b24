#pragma once
// The search request of the app: GET /search/single/entry/?number_of_results=...&...
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/story.h"

namespace orvena::server {

enum class Ordering { MostRelevant, MostRecent };

inline constexpr int kDefaultResultCount = 20;
inline constexpr int kMaxResultCount = 100;
// A set of categories or media types, one bit per enumeration value.
inline constexpr std::uint8_t kAllKinds = 0b111110;

inline std::uint8_t kindBit(Category c) { return static_cast<std::uint8_t>(1u << static_cast<int>(c)); }
inline std::uint8_t kindBit(MediaType m) { return static_cast<std::uint8_t>(1u << static_cast<int>(m)); }

struct SearchRequest {
  int count = kDefaultResultCount;  // 0 to kMaxResultCount
  Ordering ordering = Ordering::MostRelevant;
  std::vector<std::string> keywords;  // qa, qb, qc as sent, decoded; some may be empty
  std::uint8_t categories = kAllKinds;
  std::uint8_t mediaTypes = kAllKinds;
  std::optional<std::int64_t> from;  // inclusive bounds, seconds since the epoch
  std::optional<std::int64_t> to;
  // muted=, its entries separated by commas: stories holding every word of any entry are left
  // out. Entries without a word are dropped.
  std::vector<std::string> muted;
};

struct ParsedSearch {
  std::optional<SearchRequest> request;
  std::string error;  // one line, when there is no request
};

// Decodes every "%" with two hex digits into its byte and "+" into a blank, once.
std::string percentDecode(std::string_view text);

// Reads the query string (the text after "?"). Unknown keys are ignored; when a key comes
// twice the first counts. A count above kMaxResultCount is capped; a count or date that
// cannot be read, or an unknown ordering, is an error. Names in categories and mediatypes
// are read without regard to case; names that are no category or media type select
// nothing, and an empty list restricts nothing.
ParsedSearch parseSearchQuery(std::string_view query);

}  // namespace orvena::server
