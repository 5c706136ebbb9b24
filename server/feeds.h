#pragma once
// Stories from feed files: RSS 2.0, Atom and the JSON-lines corpus format.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/story_store.h"

namespace orvena::server {

// What a manifest declares for a whole feed. A declared value applies to every item; what
// is left open comes from each item's own categories (or, in JSON lines, its fields).
struct FeedDefaults {
  std::optional<Category> category;
  std::optional<MediaType> mediaType;
};

enum class FeedFormat { Rss, Atom, JsonLines };

struct FeedItem {
  std::string where;  // "item 3", "entry 3", "line 12": for messages
  std::optional<StoryInput> story;
  std::string skipReason;  // when there is no story
};

struct ParsedFeed {
  FeedFormat format = FeedFormat::Rss;
  std::vector<FeedItem> items;
  std::string error;  // the file as a whole could not be read
};

// Detects the format from the text. JSON-lines stories are dated `age_days` days before the
// local day of `now`, at their hour and minute; one that would lie in the future is dated a
// day earlier.
ParsedFeed parseFeed(std::string_view text, const FeedDefaults& defaults, std::int64_t now);

}  // namespace orvena::server
