#include "server/stores.h"

#include "server/postgresStore.h"

namespace orvena::server {

bool isPostgresLocation(std::string_view location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::string printableLocation(std::string_view location) {
  if (!isPostgresLocation(location)) return std::string(location);
  std::string out(location);
  // postgresql://user:password@host/...: the user stays, the password goes.
  std::size_t start = out.find("://") + 3;
  std::size_t end = out.find_first_of("/?", start);
  std::size_t at = out.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at != std::string::npos && at >= start) {
    std::size_t colon = out.find(':', start);
    if (colon != std::string::npos && colon < at) out.erase(colon, at - colon);
  }
  // ...?password=...: the value goes.
  for (std::size_t p = out.find("password=", start); p != std::string::npos; p = out.find("password=", p + 1)) {
    if (out[p - 1] != '?' && out[p - 1] != '&') continue;
    std::size_t valueStart = p + 9;
    std::size_t valueEnd = out.find('&', valueStart);
    out.replace(valueStart, (valueEnd == std::string::npos ? out.size() : valueEnd) - valueStart, "***");
  }
  return out;
}

std::unique_ptr<StoryStore> openStoryStore(const std::string& location, const SqliteStoreOptions& options) {
  if (isPostgresLocation(location)) return openPostgresStore(location, options.cacheBytes);
  return openSqliteStore(location, options);
}

std::unique_ptr<StoryWriter> openStoryWriter(const std::string& location, std::int64_t now) {
  if (isPostgresLocation(location)) return openPostgresWriter(location, now);
  return openSqliteWriter(location, now);
}

}  // namespace orvena::server
