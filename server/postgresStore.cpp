#include "server/postgresStore.h"

#include <libpq-fe.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <set>
#include <vector>

#include "server/connectionPool.h"
#include "server/htmlText.h"
#include "server/matchExpression.h"
#include "server/storyAddress.h"
#include "server/stores.h"
#include "server/xmlText.h"

namespace orvena::server {
namespace {

constexpr int kSchemaVersion = 1;

// Words are stemmed like the English configuration does, accents removed first, and no word
// is a stop word: "the" or "who" can be a keyword, as in the SQLite index.
constexpr const char* kSchema = R"sql(
CREATE EXTENSION IF NOT EXISTS unaccent;
CREATE TEXT SEARCH DICTIONARY orvena_stem (TEMPLATE = snowball, LANGUAGE = english);
CREATE TEXT SEARCH CONFIGURATION orvena (COPY = simple);
ALTER TEXT SEARCH CONFIGURATION orvena
  ALTER MAPPING FOR asciiword, asciihword, hword_asciipart, word, hword, hword_part WITH unaccent, orvena_stem;
CREATE TABLE stories (
  id bigserial PRIMARY KEY,
  slug text NOT NULL UNIQUE,
  short text NOT NULL UNIQUE,
  source_guid text NOT NULL UNIQUE,
  link text NOT NULL,
  title text NOT NULL,
  description text NOT NULL,
  content text NOT NULL,
  category smallint NOT NULL CHECK (category BETWEEN 1 AND 5),
  mediatype smallint NOT NULL CHECK (mediatype BETWEEN 1 AND 5),
  published bigint NOT NULL
);
CREATE INDEX stories_by_link ON stories (link, id);
-- The searchable part of each story, partitioned by time: title A, description B, the
-- content's plain text C.
CREATE TABLE story_search (
  id bigint NOT NULL,
  published bigint NOT NULL,
  category smallint NOT NULL,
  mediatype smallint NOT NULL,
  search tsvector NOT NULL
) PARTITION BY RANGE (published);
CREATE INDEX story_search_text ON story_search USING gin (search);
CREATE INDEX story_search_time ON story_search (published, id);
CREATE INDEX story_search_id ON story_search (id);
CREATE TABLE orvena_schema (version integer NOT NULL);
INSERT INTO orvena_schema VALUES (1);
)sql";

// Partitions of story_search: 2^22 s, about 49 days each.
constexpr int kPartitionShift = 22;

struct ConnCloser {
  void operator()(PGconn* c) const { PQfinish(c); }
};
using ConnHandle = std::unique_ptr<PGconn, ConnCloser>;
struct ResultCloser {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

std::string firstLine(const char* message) {
  std::string s = message ? message : "";
  std::size_t nl = s.find('\n');
  return nl == std::string::npos ? s : s.substr(0, nl);
}

ConnHandle connect(const std::string& uri) {
  ConnHandle c(PQconnectdb(uri.c_str()));
  if (!c) throw IndexError("out of memory");
  if (PQstatus(c.get()) != CONNECTION_OK)
    throw IndexError("cannot connect to " + printableLocation(uri) + ": " + firstLine(PQerrorMessage(c.get())));
  // Notices (an empty text-search query, for one) are not the service's log.
  PQsetNoticeProcessor(c.get(), [](void*, const char*) {}, nullptr);
  return c;
}

// A command or query with text parameters. Throws IndexError.
Result run(PGconn* c, const std::string& sql, const std::vector<std::string>& params = {}) {
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  Result r(PQexecParams(c, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
  auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
    throw IndexError(firstLine(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(c)));
  return r;
}

void runScript(PGconn* c, const char* sql) {
  Result r(PQexec(c, sql));
  auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
    throw IndexError(firstLine(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(c)));
}

std::string text(const PGresult* r, int row, int col) {
  return std::string(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col)));
}
std::int64_t integer(const PGresult* r, int row, int col) { return std::stoll(PQgetvalue(r, row, col)); }
double real(const PGresult* r, int row, int col) { return std::stod(PQgetvalue(r, row, col)); }

bool hasSchema(PGconn* c) {
  Result r = run(c, "SELECT to_regclass('orvena_schema') IS NOT NULL");
  return text(r.get(), 0, 0) == "t";
}

void checkSchema(PGconn* c, const std::string& uri) {
  bool ok = false;
  if (hasSchema(c)) {
    Result r = run(c, "SELECT max(version) FROM orvena_schema");
    ok = !PQgetisnull(r.get(), 0, 0) && integer(r.get(), 0, 0) == kSchemaVersion;
  }
  if (!ok) throw IndexError(printableLocation(uri) + " holds no orvena-search store of this version; run ingest into it");
}

constexpr const char* kStoryColumns =
    "s.id, s.slug, s.short, s.source_guid, s.link, s.title, s.description, s.category, s.mediatype, s.published";

// Reads the columns of kStoryColumns from `col` on, and the content after them when asked.
Story readStory(const PGresult* r, int row, bool withContent, int col = 0) {
  Story st;
  st.id = integer(r, row, col);
  st.slug = text(r, row, col + 1);
  st.shortCode = text(r, row, col + 2);
  st.sourceGuid = text(r, row, col + 3);
  st.link = text(r, row, col + 4);
  st.title = text(r, row, col + 5);
  st.description = text(r, row, col + 6);
  st.category = static_cast<Category>(integer(r, row, col + 7));
  st.mediaType = static_cast<MediaType>(integer(r, row, col + 8));
  st.published = integer(r, row, col + 9);
  if (withContent) st.content = text(r, row, col + 10);
  return st;
}

// "{1,3}": the enumeration values whose bits are set.
std::string valueArray(std::uint8_t bits) {
  std::string out = "{";
  for (int v = 1; v <= 5; ++v)
    if (bits & (1u << v)) out += (out.size() > 1 ? "," : "") + std::to_string(v);
  return out + "}";
}

// One statement per number of keywords and ordering: $1..$K the keywords' words, then the
// window's ends, the category and media values, the count. Each keyword is one
// plainto_tsquery, which ANDs its words and reads no operators.
std::string searchSql(int keywords, Ordering ordering) {
  std::string queries, matched, score, any;
  for (int i = 1; i <= keywords; ++i) {
    std::string n = std::to_string(i), sep = i > 1 ? " + " : "";
    queries += (i > 1 ? ", " : "") + ("plainto_tsquery('orvena', $" + n + ") AS q" + n);
    matched += sep + "(ss.search @@ q.q" + n + ")::int";
    // Title 1, description 0.4, content 0.1: the ratios of the SQLite index's weights.
    score += sep + "CASE WHEN ss.search @@ q.q" + n + " THEN ts_rank('{0, 0.1, 0.4, 1}', ss.search, q.q" + n +
             ")::float8 ELSE 0 END";
    any += (i > 1 ? " || " : "") + ("q.q" + n);
  }
  auto param = [&](int offset) { return "$" + std::to_string(keywords + offset); };
  std::string order = ordering == Ordering::MostRecent ? "published DESC, id DESC"
                                                       : "matched DESC, score DESC, published DESC, id DESC";
  std::string outer = ordering == Ordering::MostRecent ? "r.published DESC, r.id DESC"
                                                       : "r.matched DESC, r.score DESC, r.published DESC, r.id DESC";
  // The queries are made once (a materialised CTE), not once a row.
  return "WITH q AS MATERIALIZED (SELECT " + queries + ") SELECT " + kStoryColumns +
         ", r.matched, r.score, r.best FROM (" +
         "SELECT id, published, matched, score, max(score) OVER () AS best FROM (" +
         "SELECT ss.id, ss.published, " + matched + " AS matched, " + score + " AS score FROM q, story_search ss " +
         "WHERE ss.search @@ (" + any + ") AND ss.published BETWEEN " + param(1) + "::bigint AND " + param(2) +
         "::bigint AND ss.category = ANY(" + param(3) + "::smallint[]) AND ss.mediatype = ANY(" + param(4) +
         "::smallint[])) m ORDER BY " + order + " LIMIT " + param(5) + "::bigint) r " +
         "JOIN stories s ON s.id = r.id ORDER BY " + outer;
}

std::string recentSql() {
  return std::string("SELECT ") + kStoryColumns +
         " FROM (SELECT id, published FROM story_search WHERE published BETWEEN $1::bigint AND $2::bigint "
         "AND category = ANY($3::smallint[]) AND mediatype = ANY($4::smallint[]) "
         "ORDER BY published DESC, id DESC LIMIT $5::bigint) r JOIN stories s ON s.id = r.id "
         "ORDER BY r.published DESC, r.id DESC";
}

class PostgresStore final : public StoryStore {
 public:
  explicit PostgresStore(std::string uri) : uri_(std::move(uri)) {
    auto conn = openConnection();
    checkSchema(conn->db.get(), uri_);
    pool_.give(std::move(conn));
  }

  std::vector<SearchHit> search(const SearchRequest& r) const override {
    std::vector<std::string> params;
    for (const auto& k : r.keywords) {
      std::vector<std::string> words = keywordWords(k);
      if (words.empty()) continue;
      std::string joined;
      for (const auto& w : words) joined += (joined.empty() ? "" : " ") + w;
      params.push_back(joined);
    }
    if (r.count <= 0 || !(r.categories & kAllKinds) || !(r.mediaTypes & kAllKinds)) return {};
    int keywords = static_cast<int>(params.size());
    params.push_back(std::to_string(r.from.value_or(INT64_MIN)));
    params.push_back(std::to_string(r.to.value_or(INT64_MAX)));
    params.push_back(valueArray(r.categories));
    params.push_back(valueArray(r.mediaTypes));
    params.push_back(std::to_string(r.count));

    Lease conn(*this);
    std::vector<SearchHit> hits;
    if (keywords == 0) {
      Result res = conn.query("recent", recentSql(), params);
      for (int i = 0; i < PQntuples(res.get()); ++i) hits.push_back(SearchHit{readStory(res.get(), i, false), 0.0});
      return hits;
    }
    std::string name = std::string(r.ordering == Ordering::MostRecent ? "recent" : "relevant") + std::to_string(keywords);
    Result res = conn.query(name, searchSql(keywords, r.ordering), params);
    for (int i = 0; i < PQntuples(res.get()); ++i) {
      // Each matched keyword is worth 1/K; the rank relative to the best match fills the
      // share of the last one.
      int matched = static_cast<int>(integer(res.get(), i, 10));
      double score = real(res.get(), i, 11), best = real(res.get(), i, 12);
      double share = best > 0.0 ? std::max(0.0, score) / best : 1.0;
      double relevance = std::clamp((matched - 1 + share) / keywords, 0.0, 1.0);
      hits.push_back(SearchHit{readStory(res.get(), i, false), relevance});
    }
    return hits;
  }

  std::optional<Story> storyBySlug(std::string_view slug) const override {
    Lease conn(*this);
    Result r = conn.query("slug", std::string("SELECT ") + kStoryColumns + ", s.content FROM stories s WHERE s.slug = $1",
                          {validText(slug)});
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return readStory(r.get(), 0, true);
  }

  std::optional<std::string> linkByShortCode(std::string_view code) const override {
    Lease conn(*this);
    Result r = conn.query("short", "SELECT link FROM stories WHERE short = $1", {validText(code)});
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return text(r.get(), 0, 0);
  }

  std::size_t storyCount() const override {
    Lease conn(*this);
    Result r = conn.query("count", "SELECT count(*) FROM stories", {});
    return static_cast<std::size_t>(integer(r.get(), 0, 0));
  }

 private:
  struct Connection {
    ConnHandle db;
    std::set<std::string> prepared;
  };

  // Texts from a request may hold anything; the database takes valid UTF-8 without NUL.
  static std::string validText(std::string_view s) {
    std::string out = validUtf8(s);
    out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
    return out;
  }

  std::unique_ptr<Connection> openConnection() const {
    auto c = std::make_unique<Connection>();
    c->db = connect(uri_);
    runScript(c->db.get(), "SET default_transaction_read_only = on");
    return c;
  }

  // A connection for the length of one call; made as concurrency needs them, and made anew
  // when the server dropped it (a replica restarted, say).
  class Lease {
   public:
    explicit Lease(const PostgresStore& store)
        : store_(store), conn_(store.pool_.take([&] { return store.openConnection(); })) {}
    ~Lease() {
      if (conn_ && PQstatus(conn_->db.get()) == CONNECTION_OK) store_.pool_.give(std::move(conn_));
    }

    Result query(const std::string& name, const std::string& sql, const std::vector<std::string>& params) {
      for (int attempt = 0;; ++attempt) {
        try {
          return prepared(name, sql, params);
        } catch (const IndexError&) {
          if (attempt > 0 || PQstatus(conn_->db.get()) == CONNECTION_OK) throw;
          conn_ = store_.openConnection();
        }
      }
    }

   private:
    Result prepared(const std::string& name, const std::string& sql, const std::vector<std::string>& params) {
      PGconn* c = conn_->db.get();
      if (!conn_->prepared.count(name)) {
        Result p(PQprepare(c, name.c_str(), sql.c_str(), static_cast<int>(params.size()), nullptr));
        if (!p || PQresultStatus(p.get()) != PGRES_COMMAND_OK)
          throw IndexError(firstLine(p ? PQresultErrorMessage(p.get()) : PQerrorMessage(c)));
        conn_->prepared.insert(name);
      }
      std::vector<const char*> values;
      for (const auto& v : params) values.push_back(v.c_str());
      Result r(PQexecPrepared(c, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
      if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        throw IndexError(firstLine(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(c)));
      return r;
    }

    const PostgresStore& store_;
    std::unique_ptr<Connection> conn_;
  };

  std::string uri_;
  mutable ConnectionPool<Connection> pool_;
};

// --- writing ---

class PostgresWriter final : public StoryWriter {
 public:
  PostgresWriter(const std::string& uri, std::int64_t now) : uri_(uri), now_(now), db_(connect(uri)) {
    PGconn* c = db_.get();
    runScript(c, "BEGIN");
    if (!hasSchema(c)) runScript(c, kSchema);
    checkSchema(c, uri_);
    lock();
  }

  ~PostgresWriter() override {
    if (PQtransactionStatus(db_.get()) != PQTRANS_IDLE) {
      Result r(PQexec(db_.get(), "ROLLBACK"));
    }
  }

  UpsertResult upsert(const StoryInput& raw) override {
    StoryInput in = clean(raw);
    std::optional<Story> byGuid = find("s.source_guid = $1", in.sourceGuid);
    std::optional<Story> byLink = find("s.link = $1 ORDER BY s.id LIMIT 1", in.link);
    if (byGuid && byLink && byGuid->id != byLink->id)
      return {UpsertOutcome::Conflict, "",
              "its guid and its link belong to two different stories (" + byGuid->slug + ", " + byLink->slug + ")"};
    std::optional<Story> old = byGuid ? byGuid : byLink;

    if (!old) {
      Story st;
      st.slug = uniqueSlug(slugBase(in.slug, in.title, in.sourceGuid),
                           [&](const std::string& v) { return taken("slug", v); });
      st.shortCode = uniqueShortCode(st.slug, [&](const std::string& v) { return taken("short", v); });
      fill(st, in, now_);
      Result r = run(db_.get(),
                     "INSERT INTO stories (slug, short, source_guid, link, title, description, content, category, "
                     "mediatype, published) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING id",
                     {st.slug, st.shortCode, st.sourceGuid, st.link, st.title, st.description, st.content,
                      std::to_string(static_cast<int>(st.category)), std::to_string(static_cast<int>(st.mediaType)),
                      std::to_string(st.published)});
      st.id = integer(r.get(), 0, 0);
      index(st);
      return {UpsertOutcome::Added, st.slug, ""};
    }

    Story st = *old;
    fill(st, in, old->published);
    bool searchChanged = st.title != old->title || st.description != old->description || st.content != old->content ||
                         st.category != old->category || st.mediaType != old->mediaType ||
                         st.published != old->published;
    bool changed = searchChanged || st.sourceGuid != old->sourceGuid || st.link != old->link;
    if (!changed) return {UpsertOutcome::Unchanged, st.slug, ""};
    run(db_.get(),
        "UPDATE stories SET source_guid = $2, link = $3, title = $4, description = $5, content = $6, category = $7, "
        "mediatype = $8, published = $9 WHERE id = $1",
        {std::to_string(st.id), st.sourceGuid, st.link, st.title, st.description, st.content,
         std::to_string(static_cast<int>(st.category)), std::to_string(static_cast<int>(st.mediaType)),
         std::to_string(st.published)});
    if (searchChanged) {
      run(db_.get(), "DELETE FROM story_search WHERE id = $1 AND published = $2",
          {std::to_string(old->id), std::to_string(old->published)});
      index(st);
    }
    return {UpsertOutcome::Updated, st.slug, ""};
  }

  void commit() override {
    runScript(db_.get(), "COMMIT");
    begin();
  }

  void finish() override {
    runScript(db_.get(), "COMMIT");
    // Fresh statistics, so the planner sees the new rows.
    runScript(db_.get(), "ANALYZE stories; ANALYZE story_search;");
    begin();
  }

 private:
  // Writers take turns on the whole store; readers are never blocked.
  void begin() {
    runScript(db_.get(), "BEGIN");
    lock();
  }
  void lock() { runScript(db_.get(), "LOCK TABLE orvena_schema IN EXCLUSIVE MODE"); }

  static StoryInput clean(const StoryInput& in) {
    StoryInput out = in;
    for (std::string* f : {&out.sourceGuid, &out.slug, &out.link, &out.title, &out.description, &out.content}) {
      *f = validUtf8(*f);
      // The database's text holds no NUL.
      f->erase(std::remove(f->begin(), f->end(), '\0'), f->end());
    }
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

  std::optional<Story> find(const char* where, const std::string& key) {
    Result r = run(db_.get(), std::string("SELECT ") + kStoryColumns + ", s.content FROM stories s WHERE " + where, {key});
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return readStory(r.get(), 0, true);
  }

  // column is "slug" or "short", never outside input.
  bool taken(const char* column, const std::string& value) {
    Result r = run(db_.get(), std::string("SELECT 1 FROM stories WHERE ") + column + " = $1", {value});
    return PQntuples(r.get()) > 0;
  }

  // The story's row of story_search, in the partition of its time (made when missing; its
  // name and bounds come from numbers only).
  void index(const Story& st) {
    std::int64_t part = st.published >> kPartitionShift;
    if (!partitions_.count(part)) {
      std::string name = "story_search_" + (part < 0 ? "m" + std::to_string(-part) : std::to_string(part));
      // The last partition ends at MAXVALUE: its end would not fit in a bigint.
      std::string to = part == (INT64_MAX >> kPartitionShift) ? "MAXVALUE" : std::to_string((part + 1) << kPartitionShift);
      runScript(db_.get(), ("CREATE TABLE IF NOT EXISTS " + name + " PARTITION OF story_search FOR VALUES FROM (" +
                            std::to_string(part * (std::int64_t{1} << kPartitionShift)) + ") TO (" + to + ")")
                               .c_str());
      partitions_.insert(part);
    }
    run(db_.get(),
        "INSERT INTO story_search (id, published, category, mediatype, search) VALUES ($1, $2, $3, $4, "
        "setweight(to_tsvector('orvena', $5), 'A') || setweight(to_tsvector('orvena', $6), 'B') || "
        "setweight(to_tsvector('orvena', $7), 'C'))",
        {std::to_string(st.id), std::to_string(st.published), std::to_string(static_cast<int>(st.category)),
         std::to_string(static_cast<int>(st.mediaType)), st.title, st.description, plainTextFromHtml(st.content)});
  }

  std::string uri_;
  std::int64_t now_;
  ConnHandle db_;
  std::set<std::int64_t> partitions_;
};

}  // namespace

std::unique_ptr<StoryStore> openPostgresStore(const std::string& uri) { return std::make_unique<PostgresStore>(uri); }

std::unique_ptr<StoryWriter> openPostgresWriter(const std::string& uri, std::int64_t now) {
  return std::make_unique<PostgresWriter>(uri, now);
}

}  // namespace orvena::server
