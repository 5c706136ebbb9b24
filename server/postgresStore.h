#pragma once
// The PostgreSQL store, for when one machine is not enough: ingest writes to the primary, and
// any number of services read it or its streaming replicas. Searches rank from the same
// block-bounded postings as the SQLite index, kept in tables, so both stores give the same
// answers; the database's own text search (a weighted tsvector per story, a GIN index,
// ts_rank) answers over the time buckets an unfinished ingest changed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "server/storyStore.h"

namespace orvena::server {

// Opens the store at a libpq connection URI (postgresql://...) for serving; its sessions are
// read-only. `cacheBytes` bounds the cache of postings read; 0 turns it off. Without the cache,
// a search reads all the chunks of its window with the heads when they hold at most
// `windowPostings` postings, and otherwise those the ranking asks for. Throws IndexError.
std::unique_ptr<StoryStore> openPostgresStore(const std::string& uri, std::size_t cacheBytes = std::size_t{256} << 20,
                                              std::int64_t windowPostings = std::int64_t{64} << 10);

// Opens the store for ingest, making its tables when the database has none; `now` dates the
// stories that come without a date. Writers take turns; services keep serving meanwhile.
// Throws IndexError.
std::unique_ptr<StoryWriter> openPostgresWriter(const std::string& uri, std::int64_t now);

}  // namespace orvena::server
