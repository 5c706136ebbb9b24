#include "server/indexCheck.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>
#include "server/sqliteIndex.h"

namespace orvena::server {
namespace {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

bool nonEmptyFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

Db open(const std::string& path, int flags, std::string& error) {
  configureSqlite();
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) {
    error = raw ? sqlite3_errmsg(raw) : "out of memory";
    return nullptr;
  }
  sqlite3_busy_timeout(raw, 5000);
  return db;
}

// Reading the schema is what makes SQLite roll a hot journal back.
bool readSchema(sqlite3* db, std::string& error) {
  char* msg = nullptr;
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &msg) == SQLITE_OK) return true;
  error = msg ? msg : sqlite3_errmsg(db);
  sqlite3_free(msg);
  return false;
}

bool hasTable(sqlite3* db, const char* name) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &stmt, nullptr) !=
      SQLITE_OK)
    return false;
  sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
  const bool found = sqlite3_step(stmt) == SQLITE_ROW;
  sqlite3_finalize(stmt);
  return found;
}

}  // namespace

IndexCheck prepareIndexForServing(const std::string& path) {
  IndexCheck out;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    out.message = "no index at " + path;
    return out;
  }
  std::string error;
  if (nonEmptyFile(path + "-journal") || nonEmptyFile(path + "-wal")) {
    const std::string interrupted =
        "the index at " + path + " was left by an interrupted ingest: run ingest again";
    Db db = open(path, SQLITE_OPEN_READWRITE, error);
    if (!db || !readSchema(db.get(), error)) {
      out.message = interrupted + " (" + error + ")";
      return out;
    }
    db.reset();
    // A journal that is still there was not hot: an ingest is writing right now.
    if (nonEmptyFile(path + "-journal")) {
      out.message = interrupted + " (or an ingest is still writing it)";
      return out;
    }
    out.message = "rolled back what an interrupted ingest left half-written in " + path;
  }
  Db db = open(path, SQLITE_OPEN_READONLY, error);
  if (!db || !readSchema(db.get(), error)) {
    out.message = path + " is not an orvena-search index: " + error;
    return out;
  }
  for (const char* table : {"stories", "stories_fts"})
    if (!hasTable(db.get(), table)) {
      out.message = path + " is not an orvena-search index (it has no " + table + " table); build it with demo or ingest";
      return out;
    }
  out.ok = true;
  return out;
}

}  // namespace orvena::server
