#include "server/sqliteIndex.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <future>
#include <iterator>
#include <list>
#include <mutex>
#include <unordered_map>

#include <map>
#include <set>

#include "server/bm25Rank.h"
#include "server/connectionPool.h"
#include "server/htmlText.h"
#include "server/listCache.h"
#include "server/matchExpression.h"
#include "server/postings.h"
#include "server/ranking.h"
#include "server/readerThreads.h"
#include "server/splitWords.h"
#include "server/storyAddress.h"
#include "server/storyKey.h"
#include "server/textTokens.h"
#include "server/xmlText.h"

namespace orvena::server {

namespace {

constexpr int kSchemaVersion = 6;

// The longest word the tokenizer splits that gets lists of its own; longer ones are searched
// as phrases of the full-text index.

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
)sql";

// Beside the full-text index, the postings searches rank from (postings.h), per time bucket;
// made again for the buckets that changed when ingest finishes. Added in version 3.
constexpr const char* kPostingsSchema = R"sql(
-- Each token's number, which its lists' ids carry, and the stories holding it in all buckets.
-- From version 4, a word the tokenizer splits is a token too (rebuildStaleBuckets).
CREATE TABLE terms(token TEXT PRIMARY KEY, id INTEGER NOT NULL UNIQUE, stories INTEGER NOT NULL) WITHOUT ROWID;
-- Postings lists by token number, part and bucket (listId): part 0 the head, part C + 1
-- chunk C. Integer ids and parts of a few kB keep each look-up to one leaf page.
CREATE TABLE lists(id INTEGER PRIMARY KEY, stories INTEGER, bytes BLOB NOT NULL);
CREATE TABLE buckets(
  bucket INTEGER PRIMARY KEY,
  stories INTEGER NOT NULL,
  tokens INTEGER NOT NULL,
  layout BLOB NOT NULL);
-- Buckets whose stories changed since their postings were made.
CREATE TABLE stale_buckets(bucket INTEGER PRIMARY KEY);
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

struct Blob {
  std::string_view bytes;
};
Blob blobOf(std::string_view bytes) { return Blob{bytes}; }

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
  std::string blob(int col) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }
  void reset() { sqlite3_reset(stmt_); }
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  void bindOne(int i, Blob v) {
    sqlite3_bind_blob(stmt_, i, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
  }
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

// Version 3 lacks only the split words' lists; its phrases are searched in the full-text index.
// Versions 3 and 4 number their lists by bucket first (listId).
// From version 6 the buckets' layouts keep their stories' keys and lengths, and lists hold
// places in them (postings.h).
constexpr int kOldestServed = 3;
constexpr int kFirstTokenFirst = 5;
constexpr int kFirstWithStories = 6;

void checkSchema(sqlite3* db, const std::string& path) {
  const int version = userVersion(db);
  if (hasTable(db, "stories") && version == 2)
    throw IndexError(path + " is an index of an older version; run an ingest on it to bring it up to date");
  if (!hasTable(db, "stories") || version < kOldestServed || version > kSchemaVersion)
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

using ranking::Match;
using ranking::Matches;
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

// The id of part `part` of a token's list in a bucket: buckets are below 2^20 (keys below
// 2^61), token numbers below 2^24, parts below 2^16. Numbered by token, then part, then bucket,
// a token's heads over the buckets of a window sit side by side, a few to a leaf page, and so
// do its chunks of the same part: a search of evicted pages reads a page for many buckets, not
// one for each. Versions before 5 numbered by bucket first.
constexpr std::int64_t kMaxTermId = (std::int64_t{1} << 24) - 1;
std::int64_t listId(bool tokenFirst, std::int64_t bucket, std::int64_t term, std::int64_t part) {
  return tokenFirst ? term << 36 | part << 20 | bucket : bucket << 40 | term << 16 | part;
}

// Connections that read a search's pages at once when they are not in memory.
constexpr std::size_t kParallelReads = 8;
// Searches at once up to which one reads at once.
constexpr int kQuietSearches = 2;

// The blocks this thread has had read from the disk.
std::int64_t blocksRead() {
  struct rusage usage;
  return ::getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_inblock : 0;
}

// A bucket's blocks.
struct BucketInfo {
  postings::Layout layout;
};

class SqliteStore final : public StoryStore {
 public:
  SqliteStore(std::string path, const SqliteStoreOptions& options)
      : path_(std::move(path)), slowRead_(options.slowRead), cache_(options.cacheBytes) {
    if (!fileExists(path_)) throw IndexError("no index at " + path_);
    auto conn = openConnection();
    sqlite3* db = conn->db.get();
    {
      // An ingest that stopped before it finished left these buckets' postings behind their
      // stories; searches over them go to the full-text index until an ingest finishes.
      Statement stale(db, "SELECT bucket FROM stale_buckets");
      while (stale.step()) stale_.insert(stale.integer(0));
    }
    tokenFirst_ = userVersion(db) >= kFirstTokenFirst;
    const bool withStories = userVersion(db) >= kFirstWithStories;
    Statement s(db, "SELECT count(*), min(id), max(id) FROM stories");
    if (s.step()) {
      count_ = static_cast<std::size_t>(s.integer(0));
      minKey_ = s.integer(1);
      maxKey_ = s.integer(2);
    }
    std::int64_t tokens = 0;
    Statement b(db, "SELECT bucket, tokens, layout FROM buckets");
    while (b.step()) {
      tokens += b.integer(1);
      const std::string layout = b.blob(2);
      buckets_[b.integer(0)].layout =
          withStories ? postings::Layout::decodeWithStories(layout) : postings::Layout::decode(layout);
    }
    averageLength_ = bm25::averageLength(static_cast<std::int64_t>(count_), tokens);
    pool_.give(std::move(conn));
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
    searching_.fetch_add(1);
    struct Done {
      std::atomic<int>& n;
      ~Done() { n.fetch_sub(1); }
    } done{searching_};
    if (expressions.empty()) return mostRecent(*conn, request, lo, hi);
    std::vector<ranking::Candidate> ranked;
    auto q = touchesStale(lo, hi) ? std::nullopt : postingsQuery(*conn, request, lo, hi);
    if (q) {
      q->query.fullText = [&](std::size_t k, std::int64_t from, std::int64_t to, std::uint8_t cats, std::uint8_t media,
                              Matches& out) { fullTextMatches(*conn, q->expressions[k], from, to, cats, media, out); };
      std::vector<std::int64_t> buckets;
      auto lists = bucketLists(*conn, q->termIds, lo, hi, buckets);
      q->query.chunk = [&](std::size_t b, std::size_t t, std::uint32_t c) {
        return part(*conn, listId(tokenFirst_, buckets[b], q->termIds[t], std::int64_t{c} + 1));
      };
      q->query.chunksAhead = [&](const std::vector<ranking::ChunkRef>& refs) {
        std::vector<PostingsList> got(refs.size());
        readTogether(*conn, refs.size(), false, [&](Connection& c, std::size_t i) {
          got[i] = part(c, listId(tokenFirst_, buckets[refs[i].bucket], q->termIds[refs[i].token],
                                  std::int64_t{refs[i].chunk} + 1));
        });
        return got;
      };
      ranked = ranking::top(q->query, lists);
    } else {
      std::vector<Matches> lists;
      for (const auto& e : expressions)
        fullTextMatches(*conn, e, lo, hi, request.categories, request.mediaTypes, lists.emplace_back());
      ranked = ranking::merge(lists, static_cast<std::size_t>(request.count), request.ordering);
    }
    std::vector<SearchHit> hits;
    hits.reserve(ranked.size());
    std::vector<std::optional<Story>> read = readStories(*conn, ranked);
    for (std::size_t i = 0; i < ranked.size(); ++i)
      if (read[i]) hits.push_back(SearchHit{std::move(*read[i]), ranked[i].relevance});
    return hits;
  }

  std::vector<std::int64_t> holding(std::string_view keyword, const std::vector<std::int64_t>& ids) const override {
    std::vector<std::int64_t> out;
    auto e = matchExpression(keyword);
    if (!e || ids.empty()) return out;
    Lease conn(*this);
    for (std::int64_t id : ids) {
      conn->holds.bind(*e, id);
      if (conn->holds.step()) out.push_back(id);
      conn->holds.reset();
    }
    return out;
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
          tokens(db.get()),
          match(db.get(), windowMatchSql().c_str()),
          recent(db.get(), recentSql().c_str()),
          byId(db.get(), selectStory("id = ?", false).c_str()),
          bySlug(db.get(), selectStory("slug = ?", true).c_str()),
          byShort(db.get(), "SELECT link FROM stories WHERE short = ?"),
          list(db.get(), "SELECT bytes FROM lists WHERE id = ?"),
          term(db.get(), "SELECT id, stories FROM terms WHERE token = ?"),
          phrase(db.get(), "SELECT count(*) FROM stories_fts WHERE stories_fts MATCH ?"),
          holds(db.get(), "SELECT rowid FROM stories_fts WHERE stories_fts MATCH ?1 AND rowid = ?2") {}
    DbHandle db;
    TextTokens tokens;
    Statement match, recent, byId, bySlug, byShort, list, term, phrase, holds;
  };

  // A connection for the length of one call; connections are made as concurrency needs them.
  class Lease {
   public:
    explicit Lease(const SqliteStore& store)
        : store_(store), conn_(store.pool_.take([&] { return store.openConnection(); })) {}
    ~Lease() { store_.pool_.give(std::move(conn_)); }
    Connection* operator->() { return conn_.get(); }
    Connection& operator*() { return *conn_; }

   private:
    const SqliteStore& store_;
    std::unique_ptr<Connection> conn_;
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
    // Before the statements, which name its tables.
    checkSchema(raw, path_);
    rank_.install(raw);
    return std::make_unique<Connection>(std::move(db));
  }

  // Runs read(connection, i) for each i below n, in turn on `conn` while they are quick, and
  // returns how many it ran. A read of a page not in memory waits a tenth of a millisecond
  // for the disk, and one connection waits for each in turn: after a read that took that
  // long and went to the disk, the rest run on several connections at once, neighbours
  // together, and the disk serves their pages together. Not when other searches run: they
  // keep the disk and the cores busy already, and a read is slow there for want of a core
  // as often. When not `all`, a quick first read ends it, since the rest may not be needed.
  template <class Read>
  std::size_t readTogether(Connection& conn, std::size_t n, bool all, Read&& read) const {
    const bool always = slowRead_.count() == 0;
    const std::int64_t before = always ? 0 : blocksRead();
    for (std::size_t i = 0; i < n; ++i) {
      const auto start = std::chrono::steady_clock::now();
      read(conn, i);
      const bool slow = always || (std::chrono::steady_clock::now() - start >= slowRead_ &&
                                   searching_.load() <= kQuietSearches && blocksRead() > before);
      if (!slow) {
        if (!all) return 1;
        continue;
      }
      const std::size_t first = i + 1, rest = n - first, groups = std::min(kParallelReads, rest);
      if (groups < 2) {
        for (std::size_t k = first; k < n; ++k) read(conn, k);
        return n;
      }
      auto bound = [&](std::size_t g) { return first + g * rest / groups; };
      readers_.run(groups, [&](std::size_t g, bool onCaller) {
        std::optional<Lease> lease;
        if (!onCaller) lease.emplace(*this);
        Connection& c = onCaller ? conn : **lease;
        for (std::size_t k = bound(g); k < bound(g + 1); ++k) read(c, k);
      });
      return n;
    }
    return n;
  }

  // The ranked stories, in their order; none where one is gone. Read in key order, the
  // stories table's order on disk, where neighbours may share a page.
  std::vector<std::optional<Story>> readStories(Connection& conn, const std::vector<ranking::Candidate>& ranked) const {
    std::vector<std::size_t> byKey(ranked.size());
    for (std::size_t i = 0; i < byKey.size(); ++i) byKey[i] = i;
    std::sort(byKey.begin(), byKey.end(), [&](std::size_t a, std::size_t b) { return ranked[a].id < ranked[b].id; });
    std::vector<std::optional<Story>> out(ranked.size());
    readTogether(conn, byKey.size(), true, [&](Connection& c, std::size_t k) {
      c.byId.bind(ranked[byKey[k]].id);
      if (c.byId.step()) out[byKey[k]] = readStory(c.byId, false);
      c.byId.reset();
    });
    return out;
  }

  // The newest stories of the window and kinds. The scan from the newest reads every story
  // of the window on its way, of any kinds: when few kinds are asked, that is many pages.
  // The buckets' layouts tell how far back the answer likely reaches; that stretch is scanned
  // in parts, newest first, and when the first part came from the disk, all parts at once.
  std::vector<SearchHit> mostRecent(Connection& conn, const SearchRequest& r, std::int64_t lo,
                                    std::int64_t hi) const {
    const auto count = static_cast<std::size_t>(r.count);
    auto scan = [&](Connection& c, std::int64_t from, std::int64_t to, std::size_t limit, std::vector<SearchHit>& out) {
      c.recent.bind(from, to, static_cast<std::int64_t>(r.categories), static_cast<std::int64_t>(r.mediaTypes),
                    static_cast<std::int64_t>(limit));
      while (c.recent.step()) out.push_back(SearchHit{readStory(c.recent, false), 0.0});
      c.recent.reset();
    };
    std::vector<SearchHit> hits;
    const std::int64_t from = reach(r, lo, hi);
    if (from <= lo) {
      scan(conn, lo, hi, count, hits);
      return hits;
    }
    constexpr std::size_t kParts = kParallelReads;
    const std::int64_t step = (hi - from) / static_cast<std::int64_t>(kParts) + 1;
    auto partHi = [&](std::size_t p) { return hi - static_cast<std::int64_t>(p) * step; };
    auto partLo = [&](std::size_t p) { return std::max(from, partHi(p) - step + 1); };
    std::vector<std::vector<SearchHit>> parts(kParts);
    const std::size_t scanned = readTogether(conn, kParts, false, [&](Connection& c, std::size_t p) {
      if (partHi(p) >= from) scan(c, partLo(p), partHi(p), count, parts[p]);
    });
    // Newest part first, each newest first; before the parts read, the rest of the window.
    for (std::size_t p = 0; p < scanned; ++p)
      for (auto& h : parts[p])
        if (hits.size() < count) hits.push_back(std::move(h));
    if (hits.size() < count) scan(conn, lo, partLo(scanned - 1) - 1, count - hits.size(), hits);
    return hits;
  }

  // A key after which the window likely holds half again the stories asked for of the kinds
  // asked, by its buckets' layouts: a block's stories taken as spread evenly over its keys,
  // kBlockStories of them, half that in the last of its kinds in a bucket. `lo` when every
  // kind is asked (the scan then reads no story it does not keep), or when the layouts
  // cannot tell. Only the speed depends on it: the answer is looked for after it first, and
  // before it when not all there.
  std::int64_t reach(const SearchRequest& r, std::int64_t lo, std::int64_t hi) const {
    if ((r.categories & kAllKinds) == kAllKinds && (r.mediaTypes & kAllKinds) == kAllKinds) return lo;
    if (touchesStale(lo, hi)) return lo;
    auto kinds = [](std::int64_t key) { return std::make_pair(storykey::categoryValue(key), storykey::mediaValue(key)); };
    struct Spread {
      std::int64_t first, last;
      double stories;
    };
    std::vector<Spread> blocks;
    auto end = buckets_.upper_bound(storykey::bucket(hi));
    for (auto it = buckets_.lower_bound(storykey::bucket(lo)); it != end; ++it) {
      const auto& all = it->second.layout.blocks();
      for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& b = all[i];
        if (b.last < lo || b.first > hi || !((r.categories >> kinds(b.first).first) & 1) ||
            !((r.mediaTypes >> kinds(b.first).second) & 1))
          continue;
        const bool lastOfKinds = i + 1 == all.size() || kinds(all[i + 1].first) != kinds(b.first);
        blocks.push_back(Spread{b.first, b.last, lastOfKinds ? postings::kBlockStories / 2.0 : postings::kBlockStories});
      }
    }
    const double wanted = 1.5 * r.count;
    auto after = [&](std::int64_t from) {
      double n = 0.0;
      for (const Spread& b : blocks) {
        const std::int64_t a = std::max(from, b.first), z = std::min(hi, b.last);
        if (a <= z) n += b.stories * (static_cast<double>(z - a) + 1.0) / (static_cast<double>(b.last - b.first) + 1.0);
      }
      return n;
    };
    if (after(lo) < wanted) return lo;
    std::int64_t low = lo, high = hi;  // after(low) >= wanted
    while (low < high) {
      const std::int64_t mid = low + (high - low + 1) / 2;
      if (after(mid) >= wanted) low = mid;
      else high = mid - 1;
    }
    return low;
  }

  struct TokenQuery {
    ranking::PostingsQuery query;
    std::vector<std::string> tokens;       // as the query's token indexes number them
    std::vector<std::int64_t> termIds;     // the index's numbers for them; -1 for none
    std::vector<std::string> expressions;  // per keyword
  };

  // The request as a search of the postings; none when a word of it gives no token.
  std::optional<TokenQuery> postingsQuery(Connection& conn, const SearchRequest& r, std::int64_t lo,
                                          std::int64_t hi) const {
    TokenQuery tq;
    std::unordered_map<std::string, std::size_t> numbers;
    std::vector<std::int64_t> storiesWith;  // per token
    std::vector<std::string> got;
    for (const auto& k : r.keywords) {
      std::vector<std::string> words = keywordWords(k);
      if (words.empty()) continue;
      ranking::Keyword keyword;
      for (const auto& w : words) {
        got.clear();
        conn.tokens.tokenize(w, true, [&](std::string_view t) { got.emplace_back(t); });
        if (got.empty()) return std::nullopt;
        if (got.size() > 1) {
          // A split word with lists of its own is searched as one token.
          std::string name = got[0];
          for (std::size_t t = 1; t < got.size(); ++t) name += ' ' + got[t];
          if (numbers.count(name) || termOf(conn, name).first >= 0) got.assign(1, std::move(name));
        }
        ranking::Word word;
        for (const auto& t : got) {
          auto [it, fresh] = numbers.emplace(t, tq.tokens.size());
          if (fresh) {
            const auto [id, stories] = termOf(conn, t);
            tq.tokens.push_back(t);
            tq.termIds.push_back(id);
            storiesWith.push_back(stories);
          }
          word.tokens.push_back(it->second);
        }
        const std::int64_t stories =
            got.size() == 1 ? storiesWith[word.tokens[0]] : storiesWithPhrase(conn, w, got);
        word.idf = bm25::idf(static_cast<std::int64_t>(count_), stories);
        keyword.hasPhrase = keyword.hasPhrase || got.size() > 1;
        keyword.words.push_back(std::move(word));
      }
      tq.query.keywords.push_back(std::move(keyword));
      tq.expressions.push_back(*matchExpression(k));
    }
    tq.query.tokens = tq.tokens.size();
    tq.query.averageLength = averageLength_;
    tq.query.lo = lo;
    tq.query.hi = hi;
    tq.query.categories = r.categories;
    tq.query.mediaTypes = r.mediaTypes;
    tq.query.count = static_cast<std::size_t>(r.count);
    tq.query.ordering = r.ordering;
    return tq;
  }

  bool touchesStale(std::int64_t lo, std::int64_t hi) const {
    auto it = stale_.lower_bound(storykey::bucket(lo));
    return it != stale_.end() && *it <= storykey::bucket(hi);
  }

  // A token's number and the stories holding it; -1 and 0 when no story does.
  std::pair<std::int64_t, std::int64_t> termOf(Connection& conn, const std::string& token) const {
    conn.term.bind(token);
    std::pair<std::int64_t, std::int64_t> t{-1, 0};
    if (conn.term.step()) t = {conn.term.integer(0), conn.term.integer(1)};
    conn.term.reset();
    return t;
  }

  // Counted by the full-text index over the whole corpus, as its rank function counts it;
  // kept by the phrase's tokens (so "Antibody–drug" and "antibody–drug" are counted once),
  // since a served index does not change.
  std::int64_t storiesWithPhrase(Connection& conn, const std::string& word, const std::vector<std::string>& tokens) const {
    std::string name;
    for (const auto& t : tokens) name += (name.empty() ? "" : " ") + t;
    {
      std::lock_guard lock(phraseMutex_);
      if (auto it = phraseStories_.find(name); it != phraseStories_.end()) return it->second;
    }
    // Words hold no double quote, so quoting needs no escape.
    conn.phrase.bind('"' + word + '"');
    std::int64_t stories = conn.phrase.step() ? conn.phrase.integer(0) : 0;
    conn.phrase.reset();
    std::lock_guard lock(phraseMutex_);
    // A flood of distinct phrases must not grow this without bound.
    if (phraseStories_.size() >= 100000) phraseStories_.clear();
    phraseStories_.emplace(name, stories);
    return stories;
  }

  // A part of a postings list, through the cache; null when there is none.
  PostingsList part(Connection& conn, std::int64_t id) const {
    auto read = [&] {
      PostingsList l;
      conn.list.bind(id);
      if (conn.list.step()) l = std::make_shared<const std::string>(conn.list.blob(0));
      conn.list.reset();
      return l;
    };
    return cache_.enabled() ? cache_.get(std::to_string(id), read) : read();
  }

  // The heads of the tokens' postings lists in each bucket the window touches; `buckets`
  // gets the buckets in the same order.
  std::vector<ranking::BucketLists> bucketLists(Connection& conn, const std::vector<std::int64_t>& termIds,
                                                std::int64_t lo, std::int64_t hi,
                                                std::vector<std::int64_t>& buckets) const {
    std::vector<ranking::BucketLists> out;
    auto end = buckets_.upper_bound(storykey::bucket(hi));
    for (auto it = buckets_.lower_bound(storykey::bucket(lo)); it != end; ++it) {
      out.push_back(ranking::BucketLists{&it->second.layout, std::vector<PostingsList>(termIds.size())});
      buckets.push_back(it->first);
    }
    // A token's heads lie together (listId), the tokens' apart.
    readTogether(conn, termIds.size(), true, [&](Connection& c, std::size_t t) {
      if (termIds[t] < 0) return;
      for (std::size_t b = 0; b < buckets.size(); ++b) out[b].heads[t] = part(c, listId(tokenFirst_, buckets[b], termIds[t], 0));
    });
    return out;
  }

  // An expression's matches between two keys, of the kinds in two bit sets, by ascending key,
  // from the full-text index.
  void fullTextMatches(Connection& conn, const std::string& expression, std::int64_t lo, std::int64_t hi,
                       std::uint8_t categories, std::uint8_t mediaTypes, Matches& out) const {
    conn.match.bind(expression, lo, hi, static_cast<std::int64_t>(categories), static_cast<std::int64_t>(mediaTypes));
    while (conn.match.step()) out.push_back(Match{conn.match.integer(0), conn.match.real(1)});
    conn.match.reset();
  }

  std::string path_;
  std::size_t count_ = 0;
  std::int64_t minKey_ = 0, maxKey_ = -1;
  double averageLength_ = 0.0;
  bool tokenFirst_ = true;  // how its lists are numbered (listId)
  std::chrono::microseconds slowRead_;
  mutable std::atomic<int> searching_{0};  // searches running
  std::map<std::int64_t, BucketInfo> buckets_;
  std::set<std::int64_t> stale_;
  mutable ListCache cache_;
  mutable std::mutex phraseMutex_;
  mutable std::unordered_map<std::string, std::int64_t> phraseStories_;
  mutable Bm25Rank rank_;
  mutable ConnectionPool<Connection> pool_;
  // Last: its threads stop before the connections go.
  mutable ReaderThreads readers_{kParallelReads - 1};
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
    const std::string version = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
    if (!hasTable(raw, "stories") && userVersion(raw) == 0) {
      exec(raw, kSchema);
      exec(raw, kPostingsSchema);
      exec(raw, version.c_str());
    } else if (hasTable(raw, "stories") && userVersion(raw) >= 2 && userVersion(raw) < kSchemaVersion) {
      // An index of the version before postings gets them, one of the version before split
      // words had lists gets those, and one whose lists are numbered by bucket first or hold
      // keys and lengths in every posting gets them made again, all from the stories when
      // this ingest finishes. Until
      // then its searches go to the full-text index.
      if (userVersion(raw) == 2) exec(raw, kPostingsSchema);
      else exec(raw, "DELETE FROM lists; DELETE FROM buckets; UPDATE terms SET stories = 0;");
      exec(raw, ("INSERT OR IGNORE INTO stale_buckets SELECT DISTINCT id >> " +
                 std::to_string(storykey::kBucketShift) + " FROM stories").c_str());
      exec(raw, version.c_str());
    }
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
      markStale(st.id);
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
    if (reindex) {
      index(s.ftsInsert, st);
      markStale(old->id);
      markStale(st.id);
    }
    return {UpsertOutcome::Updated, st.slug, ""};
  }

  void commit() override {
    exec(db_.get(), "COMMIT");
    begin();
  }

  void finish() override {
    exec(db_.get(), "INSERT INTO stories_fts(stories_fts) VALUES('optimize')");
    rebuildStaleBuckets();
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
                    "VALUES('delete',?,?,?,?)"),
          markStale(db, "INSERT OR IGNORE INTO stale_buckets(bucket) VALUES(?)"),
          addList(db, "INSERT INTO lists(id, stories, bytes) VALUES(?, ?, ?)"),
          addTerm(db, "INSERT INTO terms(token, id, stories) VALUES(?, ?, ?)") {}
    Statement byGuid, byLink, slugTaken, shortTaken, keyTaken, lastKey, insertStory, updateStory, ftsInsert,
        ftsDelete, markStale, addList, addTerm;
  };

  void markStale(std::int64_t key) {
    std::int64_t b = storykey::bucket(key);
    if (!staleSeen_.insert(b).second) return;
    statements_->markStale.bind(b);
    statements_->markStale.run();
  }

  // Makes the postings of each bucket whose stories changed from its stories' text again,
  // tokenized as the full-text index tokenizes it. A word of the texts that the tokenizer
  // splits (kaplan meier of "Kaplan–Meier") gets lists as a token of its own, named by its
  // tokens joined by spaces, which no token holds; they count its hits as a phrase, wherever
  // its tokens stand next to each other, so that it is searched as any other token.
  void rebuildStaleBuckets() {
    sqlite3* db = db_.get();
    TextTokens tokens(db);
    Statement stale(db, "SELECT bucket FROM stale_buckets ORDER BY bucket");
    Statement hadLists(db, "SELECT 1 FROM buckets WHERE bucket = ?");
    Statement allTerms(db, "SELECT id FROM terms");
    Statement head(db, "SELECT stories, bytes FROM lists WHERE id = ?");
    Statement forget(db, "UPDATE terms SET stories = stories - ?2 WHERE id = ?1");
    Statement dropList(db, "DELETE FROM lists WHERE id = ?");
    Statement dropBucket(db, "DELETE FROM buckets WHERE bucket = ?");
    Statement texts(db, "SELECT id, title, description, content FROM stories WHERE id BETWEEN ? AND ? ORDER BY id");
    Statement termId(db, "SELECT id FROM terms WHERE token = ?");
    Statement count(db, "UPDATE terms SET stories = stories + ?2 WHERE id = ?1");
    std::int64_t lastTermId = 0;
    {
      Statement last(db, "SELECT coalesce(max(id), 0) FROM terms");
      if (last.step()) lastTermId = last.integer(0);
    }
    Statement addBucket(db, "INSERT INTO buckets(bucket, stories, tokens, layout) VALUES(?, ?, ?, ?)");
    // The split words that have lists already; those found without lists gather in it too.
    SplitWords splitWords;
    {
      Statement phrases(db, "SELECT token FROM terms WHERE token GLOB '* *'");
      while (phrases.step()) splitWords.know(phrases.text(0));
    }
    std::map<std::int64_t, postings::Layout> layouts;  // of the buckets made again

    std::vector<std::int64_t> buckets;
    for (stale.bind(); stale.step();) buckets.push_back(stale.integer(0));
    stale.reset();
    std::vector<std::string> column;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<std::int64_t> termIds;
    for (std::int64_t b : buckets) {
      hadLists.bind(b);
      if (hadLists.step()) {
        // A bucket's lists lie apart, one place per token: each token is looked for.
        hadLists.reset();
        if (termIds.empty())
          for (allTerms.bind(); allTerms.step();) termIds.push_back(allTerms.integer(0));
        allTerms.reset();
        for (std::int64_t term : termIds) {
          head.bind(listId(true, b, term, 0));
          if (!head.step()) continue;
          const std::int64_t stories = head.integer(0);
          const auto chunks = static_cast<std::int64_t>((postings::List(head.blob(1)).blocks().size() +
                                                         postings::kChunkBlocks - 1) / postings::kChunkBlocks);
          head.reset();
          forget.bind(term, stories).run();
          for (std::int64_t part = 0; part <= chunks; ++part) dropList.bind(listId(true, b, term, part)).run();
        }
      }
      hadLists.reset();
      dropBucket.bind(b).run();

      std::vector<std::int64_t> keys;
      std::vector<std::uint32_t> lengths;
      std::unordered_map<std::string, std::vector<postings::Posting>> lists;
      std::unordered_map<std::string, std::uint32_t> hits;
      std::int64_t bucketTokens = 0;
      texts.bind(storykey::bucketFirst(b), storykey::bucketLast(b));
      while (texts.step()) {
        std::int64_t key = texts.integer(0);
        keys.push_back(key);
        hits.clear();
        std::uint32_t length = 0;
        const std::string columns[] = {texts.text(1), texts.text(2), plainTextFromHtml(texts.text(3))};
        for (int c = 0; c < 3; ++c) {
          auto weight = static_cast<std::uint32_t>(bm25::kWeights[c]);
          column.clear();
          spans.clear();
          tokens.tokenizeSpans(columns[c], false, [&](std::string_view t, std::size_t start, std::size_t end) {
            column.emplace_back(t);
            spans.emplace_back(start, end);
          });
          length += static_cast<std::uint32_t>(column.size());
          for (const auto& t : column) hits[t] += weight;
          splitWords.count(column, weight, hits);
          splitWords.findFresh(columns[c], column, spans);
        }
        bucketTokens += length;
        lengths.push_back(length);
        for (auto& [token, frequency] : hits) lists[token].push_back(postings::Posting{key, frequency, length});
      }
      texts.reset();
      if (keys.empty()) continue;
      postings::Layout layout = postings::Layout::withStories(keys, lengths);
      for (const auto& [token, list] : lists) {
        auto n = static_cast<std::int64_t>(list.size());
        std::int64_t term = 0;
        termId.bind(token);
        if (termId.step()) {
          term = termId.integer(0);
          termId.reset();
          count.bind(term, n).run();
        } else {
          termId.reset();
          term = newTerm(token, n, lastTermId);
        }
        addLists(b, term, list, layout);
      }
      addBucket.bind(b, static_cast<std::int64_t>(keys.size()), bucketTokens, blobOf(layout.encode()))
          .run();
      layouts.emplace(b, std::move(layout));
    }
    addFreshPhrases(splitWords.fresh(), layouts, lastTermId);
    exec(db, "DELETE FROM terms WHERE stories <= 0; DELETE FROM stale_buckets;");
    staleSeen_.clear();
  }

  // Lists for the split words found without lists yet, in every bucket that holds them, from
  // the full-text index: the buckets made again did not count them, the others never did.
  void addFreshPhrases(const std::map<std::string, std::string>& fresh,
                       const std::map<std::int64_t, postings::Layout>& layouts, std::int64_t& lastTermId) {
    if (fresh.empty()) return;
    sqlite3* db = db_.get();
    installHitCount(db);
    TextTokens tokens(db);
    Statement matches(db, "SELECT rowid, orvena_hits(stories_fts) FROM stories_fts WHERE stories_fts MATCH ? ORDER BY rowid");
    Statement layoutOf(db, "SELECT layout FROM buckets WHERE bucket = ?");
    std::vector<std::string> got;
    for (const auto& [name, word] : fresh) {
      // Searched as a keyword's word is, it must give the same tokens.
      got.clear();
      tokens.tokenize(word, true, [&](std::string_view t) { got.emplace_back(t); });
      std::string asked;
      for (const auto& t : got) asked += (asked.empty() ? "" : " ") + t;
      if (asked != name) continue;
      std::map<std::int64_t, std::vector<postings::Posting>> byBucket;
      std::int64_t stories = 0;
      // Words hold no double quote, so quoting needs no escape.
      for (matches.bind('"' + word + '"'); matches.step(); ++stories) {
        std::int64_t key = matches.integer(0), packed = matches.integer(1);
        byBucket[storykey::bucket(key)].push_back(postings::Posting{
            key, static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed & 0xffffffff)});
      }
      matches.reset();
      if (stories == 0) continue;
      std::int64_t term = newTerm(name, stories, lastTermId);
      for (const auto& [b, list] : byBucket) {
        if (auto it = layouts.find(b); it != layouts.end()) {
          addLists(b, term, list, it->second);
          continue;
        }
        layoutOf.bind(b);
        if (!layoutOf.step()) throw IndexError("a time bucket of the index has no postings; build it again");
        postings::Layout layout = postings::Layout::decodeWithStories(layoutOf.blob(0));
        layoutOf.reset();
        addLists(b, term, list, layout);
      }
    }
  }

  std::int64_t newTerm(const std::string& token, std::int64_t stories, std::int64_t& lastTermId) {
    if (lastTermId >= kMaxTermId) throw IndexError("more distinct words than the index can number");
    statements_->addTerm.bind(token, ++lastTermId, stories).run();
    return lastTermId;
  }

  void addLists(std::int64_t bucket, std::int64_t term, const std::vector<postings::Posting>& list,
                const postings::Layout& layout) {
    postings::Encoded encoded = postings::encode(list, layout);
    if (encoded.chunks.size() >= 0xffff) throw IndexError("a word's postings in one time bucket are too many");
    auto n = static_cast<std::int64_t>(list.size());
    auto& add = statements_->addList;
    add.bind(listId(true, bucket, term, 0), n, blobOf(encoded.head)).run();
    for (std::size_t c = 0; c < encoded.chunks.size(); ++c)
      add.bind(listId(true, bucket, term, static_cast<std::int64_t>(c) + 1), n, blobOf(encoded.chunks[c])).run();
  }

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
  std::set<std::int64_t> staleSeen_;  // buckets marked stale already
};

}  // namespace

void configureSqlite() {
  // Allocation statistics take a global mutex on every allocation, which serialises the
  // service's threads; nothing reads them.
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

std::unique_ptr<StoryStore> openSqliteStore(const std::string& path, const SqliteStoreOptions& options) {
  configureSqlite();
  return std::make_unique<SqliteStore>(path, options);
}

std::unique_ptr<StoryWriter> openSqliteWriter(const std::string& path, std::int64_t now) {
  configureSqlite();
  return std::make_unique<SqliteWriter>(path, now);
}

}  // namespace orvena::server
