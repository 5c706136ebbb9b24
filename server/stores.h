#pragma once
// Where a store lives: an SQLite file, or a PostgreSQL database named by a libpq URI.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "server/sqliteIndex.h"

namespace orvena::server {

// True for postgresql:// and postgres:// URIs.
bool isPostgresLocation(std::string_view location);

// The location as it may be shown and logged: a URI's password left out.
std::string printableLocation(std::string_view location);

// Opens the store at the location for serving, with the cache of postings the options ask
// for. Throws IndexError.
std::unique_ptr<StoryStore> openStoryStore(const std::string& location, const SqliteStoreOptions& options = {});

// Opens the store at the location for ingest. Throws IndexError.
std::unique_ptr<StoryWriter> openStoryWriter(const std::string& location, std::int64_t now);

}  // namespace orvena::server
