#pragma once
// The SQLite index: one database file with a stories table and an FTS5 index over title,
// description and the text of the content.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "server/storyStore.h"

namespace orvena::server {

struct SqliteStoreOptions {
  // Memory for parts of postings lists, in bytes; 0 disables the cache. Sound because a served
  // index never changes.
  std::size_t cacheBytes = std::size_t{256} << 20;
  // A read slower than this that went to the disk, while no more than two searches run, has
  // the rest of that step of the search (its heads, chunks or stories) read by several
  // connections at once. Zero reads them so always.
  std::chrono::microseconds slowRead{50};
};

// Settings of the SQLite library for many threads. They take effect only before SQLite's first
// use in the process, so every opening of an index file calls this first.
void configureSqlite();

// Opens an index for serving, read-only. Throws IndexError.
std::unique_ptr<StoryStore> openSqliteStore(const std::string& path,
                                            const SqliteStoreOptions& options = {});

// Opens or creates an index for ingest; `now` dates the stories that come without a date.
// Throws IndexError.
std::unique_ptr<StoryWriter> openSqliteWriter(const std::string& path, std::int64_t now);

}  // namespace orvena::server
