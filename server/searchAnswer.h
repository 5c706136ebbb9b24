#pragma once
// A search as the service answers it: the store's ranking, less the stories that hold a muted
// entry, each story with the keywords it matched.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "server/storyStore.h"

namespace orvena::server {

// Furthest down the ranking the service looks for stories to take the muted ones' places.
inline constexpr int kMaxMutedScan = 2000;

struct SearchAnswer {
  std::vector<SearchHit> hits;
  std::vector<std::vector<std::string>> matched;  // per hit: the request's keywords it holds, as sent
  // With muted entries: the stories holding one that ranked above the last story sent (all
  // those found when fewer than asked are sent, looking no further than kMaxMutedScan).
  std::optional<std::size_t> leftOut;
};

SearchAnswer answerSearch(const StoryStore& store, const SearchRequest& request);

}  // namespace orvena::server
