#pragma once
// Stories from feed files: RSS 2.0, Atom and the JSON-lines corpus format.
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/storyStore.h"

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

struct FeedInfo {
  FeedFormat format = FeedFormat::Rss;
  int items = 0;
  std::string error;  // the file as a whole could not be read
};

using ItemSink = std::function<void(FeedItem&&)>;

// Reads a feed and hands its items to `sink` in order. The format is told from the text;
// JSON lines are read one line at a time, so a large corpus is never held whole. JSON-lines
// stories are dated `age_days` days before the local day of `now`, at their hour and minute;
// one that would lie in the future is dated a day earlier.
FeedInfo readFeed(std::istream& in, const FeedDefaults& defaults, std::int64_t now, const ItemSink& sink);

}  // namespace orvena::server
