#include "server/indexCheck.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The first problem PRAGMA integrity_check finds, or "" when the file is sound.
std::string firstProblem(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &stmt, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
  std::string out;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    out = text ? text : "";
  } else {
    out = sqlite3_errmsg(db);
  }
  sqlite3_finalize(stmt);
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out == "ok" ? "" : out;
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
  const std::string journal = path + "-journal";
  if (nonEmptyFile(journal) || nonEmptyFile(path + "-wal")) {
    const std::string interrupted =
        "the index at " + path + " was left by an interrupted ingest: run ingest again";
    Db db = open(path, SQLITE_OPEN_READWRITE, error);
    // Taking the write lock rolls a hot journal back first; a running ingest holds the lock.
    if (!db || sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      if (db) error = sqlite3_errmsg(db.get());
      out.message = interrupted + " (" + error + "; or an ingest is still writing it)";
      return out;
    }
    // A journal still there was not hot: its ingest was killed before it wrote to the index
    // itself, which is then as its last commit left it.
    const bool undidNothing = nonEmptyFile(journal);
    if (const std::string problem = firstProblem(db.get()); !problem.empty()) {
      out.message = interrupted + " (the index is damaged: " + problem + ")";
      return out;
    }
    // Nobody writes while we hold the lock, so the stale journal can go.
    if (undidNothing && ::unlink(journal.c_str()) != 0) {
      out.message = interrupted + " (cannot remove " + journal + ")";
      return out;
    }
    sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    db.reset();
    out.message = undidNothing ? "an interrupted ingest had not yet written to " + path + ": serving its last commit"
                               : "rolled back what an interrupted ingest left half-written in " + path;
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
