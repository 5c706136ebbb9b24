#pragma once
// The storage behind the service. The service only reads (StoryStore); ingest only writes
// (StoryWriter). The SQLite index and the PostgreSQL store implement both.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/searchRequest.h"
#include "server/story.h"

namespace orvena::server {

// A store that cannot be opened, read or written.
struct IndexError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SearchHit {
  Story story;             // without its content
  double relevance = 0.0;  // 0 to 1; 0 when the request has no keyword
};

// Look-ups of a store's cache since it was opened.
struct CacheStatistics {
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
};

class StoryStore {
 public:
  virtual ~StoryStore() = default;
  // All of these may be called from several threads at once.
  //
  // Stories that hold every word of at least one of the request's keywords and pass its
  // filters; stories that match more keywords first, then by relevance (title above
  // description above content). With no keyword: the most recent stories.
  virtual std::vector<SearchHit> search(const SearchRequest& request) const = 0;
  // Of the stories (by id), those that hold every word of the keyword, matched as search
  // matches; none when the keyword has no word.
  virtual std::vector<std::int64_t> holding(std::string_view keyword, const std::vector<std::int64_t>& ids) const = 0;
  virtual std::optional<Story> storyBySlug(std::string_view slug) const = 0;
  virtual std::optional<std::string> linkByShortCode(std::string_view code) const = 0;
  virtual std::size_t storyCount() const = 0;
  // Zero for a store without a cache.
  virtual CacheStatistics cacheStatistics() const { return {}; }
};

// A story on its way into the index.
struct StoryInput {
  std::string sourceGuid;  // required
  std::string slug;        // empty: made from the title and the guid
  std::string link;        // required
  std::string title;
  std::string description;
  std::string content;
  Category category = Category::News;
  MediaType mediaType = MediaType::Web;
  std::optional<std::int64_t> published;  // none: kept when updating, else the ingest time
};

enum class UpsertOutcome { Added, Updated, Unchanged, Conflict };

struct UpsertResult {
  UpsertOutcome outcome;
  std::string slug;    // of the story added, updated or left unchanged
  std::string reason;  // for a conflict
};

class StoryWriter {
 public:
  virtual ~StoryWriter() = default;
  // The story with the same source guid, or else the same link, is updated in place;
  // otherwise a story is added. Conflict when the guid and the link name two different
  // stories.
  virtual UpsertResult upsert(const StoryInput& story) = 0;
  // Makes what was written so far durable; the writer stays usable.
  virtual void commit() = 0;
  // Commits and compacts the full-text index for faster queries.
  virtual void finish() = 0;
};

}  // namespace orvena::server
