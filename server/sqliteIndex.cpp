#include "server/sqliteIndex.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <future>
#include <iterator>
#include <list>
#include <mutex>
#include <unordered_map>

#include "server/bm25Rank.h"
#include "server/htmlText.h"
#include "server/matchExpression.h"
#include "server/storyAddress.h"
#include "server/storyKey.h"
#include "server/xmlText.h"

namespace orvena::server {

namespace {

constexpr int kSchemaVersion = 2;

constexpr const char* kSchema = R"sql(
-- id: the story's key (storyKey.h), ordered by time.
CREATE TABLE stories(
  id INTEGER PRIMARY KEY,
  slug TEXT NOT NULL UNIQUE,
  short TEXT NOT NULL UNIQUE,
  source_guid TEXT NOT NULL UNIQUE,
  link TEXT NOT NULL,
  title TEXT NOT NULL,
  description TEXT NOT NULL,
  content TEXT NOT NULL,
  category INTEGER NOT NULL CHECK (category BETWEEN 1 AND 5),
  mediatype INTEGER NOT NULL CHECK (mediatype BETWEEN 1 AND 5),
  published INTEGER NOT NULL
);
CREATE INDEX stories_by_link ON stories(link);
-- Contentless: the text lives in stories; the body column indexes the content's plain text.
CREATE VIRTUAL TABLE stories_fts USING fts5(
  title, description, body, content='', tokenize='porter unicode61 remove_diacritics 2');
PRAGMA user_version = 2;
)sql";

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw IndexError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw IndexError(text);
  }
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
      fail(db, std::string("cannot prepare ") + sql);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds in order from parameter 1; resets any earlier use first.
  template <class... Args>
  Statement& bind(const Args&... args) {
    sqlite3_reset(stmt_);
    int i = 0;
    (bindOne(++i, args), ...);
    return *this;
  }
  bool step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "query failed");
  }
  void run() {
    while (step()) {
    }
    sqlite3_reset(stmt_);
  }
  std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
  double real(int col) const { return sqlite3_column_double(stmt_, col); }
  std::string text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }
  void reset() { sqlite3_reset(stmt_); }
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  void bindOne(int i, std::string_view v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void bindOne(int i, const std::string& v) { bindOne(i, std::string_view(v)); }
  void bindOne(int i, const char* v) { bindOne(i, std::string_view(v)); }
  void bindOne(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void bindOne(int i, int v) { sqlite3_bind_int64(stmt_, i, v); }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int userVersion(sqlite3* db) {
  Statement s(db, "PRAGMA user_version");
  return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

bool hasTable(sqlite3* db, const char* name) {
  Statement s(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  s.bind(name);
  return s.step();
}

void checkSchema(sqlite3* db, const std::string& path) {
  if (!hasTable(db, "stories") || userVersion(db) != kSchemaVersion)
    throw IndexError(path + " is not an orvena-search index of this version; build it again");
}

// Columns of a story, without and with its content.
constexpr const char* kStoryColumns =
    "id, slug, short, source_guid, link, title, description, category, mediatype, published";

Story readStory(const Statement& s, bool withContent) {
  Story st;
  st.id = s.integer(0);
  st.slug = s.text(1);
  st.shortCode = s.text(2);
  st.sourceGuid = s.text(3);
  st.link = s.text(4);
  st.title = s.text(5);
  st.description = s.text(6);
  st.category = static_cast<Category>(s.integer(7));
  st.mediaType = static_cast<MediaType>(s.integer(8));
  st.published = s.integer(9);
  if (withContent) st.content = s.text(10);
  return st;
}

std::string selectStory(const char* where, bool withContent) {
  return std::string("SELECT ") + kStoryColumns + (withContent ? ", content" : "") +
         " FROM stories WHERE " + where;
}

// One keyword's matches in a range of keys, by ascending key.
struct Match {
  std::int64_t id;
  double score;  // bm25: lower is better
};
using Matches = std::vector<Match>;
using MatchList = std::shared_ptr<const Matches>;

// Match lists by key (match expression and time bucket), least recently used dropped first.
// Concurrent requests for a list that is not there yet wait for the one query that makes it.
class MatchCache {
 public:
  explicit MatchCache(std::size_t budget) : budget_(budget) {}

  bool enabled() const { return budget_ > 0; }

  template <class Compute>
  MatchList get(const std::string& key, Compute compute) {
    std::promise<MatchList> promise;
    std::shared_future<MatchList> pending;
    {
      std::lock_guard lock(mutex_);
      auto it = index_.find(key);
      if (it != index_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second);
        pending = it->second->list;
        ++hits_;
      } else {
        lru_.push_front(Entry{key, promise.get_future().share(), 0, false});
        index_.emplace(key, lru_.begin());
        ++misses_;
      }
    }
    if (pending.valid()) return pending.get();
    try {
      MatchList list = compute();
      promise.set_value(list);
      settle(key, cost(key, *list));
      return list;
    } catch (...) {
      promise.set_exception(std::current_exception());
      std::lock_guard lock(mutex_);
      if (auto it = index_.find(key); it != index_.end()) erase(it->second);
      throw;
    }
  }

  CacheStatistics statistics() const {
    std::lock_guard lock(mutex_);
    return {hits_, misses_};
  }

 private:
  struct Entry {
    std::string key;
    std::shared_future<MatchList> list;
    std::size_t cost;  // counted once the list is made
    bool settled;
  };
  using Iterator = std::list<Entry>::iterator;

  // Bytes an entry holds, its key and bookkeeping included: a flood of distinct keywords
  // that match nothing fills the budget too.
  static std::size_t cost(const std::string& key, const Matches& m) {
    return m.size() * sizeof(Match) + 2 * key.size() + 256;
  }

  void settle(const std::string& key, std::size_t cost) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end() || it->second->settled) return;
    it->second->cost = cost;
    it->second->settled = true;
    used_ += cost;
    while (used_ > budget_ && !lru_.empty()) erase(std::prev(lru_.end()));
  }

  void erase(Iterator e) {
    used_ -= e->cost;
    index_.erase(e->key);
    lru_.erase(e);
  }

  std::size_t budget_;
  std::size_t used_ = 0;
  std::uint64_t hits_ = 0, misses_ = 0;
  mutable std::mutex mutex_;
  std::list<Entry> lru_;
  std::unordered_map<std::string, Iterator> index_;
};

// SQL terms that keep the keys whose category and media type are in the bit sets bound as
// ?CATS and ?MEDIA (one bit per enumeration value, as in SearchRequest).
std::string kindFilter(const char* column, int cats, int media) {
  auto term = [&](int param, int shift) {
    return "((?" + std::to_string(param) + " >> ((" + column + " >> " + std::to_string(shift) + ") & 7)) & 1)";
  };
  return term(cats, storykey::kCategoryShift) + " AND " + term(media, storykey::kMediaShift);
}

const std::string& windowMatchSql() {
  static const std::string sql = "SELECT rowid, orvena_rank(stories_fts, ?1)"
                                 " FROM stories_fts WHERE stories_fts MATCH ?1 AND rowid BETWEEN ?2 AND ?3 AND " +
                                 kindFilter("rowid", 4, 5);
  return sql;
}

const std::string& recentSql() {
  static const std::string sql = selectStory(("id BETWEEN ?1 AND ?2 AND " + kindFilter("id", 3, 4)).c_str(), false) +
                                 " ORDER BY id DESC LIMIT ?5";
  return sql;
}

bool passesKinds(std::int64_t key, const SearchRequest& r) {
  return ((r.categories >> storykey::categoryValue(key)) & 1) && ((r.mediaTypes >> storykey::mediaValue(key)) & 1);
}

class SqliteStore final : public StoryStore {
 public:
  SqliteStore(std::string path, const SqliteStoreOptions& options)
      : path_(std::move(path)), cache_(options.cacheBytes) {
    if (!fileExists(path_)) throw IndexError("no index at " + path_);
    auto conn = openConnection();
    sqlite3* db = conn->db.get();
    checkSchema(db, path_);
    Statement s(db, "SELECT count(*), min(id), max(id) FROM stories");
    if (s.step()) {
      count_ = static_cast<std::size_t>(s.integer(0));
      minKey_ = s.integer(1);
      maxKey_ = s.integer(2);
    }
    idle_.push_back(std::move(conn));
  }

  std::vector<SearchHit> search(const SearchRequest& request) const override {
    std::vector<std::string> expressions;
    for (const auto& k : request.keywords)
      if (auto e = matchExpression(k)) expressions.push_back(std::move(*e));

    // The window as a range of keys, within the keys there are.
    std::int64_t lo = std::max(minKey_, request.from ? storykey::first(*request.from) : minKey_);
    std::int64_t hi = std::min(maxKey_, request.to ? storykey::last(*request.to) : maxKey_);
    if (count_ == 0 || lo > hi || request.count <= 0 || !(request.categories & kAllKinds) ||
        !(request.mediaTypes & kAllKinds))
      return {};

    Lease conn(*this);
    if (expressions.empty()) return mostRecent(*conn, request, lo, hi);
    std::vector<Candidate> ranked = matching(*conn, request, expressions, lo, hi);
    std::vector<SearchHit> hits;
    hits.reserve(ranked.size());
    for (const auto& c : ranked) {
      conn->byId.bind(c.id);
      if (!conn->byId.step()) continue;
      SearchHit hit{readStory(conn->byId, false), c.relevance};
      conn->byId.reset();
      hits.push_back(std::move(hit));
    }
    return hits;
  }

  std::optional<Story> storyBySlug(std::string_view slug) const override {
    Lease conn(*this);
    conn->bySlug.bind(slug);
    if (!conn->bySlug.step()) return std::nullopt;
    Story s = readStory(conn->bySlug, true);
    conn->bySlug.reset();
    return s;
  }

  std::optional<std::string> linkByShortCode(std::string_view code) const override {
    Lease conn(*this);
    conn->byShort.bind(code);
    if (!conn->byShort.step()) return std::nullopt;
    std::string link = conn->byShort.text(0);
    conn->byShort.reset();
    return link;
  }

  std::size_t storyCount() const override { return count_; }

  CacheStatistics cacheStatistics() const override { return cache_.statistics(); }

 private:
  struct Connection {
    explicit Connection(DbHandle handle)
        : db(std::move(handle)),
          match(db.get(), windowMatchSql().c_str()),
          recent(db.get(), recentSql().c_str()),
          byId(db.get(), selectStory("id = ?", false).c_str()),
          bySlug(db.get(), selectStory("slug = ?", true).c_str()),
          byShort(db.get(), "SELECT link FROM stories WHERE short = ?") {}
    DbHandle db;
    Statement match, recent, byId, bySlug, byShort;
  };

  // A connection for the length of one call; connections are made as concurrency needs them.
  class Lease {
   public:
    explicit Lease(const SqliteStore& store) : store_(store) {
      {
        std::lock_guard lock(store_.poolMutex_);
        if (!store_.idle_.empty()) {
          conn_ = std::move(store_.idle_.back());
          store_.idle_.pop_back();
        }
      }
      if (!conn_) conn_ = store_.openConnection();
    }
    ~Lease() {
      std::lock_guard lock(store_.poolMutex_);
      store_.idle_.push_back(std::move(conn_));
    }
    Connection* operator->() { return conn_.get(); }
    Connection& operator*() { return *conn_; }

   private:
    const SqliteStore& store_;
    std::unique_ptr<Connection> conn_;
  };

  struct Candidate {
    std::int64_t id;
    int matched;
    double score;
    double relevance = 0.0;
  };

  std::unique_ptr<Connection> openConnection() const {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK) fail(raw, "cannot open " + path_);
    sqlite3_busy_timeout(raw, 2000);
    // Each connection holds one read transaction for the life of the store: its queries then
    // take no file lock each (a lock is process-wide and serialises the threads), and the
    // index cannot change under the service, since no writer can commit meanwhile. Pages are
    // read, not mapped, and each connection caches at most 2 MB of them, so the resident
    // memory does not grow with the index.
    exec(raw, "PRAGMA query_only = 1; PRAGMA cache_size = -2048; BEGIN; SELECT count(*) FROM sqlite_master;");
    rank_.install(raw);
    return std::make_unique<Connection>(std::move(db));
  }

  std::vector<SearchHit> mostRecent(Connection& conn, const SearchRequest& r, std::int64_t lo,
                                    std::int64_t hi) const {
    std::vector<SearchHit> hits;
    conn.recent.bind(lo, hi, static_cast<std::int64_t>(r.categories), static_cast<std::int64_t>(r.mediaTypes),
                     static_cast<std::int64_t>(r.count));
    while (conn.recent.step()) hits.push_back(SearchHit{readStory(conn.recent, false), 0.0});
    conn.recent.reset();
    return hits;
  }

  // The matches of an expression between two keys, of the kinds in the two bit sets.
  static void query(Connection& conn, const std::string& expression, std::int64_t lo, std::int64_t hi,
                    std::int64_t cats, std::int64_t media, Matches& out) {
    conn.match.bind(expression, lo, hi, cats, media);
    while (conn.match.step()) out.push_back(Match{conn.match.integer(0), conn.match.real(1)});
    conn.match.reset();
  }

  // An expression's matches inside the window that pass the filters, by ascending key. With
  // the cache, from the lists of the time buckets the window touches.
  Matches windowMatches(Connection& conn, const SearchRequest& r, const std::string& expression, std::int64_t lo,
                        std::int64_t hi) const {
    Matches out;
    if (!cache_.enabled()) {
      query(conn, expression, lo, hi, r.categories, r.mediaTypes, out);
      return out;
    }
    for (std::int64_t b = storykey::bucket(lo); b <= storykey::bucket(hi); ++b) {
      std::string key = expression + '\x1f' + std::to_string(b);
      MatchList list = cache_.get(key, [&] {
        auto l = std::make_shared<Matches>();
        query(conn, expression, storykey::bucketFirst(b), storykey::bucketLast(b), kAllKinds, kAllKinds, *l);
        // The budget counts the matches; spare capacity would be memory it does not see.
        l->shrink_to_fit();
        return MatchList(std::move(l));
      });
      auto from = std::lower_bound(list->begin(), list->end(), lo, [](const Match& m, std::int64_t k) { return m.id < k; });
      for (auto it = from; it != list->end() && it->id <= hi; ++it)
        if (passesKinds(it->id, r)) out.push_back(*it);
    }
    return out;
  }

  // Relevance from 0 to 1: each matched keyword is worth 1/K, and the bm25 score, relative
  // to the best of all matches, fills the share of the last one. It falls in rank order.
  static double relevance(const Candidate& c, double best, std::size_t keywords) {
    double share = best > 0.0 ? std::max(0.0, -c.score) / best : 1.0;
    return std::clamp((c.matched - 1 + share) / static_cast<double>(keywords), 0.0, 1.0);
  }

  std::vector<Candidate> matching(Connection& conn, const SearchRequest& r, const std::vector<std::string>& expressions,
                                  std::int64_t lo, std::int64_t hi) const {
    std::vector<Matches> lists;
    for (const auto& e : expressions) lists.push_back(windowMatches(conn, r, e, lo, hi));
    std::size_t count = static_cast<std::size_t>(std::max(0, r.count));

    // Merge the lists by key: a story's score is the sum of its keywords' bm25 scores, which
    // is what bm25 gives for all the keywords' words together.
    std::vector<Candidate> candidates;
    if (lists.size() == 1) {
      candidates.reserve(lists[0].size());
      for (const Match& m : lists[0]) candidates.push_back(Candidate{m.id, 1, m.score});
    } else {
      std::size_t longest = 0;
      for (const auto& l : lists) longest = std::max(longest, l.size());
      candidates.reserve(longest);
      std::vector<std::size_t> pos(lists.size(), 0);
      for (;;) {
        std::int64_t next = INT64_MAX;
        for (std::size_t k = 0; k < lists.size(); ++k)
          if (pos[k] < lists[k].size()) next = std::min(next, lists[k][pos[k]].id);
        if (next == INT64_MAX) break;
        Candidate c{next, 0, 0.0};
        for (std::size_t k = 0; k < lists.size(); ++k) {
          if (pos[k] < lists[k].size() && lists[k][pos[k]].id == next) {
            c.matched += 1;
            c.score += lists[k][pos[k]].score;
            ++pos[k];
          }
        }
        candidates.push_back(c);
      }
    }

    double best = 0.0;
    for (const auto& c : candidates) best = std::max(best, -c.score);
    for (auto& c : candidates) c.relevance = relevance(c, best, lists.size());

    // Keys grow with time, so the larger key is the newer story.
    auto byRelevance = [](const Candidate& a, const Candidate& b) {
      if (a.matched != b.matched) return a.matched > b.matched;
      if (a.score != b.score) return a.score < b.score;
      return a.id > b.id;
    };
    auto byTime = [](const Candidate& a, const Candidate& b) { return a.id > b.id; };
    std::size_t n = std::min(candidates.size(), count);
    if (r.ordering == Ordering::MostRecent)
      std::partial_sort(candidates.begin(), candidates.begin() + n, candidates.end(), byTime);
    else
      std::partial_sort(candidates.begin(), candidates.begin() + n, candidates.end(), byRelevance);
    candidates.resize(n);
    return candidates;
  }

  std::string path_;
  std::size_t count_ = 0;
  std::int64_t minKey_ = 0, maxKey_ = -1;
  mutable MatchCache cache_;
  mutable Bm25Rank rank_;
  mutable std::mutex poolMutex_;
  mutable std::vector<std::unique_ptr<Connection>> idle_;
};

// --- writing ---

class SqliteWriter final : public StoryWriter {
 public:
  SqliteWriter(const std::string& path, std::int64_t now) : now_(now) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) fail(raw, "cannot open " + path);
    exec(raw, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536;");
    // The writer holds the index alone. A service reading it holds a read transaction for
    // its whole life; waiting for it would only lock out the service's next connections.
    rc = sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_BUSY)
      throw IndexError(path + " is in use, perhaps by a running service; build the index into a new file and move it in place");
    if (rc != SQLITE_OK) fail(raw, "cannot write " + path);
    if (!hasTable(raw, "stories") && userVersion(raw) == 0) exec(raw, kSchema);
    checkSchema(raw, path);
    prepare();
  }

  ~SqliteWriter() override {
    statements_.reset();
    if (db_ && !sqlite3_get_autocommit(db_.get())) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }

  UpsertResult upsert(const StoryInput& raw) override {
    StoryInput in = clean(raw);
    auto& s = *statements_;
    std::optional<Story> byGuid = find(s.byGuid, in.sourceGuid);
    std::optional<Story> byLink = find(s.byLink, in.link);
    if (byGuid && byLink && byGuid->id != byLink->id)
      return {UpsertOutcome::Conflict, "",
              "its guid and its link belong to two different stories (" + byGuid->slug + ", " +
                  byLink->slug + ")"};
    std::optional<Story> old = byGuid ? byGuid : byLink;

    if (!old) {
      Story st;
      st.slug = uniqueSlug(slugBase(in.slug, in.title, in.sourceGuid),
                           [&](const std::string& v) { return taken(s.slugTaken, v); });
      st.shortCode = uniqueShortCode(st.slug, [&](const std::string& v) { return taken(s.shortTaken, v); });
      fill(st, in, now_);
      st.id = freeKey(st);
      s.insertStory.bind(st.id, st.slug, st.shortCode, st.sourceGuid, st.link, st.title, st.description,
                         st.content, static_cast<int>(st.category), static_cast<int>(st.mediaType),
                         st.published);
      s.insertStory.run();
      index(s.ftsInsert, st);
      return {UpsertOutcome::Added, st.slug, ""};
    }

    Story st = *old;
    fill(st, in, old->published);
    bool textChanged = st.title != old->title || st.description != old->description ||
                       st.content != old->content;
    bool keyChanged = st.category != old->category || st.mediaType != old->mediaType ||
                      st.published != old->published;
    bool changed = textChanged || keyChanged || st.sourceGuid != old->sourceGuid || st.link != old->link;
    if (!changed) return {UpsertOutcome::Unchanged, st.slug, ""};
    // The key follows the time and the kinds; slug and short code stay.
    if (keyChanged) st.id = freeKey(st);
    bool reindex = textChanged || keyChanged;
    if (reindex) index(s.ftsDelete, *old);
    s.updateStory.bind(st.id, st.sourceGuid, st.link, st.title, st.description, st.content,
                       static_cast<int>(st.category), static_cast<int>(st.mediaType), st.published,
                       old->id);
    s.updateStory.run();
    if (reindex) index(s.ftsInsert, st);
    return {UpsertOutcome::Updated, st.slug, ""};
  }

  void commit() override {
    exec(db_.get(), "COMMIT");
    begin();
  }

  void finish() override {
    exec(db_.get(), "INSERT INTO stories_fts(stories_fts) VALUES('optimize')");
    exec(db_.get(), "COMMIT");
    begin();
  }

 private:
  struct Statements {
    explicit Statements(sqlite3* db)
        : byGuid(db, selectStory("source_guid = ?", true).c_str()),
          byLink(db, selectStory("link = ? ORDER BY id LIMIT 1", true).c_str()),
          slugTaken(db, "SELECT 1 FROM stories WHERE slug = ?"),
          shortTaken(db, "SELECT 1 FROM stories WHERE short = ?"),
          keyTaken(db, "SELECT 1 FROM stories WHERE id = ?"),
          lastKey(db, "SELECT max(id) FROM stories WHERE id BETWEEN ? AND ?"),
          insertStory(db,
                      "INSERT INTO stories(id, slug, short, source_guid, link, title, description, "
                      "content, category, mediatype, published) VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
          updateStory(db,
                      "UPDATE stories SET id = ?, source_guid = ?, link = ?, title = ?, description = ?, "
                      "content = ?, category = ?, mediatype = ?, published = ? WHERE id = ?"),
          ftsInsert(db, "INSERT INTO stories_fts(rowid, title, description, body) VALUES(?,?,?,?)"),
          // A contentless index forgets a row only when given the text it indexed.
          ftsDelete(db,
                    "INSERT INTO stories_fts(stories_fts, rowid, title, description, body) "
                    "VALUES('delete',?,?,?,?)") {}
    Statement byGuid, byLink, slugTaken, shortTaken, keyTaken, lastKey, insertStory, updateStory, ftsInsert,
        ftsDelete;
  };

  void prepare() { statements_ = std::make_unique<Statements>(db_.get()); }

  void begin() {
    if (sqlite3_exec(db_.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
      fail(db_.get(), "cannot continue writing the index");
  }

  static StoryInput clean(const StoryInput& in) {
    StoryInput out = in;
    for (std::string* f : {&out.sourceGuid, &out.slug, &out.link, &out.title, &out.description, &out.content})
      *f = validUtf8(*f);
    return out;
  }

  static void fill(Story& st, const StoryInput& in, std::int64_t defaultTime) {
    st.sourceGuid = in.sourceGuid;
    st.link = in.link;
    st.title = in.title;
    st.description = in.description;
    st.content = in.content;
    st.category = in.category;
    st.mediaType = in.mediaType;
    st.published = in.published.value_or(defaultTime);
  }

  // A key not in use for the story's second and kinds: after the last one taken, or else
  // the first gap.
  std::int64_t freeKey(const Story& st) {
    std::int64_t first = storykey::make(st.published, st.category, st.mediaType, 0);
    std::int64_t last = first | storykey::kSeqMask;
    auto& s = *statements_;
    s.lastKey.bind(first, last);
    s.lastKey.step();
    bool any = sqlite3_column_type(s.lastKey.handle(), 0) != SQLITE_NULL;
    std::int64_t max = s.lastKey.integer(0);
    s.lastKey.reset();
    if (!any) return first;
    if (max < last) return max + 1;
    for (std::int64_t k = first; k <= last; ++k) {
      s.keyTaken.bind(k);
      bool used = s.keyTaken.step();
      s.keyTaken.reset();
      if (!used) return k;
    }
    throw IndexError("more than " + std::to_string(storykey::kSeqMask + 1) +
                     " stories of the same kinds dated the same second");
  }

  std::optional<Story> find(Statement& s, const std::string& key) {
    s.bind(key);
    if (!s.step()) {
      s.reset();
      return std::nullopt;
    }
    Story st = readStory(s, true);
    s.reset();
    return st;
  }

  bool taken(Statement& s, const std::string& key) {
    s.bind(key);
    bool found = s.step();
    s.reset();
    return found;
  }

  static void index(Statement& s, const Story& st) {
    s.bind(st.id, st.title, st.description, plainTextFromHtml(st.content));
    s.run();
  }

  DbHandle db_;
  std::int64_t now_;
  std::unique_ptr<Statements> statements_;
};

// Allocation statistics take a global mutex on every allocation, which serialises the
// service's threads; nothing reads them. Possible only before the library is first used.
void configureLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

std::unique_ptr<StoryStore> openSqliteStore(const std::string& path, const SqliteStoreOptions& options) {
  configureLibrary();
  return std::make_unique<SqliteStore>(path, options);
}

std::unique_ptr<StoryWriter> openSqliteWriter(const std::string& path, std::int64_t now) {
  configureLibrary();
  return std::make_unique<SqliteWriter>(path, now);
}

}  // namespace orvena::server
