#include "server/postgresStore.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/bm25Rank.h"
#include "server/connectionPool.h"
#include "server/htmlText.h"
#include "server/listCache.h"
#include "server/matchExpression.h"
#include "server/postings.h"
#include "server/ranking.h"
#include "server/splitWords.h"
#include "server/storyAddress.h"
#include "server/storyKey.h"
#include "server/stores.h"
#include "server/textTokens.h"
#include "server/xmlText.h"

namespace orvena::server {
namespace {

constexpr int kSchemaVersion = 3;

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

// Version 2: the postings searches rank from, as the SQLite index keeps them (postings.h),
// made with the same tokenizer, so that both stores give the same answers. Each story gets
// the SQLite index's key (storyKey.h). A bucket's lists are written under a new generation
// when its stories changed; services that still read the previous one find it until the next
// rebuild of that bucket. `search_generation` changes with every commit, which tells the
// services to read the buckets again.
constexpr const char* kPostingsSchema = R"sql(
ALTER TABLE stories ADD COLUMN key bigint;
CREATE UNIQUE INDEX stories_by_key ON stories (key);
CREATE TABLE search_terms (token text PRIMARY KEY, id integer NOT NULL UNIQUE, stories bigint NOT NULL);
CREATE TABLE search_buckets (
  bucket bigint PRIMARY KEY,
  generation integer NOT NULL,
  stories integer NOT NULL,
  tokens bigint NOT NULL,
  layout bytea NOT NULL);
-- Part 0 of a list is its head, part C + 1 its chunk C.
CREATE TABLE search_lists (
  bucket bigint NOT NULL,
  generation integer NOT NULL,
  term integer NOT NULL,
  part integer NOT NULL,
  stories integer NOT NULL,
  bytes bytea NOT NULL,
  PRIMARY KEY (bucket, generation, term, part));
-- Buckets whose stories changed since their postings were made: searches over them use the
-- tsvector until the ingest finishes.
CREATE TABLE search_stale (bucket bigint PRIMARY KEY);
CREATE TABLE search_generation (value bigint NOT NULL);
INSERT INTO search_generation VALUES (0);
UPDATE orvena_schema SET version = 2;
)sql";

// Version 3: a word of the texts that the tokenizer splits into two to four tokens ("kaplan
// meier" of "Kaplan–Meier") has lists of its own under its tokens joined by spaces, which no
// token holds, counting its hits as a phrase; a search then reads them as any token's instead
// of the texts of every story holding its tokens. Every bucket is made again for them, and
// the lists are kept in their rows as they are, without compression: a search reads hundreds
// of kB of them, and decompressing cost more than reading.
constexpr const char* kPhraseSchema = R"sql(
ALTER TABLE search_lists ALTER COLUMN bytes SET STORAGE EXTERNAL, SET (toast_tuple_target = 8160);
INSERT INTO search_stale (bucket) SELECT bucket FROM search_buckets ON CONFLICT DO NOTHING;
UPDATE orvena_schema SET version = 3;
)sql";

// The searchable row's text search vector of the parameters holding a story's title,
// description and the content's plain text.
std::string searchVector(int title, int description, int text) {
  auto weighted = [](int p, const char* w) {
    return "setweight(to_tsvector('orvena', $" + std::to_string(p) + "::text), '" + w + "')";
  };
  return weighted(title, "A") + " || " + weighted(description, "B") + " || " + weighted(text, "C");
}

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

// A statement with text parameters, prepared on the session under `name` the first time it
// runs there (`prepared` holds the session's names); its columns come in `format` (0 text,
// 1 binary). Throws IndexError.
Result runPrepared(PGconn* c, std::set<std::string>& prepared, const std::string& name, const std::string& sql,
                   const std::vector<std::string>& params, int format) {
  if (!prepared.count(name)) {
    Result p(PQprepare(c, name.c_str(), sql.c_str(), static_cast<int>(params.size()), nullptr));
    if (!p || PQresultStatus(p.get()) != PGRES_COMMAND_OK)
      throw IndexError(firstLine(p ? PQresultErrorMessage(p.get()) : PQerrorMessage(c)));
    prepared.insert(name);
  }
  std::vector<const char*> values;
  for (const auto& v : params) values.push_back(v.c_str());
  Result r(PQexecPrepared(c, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, format));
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
// Columns come in text form from commands and in binary form (big-endian numbers, raw bytes)
// from the service's prepared queries, which saves the server the printing and us the parsing.
std::uint64_t bigEndian(const PGresult* r, int row, int col) {
  const auto* p = reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, col));
  std::uint64_t v = 0;
  for (int i = 0, n = PQgetlength(r, row, col); i < n; ++i) v = v << 8 | p[i];
  return v;
}
std::int64_t integer(const PGresult* r, int row, int col) {
  if (PQfformat(r, col) == 0) return std::stoll(PQgetvalue(r, row, col));
  std::uint64_t v = bigEndian(r, row, col);
  switch (PQgetlength(r, row, col)) {
    case 2: return static_cast<std::int16_t>(v);
    case 4: return static_cast<std::int32_t>(v);
    case 8: return static_cast<std::int64_t>(v);
    default: throw IndexError("the store sent a number of an unknown width");
  }
}
double real(const PGresult* r, int row, int col) {
  if (PQfformat(r, col) == 0) return std::stod(PQgetvalue(r, row, col));
  if (PQgetlength(r, row, col) != 8) throw IndexError("the store sent a number of an unknown width");
  return std::bit_cast<double>(bigEndian(r, row, col));
}

// A bytea column.
std::string bytes(const PGresult* r, int row, int col) {
  if (PQfformat(r, col) == 1) return text(r, row, col);
  std::size_t n = 0;
  unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, col)), &n);
  if (!raw) throw IndexError("out of memory");
  std::string out(reinterpret_cast<const char*>(raw), n);
  PQfreemem(raw);
  return out;
}

// A bytea value in text form: \x and hex digits.
std::string byteaText(std::string_view b) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\\x";
  out.reserve(2 + 2 * b.size());
  for (unsigned char c : b) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// An array literal of texts, each quoted ("{\"a\",\"b\"}").
template <class Range, class Text>
std::string arrayLiteral(const Range& items, Text text) {
  std::string out = "{";
  for (const auto& item : items) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (char c : std::string(text(item))) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}
template <class Range>
std::string numberArray(const Range& items) {
  return arrayLiteral(items, [](auto v) { return std::to_string(v); });
}

// The full-text index's tokenizer, on a private in-memory SQLite connection.
class Tokenizer {
 public:
  Tokenizer() {
    configureSqlite();
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw IndexError("cannot open the tokenizer");
    tokens_ = std::make_unique<TextTokens>(db_);
  }
  ~Tokenizer() {
    tokens_.reset();
    sqlite3_close(db_);
  }
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;
  const TextTokens& operator*() const { return *tokens_; }
  const TextTokens* operator->() const { return tokens_.get(); }

 private:
  sqlite3* db_ = nullptr;
  std::unique_ptr<TextTokens> tokens_;
};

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

// The store's numbers of the tokens in $1 and the stories holding each (rows with a token),
// then the heads of their lists in the buckets $2 of generations $3 (rows without one: term,
// stories in the bucket, bucket, part 0, bytes); `withChunks`, also every chunk of those lists
// (parts from 1) when the heads count at most $4 stories in all. Heads come before chunks.
// The tokens are joined to search_terms, which probes its key once each: `token = ANY($1)`
// made a bitmap scan that cost three times as much for a few tokens.
std::string listsSql(bool withChunks) {
  std::string sql =
      "WITH t AS MATERIALIZED (SELECT token, id, stories FROM unnest($1::text[]) AS w(token) JOIN search_terms "
      "USING (token)), "
      "b AS MATERIALIZED (SELECT * FROM unnest($2::bigint[], $3::bigint[]) AS b(bucket, generation)), "
      "h AS MATERIALIZED (SELECT l.term, l.stories, l.bucket, l.bytes FROM b CROSS JOIN t JOIN search_lists l "
      "ON l.bucket = b.bucket AND l.generation = b.generation AND l.term = t.id AND l.part = 0) "
      "SELECT token, id, stories, bucket, part, bytes FROM ("
      "SELECT 0 AS o, token, id, stories, NULL::bigint AS bucket, 0 AS part, NULL::bytea AS bytes FROM t "
      "UNION ALL SELECT 1, NULL, term, stories, bucket, 0, bytes FROM h";
  if (withChunks)
    sql += " UNION ALL SELECT 2, NULL, l.term, 0, l.bucket, l.part, l.bytes FROM b CROSS JOIN t JOIN search_lists l "
           "ON l.bucket = b.bucket AND l.generation = b.generation AND l.term = t.id AND l.part > 0 "
           "WHERE (SELECT coalesce(sum(stories), 0) FROM h) <= $4::bigint";
  return sql + ") r ORDER BY o";
}

// By key, newest first, as the SQLite index orders them: $1 and $2 are keys.
std::string recentSql() {
  return std::string("SELECT ") + kStoryColumns +
         " FROM stories s WHERE s.key BETWEEN $1::bigint AND $2::bigint AND s.category = ANY($3::smallint[]) "
         "AND s.mediatype = ANY($4::smallint[]) ORDER BY s.key DESC LIMIT $5::bigint";
}

// What a service knows of the postings: the buckets' layouts and the corpus statistics, read
// again when the store's generation changes.
struct PostingsState {
  std::int64_t generation = -1;
  std::size_t count = 0;
  std::int64_t minKey = 0, maxKey = -1;
  double averageLength = 0.0;
  struct Bucket {
    std::int64_t generation;
    postings::Layout layout;
  };
  std::map<std::int64_t, Bucket> buckets;
  std::set<std::int64_t> stale;
  std::unordered_set<std::string> phrases;  // the split words with lists
};

using ranking::Match;
using ranking::Matches;

// How often a service asks whether an ingest changed the postings.
constexpr auto kStateCheck = std::chrono::seconds(1);

class PostgresStore final : public StoryStore {
 public:
  PostgresStore(std::string uri, std::size_t cacheBytes, std::int64_t windowPostings)
      : uri_(std::move(uri)), windowPostings_(windowPostings), cache_(cacheBytes) {
    auto conn = openConnection();
    checkSchema(conn->db.get(), uri_);
    state_ = loadState(conn->db.get());
    checked_ = std::chrono::steady_clock::now();
    pool_.give(std::move(conn));
  }

  CacheStatistics cacheStatistics() const override { return cache_.statistics(); }

  std::vector<SearchHit> search(const SearchRequest& r) const override {
    holders() = Holders{};
    if (r.count <= 0 || !(r.categories & kAllKinds) || !(r.mediaTypes & kAllKinds)) return {};
    bool anyKeyword = false;
    for (const auto& k : r.keywords) anyKeyword = anyKeyword || !keywordWords(k).empty();
    if (anyKeyword) {
      Lease conn(*this);
      std::shared_ptr<const PostingsState> st = state(conn);
      std::int64_t lo = std::max(st->minKey, r.from ? storykey::first(*r.from) : st->minKey);
      std::int64_t hi = std::min(st->maxKey, r.to ? storykey::last(*r.to) : st->maxKey);
      if (st->count == 0 || lo > hi) return {};
      if (!touchesStale(*st, lo, hi))
        if (auto hits = postingsSearch(conn, *st, r, lo, hi)) return std::move(*hits);
    }
    return tsvectorSearch(r);
  }

 private:
  struct Fetched;

  // What the tsvector answers: the most recent stories, and searches over buckets an
  // unfinished ingest changed.
  std::vector<SearchHit> tsvectorSearch(const SearchRequest& r) const {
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
      params[0] = std::to_string(r.from ? storykey::first(*r.from) : 0);
      params[1] = std::to_string(r.to ? storykey::last(*r.to) : INT64_MAX);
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


 public:
  std::vector<std::int64_t> holding(std::string_view keyword, const std::vector<std::int64_t>& ids) const override {
    std::vector<std::int64_t> out;
    if (const Holders& memo = holders(); memo.store == this) {
      auto known = memo.byKeyword.find(std::string(keyword));
      if (known != memo.byKeyword.end() &&
          std::all_of(ids.begin(), ids.end(), [&](std::int64_t id) { return memo.ids.count(id) > 0; })) {
        for (std::int64_t id : ids)
          if (known->second.count(id)) out.push_back(id);
        return out;
      }
    }
    std::string joined;
    for (const auto& w : keywordWords(keyword)) joined += (joined.empty() ? "" : " ") + w;
    if (joined.empty() || ids.empty()) return out;
    std::string array = "{";
    for (std::int64_t id : ids) array += (array.size() > 1 ? "," : "") + std::to_string(id);
    array += "}";
    Lease conn(*this);
    Result r = conn.query("holding",
                          "SELECT ss.id FROM story_search ss WHERE ss.id = ANY($2::bigint[]) AND "
                          "ss.search @@ plainto_tsquery('orvena', $1)",
                          {validText(joined), array});
    for (int i = 0; i < PQntuples(r.get()); ++i) out.push_back(integer(r.get(), i, 0));
    return out;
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
    std::unique_ptr<Tokenizer> tokens;  // made at the first search that needs it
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
    // Plans made once per statement and no JIT: every search is a handful of short look-ups.
    runScript(c->db.get(), "SET default_transaction_read_only = on; SET jit = off; SET plan_cache_mode = force_generic_plan");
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

    Connection& connection() { return *conn_; }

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
      return runPrepared(conn_->db.get(), conn_->prepared, name, sql, params, 1);
    }

    const PostgresStore& store_;
    std::unique_ptr<Connection> conn_;
  };

  static std::shared_ptr<const PostingsState> loadState(PGconn* c) {
    auto st = std::make_shared<PostingsState>();
    // One snapshot, so that the layouts and the statistics agree.
    runScript(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    try {
      Result g = run(c, "SELECT value FROM search_generation");
      st->generation = integer(g.get(), 0, 0);
      Result n = run(c, "SELECT count(*), min(key), max(key) FROM stories");
      st->count = static_cast<std::size_t>(integer(n.get(), 0, 0));
      if (st->count > 0 && !PQgetisnull(n.get(), 0, 1)) {
        st->minKey = integer(n.get(), 0, 1);
        st->maxKey = integer(n.get(), 0, 2);
      }
      std::int64_t tokens = 0;
      Result b = run(c, "SELECT bucket, generation, tokens, layout FROM search_buckets");
      for (int i = 0; i < PQntuples(b.get()); ++i) {
        tokens += integer(b.get(), i, 2);
        st->buckets.emplace(integer(b.get(), i, 0), PostingsState::Bucket{integer(b.get(), i, 1),
                                                                          postings::Layout::decode(bytes(b.get(), i, 3))});
      }
      st->averageLength = bm25::averageLength(static_cast<std::int64_t>(st->count), tokens);
      Result stale = run(c, "SELECT bucket FROM search_stale");
      for (int i = 0; i < PQntuples(stale.get()); ++i) st->stale.insert(integer(stale.get(), i, 0));
      Result phrases = run(c, "SELECT token FROM search_terms WHERE token LIKE '% %'");
      for (int i = 0; i < PQntuples(phrases.get()); ++i) st->phrases.insert(text(phrases.get(), i, 0));
    } catch (...) {
      Result r(PQexec(c, "ROLLBACK"));
      throw;
    }
    runScript(c, "COMMIT");
    return st;
  }

  // The postings as of at most kStateCheck ago.
  std::shared_ptr<const PostingsState> state(Lease& conn) const {
    auto now = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(stateMutex_);
      if (now - checked_ < kStateCheck) return state_;
      checked_ = now;
    }
    Result g = conn.query("generation", "SELECT value FROM search_generation", {});
    std::int64_t generation = integer(g.get(), 0, 0);
    {
      std::lock_guard lock(stateMutex_);
      if (state_->generation == generation) return state_;
    }
    auto fresh = loadState(conn.connection().db.get());
    std::lock_guard lock(stateMutex_);
    state_ = fresh;
    return state_;
  }

  static bool touchesStale(const PostingsState& st, std::int64_t lo, std::int64_t hi) {
    auto it = st.stale.lower_bound(storykey::bucket(lo));
    return it != st.stale.end() && *it <= storykey::bucket(hi);
  }

  // A search of the postings, as the SQLite index makes it; none when a word of the request
  // gives no token (it goes to the tsvector).
  std::optional<std::vector<SearchHit>> postingsSearch(Lease& conn, const PostingsState& st, const SearchRequest& r,
                                                       std::int64_t lo, std::int64_t hi) const {
    Connection& c = conn.connection();
    if (!c.tokens) c.tokens = std::make_unique<Tokenizer>();
    ranking::PostingsQuery q;
    std::vector<std::string> tokens;
    std::unordered_map<std::string, std::size_t> numbers;
    std::vector<std::string> keywordTexts;  // of q.keywords, as the request has them
    std::vector<std::string> got;
    for (const auto& k : r.keywords) {
      std::vector<std::string> words = keywordWords(k);
      if (words.empty()) continue;
      ranking::Keyword keyword;
      for (const auto& w : words) {
        got.clear();
        (*c.tokens)->tokenize(w, true, [&](std::string_view t) { got.emplace_back(t); });
        if (got.empty()) return std::nullopt;
        if (got.size() > 1) {
          // A split word with lists of its own is searched as one token.
          std::string name = got[0];
          for (std::size_t t = 1; t < got.size(); ++t) name += ' ' + got[t];
          if (st.phrases.count(name)) got.assign(1, std::move(name));
        }
        ranking::Word word{};
        for (const auto& t : got) {
          auto [it, fresh] = numbers.emplace(t, tokens.size());
          if (fresh) tokens.push_back(t);
          word.tokens.push_back(it->second);
        }
        keyword.hasPhrase = keyword.hasPhrase || got.size() > 1;
        keyword.words.push_back(std::move(word));
      }
      q.keywords.push_back(std::move(keyword));
      keywordTexts.push_back(k);
    }
    // The tokens' numbers in the store, the stories holding each and the heads of their lists
    // in the buckets of the window, in one query.
    std::vector<std::int64_t> termIds(tokens.size(), -1), holding(tokens.size(), 0);
    std::vector<std::int64_t> buckets, generations;
    std::vector<ranking::BucketLists> lists;
    std::map<std::int64_t, std::size_t> bucketIndex;
    auto end = st.buckets.upper_bound(storykey::bucket(hi));
    for (auto it = st.buckets.lower_bound(storykey::bucket(lo)); it != end; ++it) {
      bucketIndex[it->first] = lists.size();
      lists.push_back(ranking::BucketLists{&it->second.layout, std::vector<std::shared_ptr<const std::string>>(tokens.size())});
      buckets.push_back(it->first);
      generations.push_back(it->second.generation);
    }
    // Without the cache, the chunks of the window come in the same round trip when its lists
    // are short enough: a search then needs two, this and the stories'.
    Fetched fetched;
    const bool withChunks = !cache_.enabled();
    {
      std::vector<std::string> params{arrayLiteral(tokens, [](const std::string& v) { return v; }),
                                      numberArray(buckets), numberArray(generations)};
      if (withChunks) params.push_back(std::to_string(windowPostings_));
      Result t = conn.query(withChunks ? "listswithchunks" : "termheads", listsSql(withChunks), params);
      std::unordered_map<std::int64_t, std::size_t> tokenOf;
      std::int64_t windowStories = 0;
      for (int i = 0; i < PQntuples(t.get()); ++i) {
        if (!PQgetisnull(t.get(), i, 0)) {
          auto it = numbers.find(text(t.get(), i, 0));
          if (it == numbers.end()) continue;
          termIds[it->second] = integer(t.get(), i, 1);
          holding[it->second] = integer(t.get(), i, 2);
          tokenOf[termIds[it->second]] = it->second;
          continue;
        }
        std::int64_t term = integer(t.get(), i, 1), bucket = integer(t.get(), i, 3), part = integer(t.get(), i, 4);
        auto data = std::make_shared<const std::string>(bytes(t.get(), i, 5));
        if (part > 0) {
          fetched.buckets[bucket][{term, part}] = std::move(data);
          continue;
        }
        auto token = tokenOf.find(term);
        if (token == tokenOf.end()) throw IndexError("the store sent a list of a word it did not name");
        windowStories += integer(t.get(), i, 2);
        lists[bucketIndex.at(bucket)].heads[token->second] = std::move(data);
      }
      // The same test the statement makes: then every chunk of the window came.
      if (withChunks && windowStories <= windowPostings_)
        for (std::int64_t b : buckets) fetched.buckets.try_emplace(b);
      else fetched.buckets.clear();
    }
    q.tokens = tokens.size();
    q.averageLength = st.averageLength;
    q.lo = lo;
    q.hi = hi;
    q.categories = r.categories;
    q.mediaTypes = r.mediaTypes;
    q.count = static_cast<std::size_t>(r.count);
    q.ordering = r.ordering;

    fetched.terms = numberArray(termIds);
    if (fetched.buckets.empty()) fetched.window(buckets, generations, lists);
    q.chunk = [&](std::size_t b, std::size_t t, std::uint32_t chunk) {
      return part(conn, buckets[b], generations[b], termIds[t], std::int64_t{chunk} + 1, fetched);
    };
    // Without the cache, the chunks the ranking reads next come together: from those already
    // read, or all the window's at once when they are few, or else just those asked for, in
    // one round trip, instead of all the search's chunks in each bucket it reaches.
    if (!cache_.enabled())
      q.chunksAhead = [&](const std::vector<ranking::ChunkRef>& refs) {
        std::vector<std::shared_ptr<const std::string>> got(refs.size());
        std::vector<std::size_t> missing;
        for (std::size_t i = 0; i < refs.size(); ++i) {
          const auto& ref = refs[i];
          const std::int64_t term = termIds[ref.token], number = std::int64_t{ref.chunk} + 1;
          if (!fetched.windowBuckets.empty() || fetched.buckets.count(buckets[ref.bucket]))
            got[i] = part(conn, buckets[ref.bucket], generations[ref.bucket], term, number, fetched);
          else if (auto it = fetched.single.find({buckets[ref.bucket], term, number}); it != fetched.single.end())
            got[i] = it->second;
          else if (term >= 0)
            missing.push_back(i);
        }
        if (missing.empty()) return got;
        std::vector<std::int64_t> bs, gs, ts, ps;
        for (std::size_t i : missing) {
          bs.push_back(buckets[refs[i].bucket]);
          gs.push_back(generations[refs[i].bucket]);
          ts.push_back(termIds[refs[i].token]);
          ps.push_back(std::int64_t{refs[i].chunk} + 1);
          fetched.single[{bs.back(), ts.back(), ps.back()}] = nullptr;
        }
        Result r = conn.query("chunks",
                              "SELECT r.i, l.bytes FROM unnest($1::bigint[], $2::bigint[], $3::integer[], $4::integer[]) "
                              "WITH ORDINALITY AS r(bucket, generation, term, part, i) JOIN search_lists l "
                              "ON l.bucket = r.bucket AND l.generation = r.generation AND l.term = r.term AND l.part = r.part",
                              {numberArray(bs), numberArray(gs), numberArray(ts), numberArray(ps)});
        for (int row = 0; row < PQntuples(r.get()); ++row) {
          const auto k = static_cast<std::size_t>(integer(r.get(), row, 0) - 1);
          if (k >= missing.size()) throw IndexError("the store sent a chunk it was not asked for");
          const std::size_t i = missing[k];
          got[i] = std::make_shared<const std::string>(bytes(r.get(), row, 1));
          fetched.single[{bs[k], ts[k], ps[k]}] = got[i];
        }
        return got;
      };
    for (auto& keyword : q.keywords)
      for (auto& word : keyword.words) {
        std::int64_t stories = word.tokens.size() == 1
                                   ? holding[word.tokens[0]]
                                   : storiesWithPhrase(conn, st, word.tokens, tokens, termIds);
        word.idf = bm25::idf(static_cast<std::int64_t>(st.count), stories);
      }
    std::map<std::size_t, Matches> windowMatches;  // keyword K's matches in the whole window, once asked
    q.fullText = [&](std::size_t k, std::int64_t from, std::int64_t to, std::uint8_t cats, std::uint8_t media,
                     Matches& out) {
      std::vector<std::vector<std::size_t>> words;
      std::vector<double> idf;
      for (const auto& w : q.keywords[k].words) {
        words.push_back(w.tokens);
        idf.push_back(w.idf);
      }
      const std::size_t first = out.size();
      for (const auto& f : wordMatches(conn, st, words, tokens, buckets, lists, termIds, from, to, cats, media, fetched)) {
        double norm = bm25::norm(f.length, st.averageLength), score = 0.0;
        for (std::size_t i = 0; i < words.size(); ++i) score += bm25::term(idf[i], f.frequency[i], norm);
        out.push_back(Match{f.key, -score});
      }
      if (from == q.lo && to == q.hi && cats == q.categories && media == q.mediaTypes)
        windowMatches[k].assign(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    };
    std::vector<ranking::Candidate> ranked = ranking::top(q, lists);
    // The stories of the window holding a keyword with a phrase, by ascending key.
    auto phraseHolders = [&](std::size_t k) {
      if (!windowMatches.count(k)) {
        Matches all;
        q.fullText(k, q.lo, q.hi, q.categories, q.mediaTypes, all);
      }
      std::vector<std::int64_t> out;
      for (const auto& m : windowMatches[k]) out.push_back(m.id);
      return out;
    };

    std::vector<std::int64_t> keys;
    for (const auto& cand : ranked) keys.push_back(cand.id);
    Result res = conn.query("bykeys", std::string("SELECT ") + kStoryColumns + ", s.key FROM stories s WHERE s.key = ANY($1::bigint[])",
                            {numberArray(keys)});
    std::unordered_map<std::int64_t, int> rowOf;
    for (int i = 0; i < PQntuples(res.get()); ++i) rowOf[integer(res.get(), i, 10)] = i;
    std::vector<SearchHit> hits;
    std::vector<std::int64_t> hitKeys;
    for (const auto& cand : ranked)
      if (auto it = rowOf.find(cand.id); it != rowOf.end()) {
        hits.push_back(SearchHit{readStory(res.get(), it->second, false), cand.relevance});
        hitKeys.push_back(cand.id);
      }
    rememberHolders(conn, st, q, keywordTexts, buckets, bucketIndex, lists, termIds, hits, hitKeys, fetched,
                    phraseHolders);
    return hits;
  }

  // Which keywords each story of the answer holds, as the service asks next (holding()): the
  // lists read for the search tell it without another round trip for each keyword; those with
  // a phrase, which the lists cannot tell, are told by their texts, as the search found them.
  template <class PhraseHolders>
  void rememberHolders(Lease& conn, const PostingsState& st, const ranking::PostingsQuery& q,
                       const std::vector<std::string>& keywordTexts, const std::vector<std::int64_t>& buckets,
                       const std::map<std::int64_t, std::size_t>& bucketIndex,
                       const std::vector<ranking::BucketLists>& lists, const std::vector<std::int64_t>& termIds,
                       const std::vector<SearchHit>& hits, const std::vector<std::int64_t>& keys,
                       Fetched& fetched, PhraseHolders&& phraseHolders) const {
    Holders& memo = holders();
    memo.store = this;
    memo.generation = st.generation;
    for (std::size_t i = 0; i < hits.size(); ++i) memo.ids.insert(hits[i].story.id);
    std::map<std::pair<std::size_t, std::size_t>, postings::List> parsed;  // by bucket and token
    std::vector<postings::Posting> read;
    auto holds = [&](std::int64_t key, std::size_t t) {
      auto b = bucketIndex.find(storykey::bucket(key));
      if (b == bucketIndex.end() || !lists[b->second].heads[t]) return false;
      auto [it, fresh] = parsed.try_emplace({b->second, t}, *lists[b->second].heads[t]);
      const postings::Layout& layout = *lists[b->second].layout;
      const std::uint32_t index = layout.blockOf(key);
      const auto& blocks = it->second.blocks();
      auto blk = std::lower_bound(blocks.begin(), blocks.end(), index,
                                  [](const postings::Block& x, std::uint32_t i) { return x.index < i; });
      if (blk == blocks.end() || blk->index != index) return false;
      auto chunk = part(conn, buckets[b->second], st.buckets.at(buckets[b->second]).generation, termIds[t],
                        std::int64_t{blk->chunk} + 1, fetched);
      if (!chunk) throw IndexError("a postings list of the store is damaged; ingest again");
      read.clear();
      postings::List::read(*blk, layout.blocks().at(index).first, *chunk, read);
      return std::any_of(read.begin(), read.end(), [&](const postings::Posting& p) { return p.key == key; });
    };
    for (std::size_t k = 0; k < q.keywords.size(); ++k) {
      const auto& words = q.keywords[k].words;
      auto& holding = memo.byKeyword[keywordTexts[k]];
      if (q.keywords[k].hasPhrase) {
        if (hits.empty()) continue;
        const std::vector<std::int64_t> all = phraseHolders(k);
        for (std::size_t i = 0; i < hits.size(); ++i)
          if (std::binary_search(all.begin(), all.end(), keys[i])) holding.insert(hits[i].story.id);
        continue;
      }
      for (std::size_t i = 0; i < hits.size(); ++i)
        if (std::all_of(words.begin(), words.end(), [&](const ranking::Word& w) { return holds(keys[i], w.tokens[0]); }))
          holding.insert(hits[i].story.id);
    }
  }

  // What the last search on this thread learnt of its stories.
  struct Holders {
    const PostgresStore* store = nullptr;
    std::int64_t generation = -1;
    std::unordered_set<std::int64_t> ids;
    std::unordered_map<std::string, std::unordered_set<std::int64_t>> byKeyword;
  };
  static Holders& holders() {
    thread_local Holders memo;
    return memo;
  }

  // The heads of the tokens' lists in each bucket the window touches, in one query; `buckets`
  // gets the buckets in the same order.
  std::vector<ranking::BucketLists> bucketLists(Lease& conn, const PostingsState& st,
                                                const std::vector<std::int64_t>& termIds, std::int64_t lo,
                                                std::int64_t hi, std::vector<std::int64_t>& buckets) const {
    std::vector<ranking::BucketLists> out;
    std::vector<std::int64_t> generations;
    std::map<std::int64_t, std::size_t> index;
    auto end = st.buckets.upper_bound(storykey::bucket(hi));
    for (auto it = st.buckets.lower_bound(storykey::bucket(lo)); it != end; ++it) {
      index[it->first] = out.size();
      out.push_back(ranking::BucketLists{&it->second.layout, std::vector<std::shared_ptr<const std::string>>(termIds.size())});
      buckets.push_back(it->first);
      generations.push_back(it->second.generation);
    }
    std::vector<std::int64_t> known;
    for (auto t : termIds)
      if (t >= 0) known.push_back(t);
    if (out.empty() || known.empty()) return out;
    Result h = conn.query("heads",
                          "SELECT l.bucket, l.term, l.bytes FROM unnest($1::bigint[], $2::bigint[]) AS b(bucket, generation) "
                          "JOIN search_lists l ON l.bucket = b.bucket AND l.generation = b.generation "
                          "AND l.term = ANY($3::integer[]) AND l.part = 0",
                          {numberArray(buckets), numberArray(generations), numberArray(known)});
    for (int i = 0; i < PQntuples(h.get()); ++i) {
      auto head = std::make_shared<const std::string>(bytes(h.get(), i, 2));
      std::int64_t term = integer(h.get(), i, 1);
      auto& lists = out[index.at(integer(h.get(), i, 0))];
      for (std::size_t t = 0; t < termIds.size(); ++t)
        if (termIds[t] == term) lists.heads[t] = head;
    }
    return out;
  }

  // The chunks of the lists of a search's terms, by bucket, as read.
  struct Fetched {
    std::string terms;  // the search's term numbers, an array literal
    std::map<std::int64_t, std::map<std::pair<std::int64_t, std::int64_t>, std::shared_ptr<const std::string>>> buckets;
    // The window's buckets, when all their chunks are few enough bytes to be read at once.
    std::vector<std::int64_t> windowList;
    std::string windowBuckets, windowGenerations;
    // Chunks read one by one, by bucket, term and part; null for one the store has not.
    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::shared_ptr<const std::string>> single;

    void window(const std::vector<std::int64_t>& bs, const std::vector<std::int64_t>& gens,
                const std::vector<ranking::BucketLists>& lists) {
      if (bs.size() < 2) return;
      std::size_t total = 0;
      for (const auto& l : lists)
        for (const auto& head : l.heads) {
          if (!head) continue;
          // Named: a range over a member of a temporary outlives the temporary.
          const postings::List list(*head);
          for (const auto& b : list.blocks()) total += b.bytes;
        }
      if (total > kWindowChunkBytes) return;
      windowList = bs;
      windowBuckets = numberArray(bs);
      windowGenerations = numberArray(gens);
    }
  };
  // A search that reads a chunk in more than one bucket reads them all in one round trip
  // instead of one a bucket, up to this many bytes.
  static constexpr std::size_t kWindowChunkBytes = 256 * 1024;

  // A chunk of a list (part 1 on), through the cache (sound: a generation's lists never
  // change); null when there is none. A miss reads the chunks of all the search's terms in
  // the bucket at once: one round trip a bucket instead of one a chunk.
  std::shared_ptr<const std::string> part(Lease& conn, std::int64_t bucket, std::int64_t generation, std::int64_t term,
                                          std::int64_t partNumber, Fetched& fetched) const {
    if (term < 0) return nullptr;
    auto read = [&]() -> std::shared_ptr<const std::string> {
      if (auto it = fetched.single.find({bucket, term, partNumber}); it != fetched.single.end()) return it->second;
      if (!fetched.windowBuckets.empty()) {
        // The first chunk read fetches those of the whole window.
        Result r = conn.query("windowparts",
                              "SELECT l.bucket, l.term, l.part, l.bytes FROM unnest($1::bigint[], $2::bigint[]) "
                              "AS b(bucket, generation) JOIN search_lists l ON l.bucket = b.bucket "
                              "AND l.generation = b.generation AND l.term = ANY($3::integer[]) AND l.part > 0",
                              {fetched.windowBuckets, fetched.windowGenerations, fetched.terms});
        for (std::int64_t b : fetched.windowList) fetched.buckets.try_emplace(b);
        for (int i = 0; i < PQntuples(r.get()); ++i)
          fetched.buckets[integer(r.get(), i, 0)][{integer(r.get(), i, 1), integer(r.get(), i, 2)}] =
              std::make_shared<const std::string>(bytes(r.get(), i, 3));
        fetched.windowBuckets.clear();
      }
      auto [it, fresh] = fetched.buckets.try_emplace(bucket);
      if (fresh) {
        Result r = conn.query("parts",
                              "SELECT term, part, bytes FROM search_lists WHERE bucket = $1 AND generation = $2 "
                              "AND term = ANY($3::integer[]) AND part > 0",
                              {std::to_string(bucket), std::to_string(generation), fetched.terms});
        for (int i = 0; i < PQntuples(r.get()); ++i)
          it->second[{integer(r.get(), i, 0), integer(r.get(), i, 1)}] =
              std::make_shared<const std::string>(bytes(r.get(), i, 2));
      }
      auto p = it->second.find({term, partNumber});
      return p == it->second.end() ? nullptr : p->second;
    };
    if (!cache_.enabled()) return read();
    return cache_.get(std::to_string(bucket) + ":" + std::to_string(generation) + ":" + std::to_string(term) + ":" +
                          std::to_string(partNumber),
                      read);
  }

  struct WordHits {
    std::int64_t key;
    std::uint32_t length;
    std::vector<double> frequency;  // per word: its weighted hits, a phrase's counted as FTS5 counts them
  };

  // The stories between two keys, of the kinds in two bit sets, that hold every word (a token,
  // or a phrase of tokens): the postings give the stories holding all the tokens, their texts
  // which of them hold the phrases. By ascending key.
  std::vector<WordHits> wordMatches(Lease& conn, const PostingsState& st,
                                    const std::vector<std::vector<std::size_t>>& words,
                                    const std::vector<std::string>& tokens, const std::vector<std::int64_t>& buckets,
                                    const std::vector<ranking::BucketLists>& lists,
                                    const std::vector<std::int64_t>& termIds, std::int64_t lo, std::int64_t hi,
                                    std::uint8_t cats, std::uint8_t media, Fetched& fetched) const {
    std::set<std::size_t> needed;
    for (const auto& w : words) needed.insert(w.begin(), w.end());
    std::vector<std::pair<std::int64_t, std::uint32_t>> candidates;  // key, length
    for (std::size_t b = 0; b < buckets.size(); ++b) {
      const postings::Layout& layout = *lists[b].layout;
      std::vector<std::pair<std::int64_t, std::uint32_t>> inBucket;
      bool first = true;
      for (std::size_t t : needed) {
        std::vector<std::pair<std::int64_t, std::uint32_t>> keys;
        if (lists[b].heads[t]) {
          postings::List list(*lists[b].heads[t]);
          std::vector<postings::Posting> read;
          for (const auto& blk : list.blocks()) {
            const auto& range = layout.blocks().at(blk.index);
            if (range.last < lo || range.first > hi) continue;
            if (!(cats & (1u << storykey::categoryValue(range.first))) ||
                !(media & (1u << storykey::mediaValue(range.first))))
              continue;
            auto chunk = part(conn, buckets[b], st.buckets.at(buckets[b]).generation, termIds[t],
                              std::int64_t{blk.chunk} + 1, fetched);
            if (!chunk) throw IndexError("a postings list of the store is damaged; ingest again");
            read.clear();
            postings::List::read(blk, range.first, *chunk, read);
            for (const auto& p : read)
              if (p.key >= lo && p.key <= hi) keys.emplace_back(p.key, p.length);
          }
        }
        std::sort(keys.begin(), keys.end());
        if (first) {
          inBucket = std::move(keys);
          first = false;
        } else {
          std::vector<std::pair<std::int64_t, std::uint32_t>> both;
          std::set_intersection(inBucket.begin(), inBucket.end(), keys.begin(), keys.end(), std::back_inserter(both),
                                [](const auto& a, const auto& x) { return a.first < x.first; });
          inBucket = std::move(both);
        }
        if (inBucket.empty()) break;
      }
      candidates.insert(candidates.end(), inBucket.begin(), inBucket.end());
    }
    std::vector<WordHits> out;
    if (candidates.empty()) return out;
    std::vector<std::int64_t> keys;
    for (const auto& cand : candidates) keys.push_back(cand.first);
    Result res = conn.query("texts", "SELECT key, title, description, content FROM stories WHERE key = ANY($1::bigint[])",
                            {numberArray(keys)});
    std::unordered_map<std::int64_t, int> rowOf;
    for (int i = 0; i < PQntuples(res.get()); ++i) rowOf[integer(res.get(), i, 0)] = i;
    Connection& c = conn.connection();
    std::vector<std::string> column;
    for (const auto& [key, length] : candidates) {
      auto row = rowOf.find(key);
      if (row == rowOf.end()) continue;
      WordHits f{key, length, std::vector<double>(words.size(), 0.0)};
      const std::string columns[] = {text(res.get(), row->second, 1), text(res.get(), row->second, 2),
                                     plainTextFromHtml(text(res.get(), row->second, 3))};
      for (int col = 0; col < 3; ++col) {
        column.clear();
        (*c.tokens)->tokenize(columns[col], false, [&](std::string_view t) { column.emplace_back(t); });
        for (std::size_t w = 0; w < words.size(); ++w) {
          const auto& phrase = words[w];
          for (std::size_t at = 0; at + phrase.size() <= column.size(); ++at) {
            std::size_t i = 0;
            while (i < phrase.size() && column[at + i] == tokens[phrase[i]]) ++i;
            if (i == phrase.size()) f.frequency[w] += bm25::kWeights[col];
          }
        }
      }
      if (std::all_of(f.frequency.begin(), f.frequency.end(), [](double v) { return v > 0.0; })) out.push_back(std::move(f));
    }
    return out;
  }

  // The stories of the whole store holding a phrase, as the SQLite index counts them; kept
  // for the generation.
  std::int64_t storiesWithPhrase(Lease& conn, const PostingsState& st, const std::vector<std::size_t>& phrase,
                                 const std::vector<std::string>& tokens, const std::vector<std::int64_t>& termIds) const {
    std::string name = std::to_string(st.generation);
    for (std::size_t t : phrase) name += " " + tokens[t];
    {
      std::lock_guard lock(phraseMutex_);
      if (auto it = phraseStories_.find(name); it != phraseStories_.end()) return it->second;
    }
    std::vector<std::int64_t> buckets;
    auto lists = bucketLists(conn, st, termIds, st.minKey, st.maxKey, buckets);
    Fetched fetched;
    fetched.terms = numberArray(termIds);
    std::int64_t stories = static_cast<std::int64_t>(wordMatches(conn, st, {phrase}, tokens, buckets, lists, termIds,
                                                                 st.minKey, st.maxKey, kAllKinds, kAllKinds, fetched)
                                                         .size());
    std::lock_guard lock(phraseMutex_);
    // A flood of distinct phrases must not grow this without bound.
    if (phraseStories_.size() >= 100000) phraseStories_.clear();
    phraseStories_.emplace(name, stories);
    return stories;
  }

  std::string uri_;
  // Postings a search reads with the heads, in the same round trip; a posting takes a few bytes.
  std::int64_t windowPostings_;
  mutable ListCache cache_;
  mutable std::mutex stateMutex_;
  mutable std::shared_ptr<const PostingsState> state_;
  mutable std::chrono::steady_clock::time_point checked_;
  mutable std::mutex phraseMutex_;
  mutable std::unordered_map<std::string, std::int64_t> phraseStories_;
  mutable ConnectionPool<Connection> pool_;
};

// --- writing ---

class PostgresWriter final : public StoryWriter {
 public:
  PostgresWriter(const std::string& uri, std::int64_t now) : uri_(uri), now_(now), db_(connect(uri)) {
    PGconn* c = db_.get();
    runScript(c, "BEGIN");
    if (!hasSchema(c)) runScript(c, kSchema);
    lock();
    if (hasSchema(c)) {
      Result v = run(c, "SELECT max(version) FROM orvena_schema");
      const std::int64_t version = PQgetisnull(v.get(), 0, 0) ? 0 : integer(v.get(), 0, 0);
      if (version == 1) addPostings();
      if (version == 1 || version == 2) runScript(c, kPhraseSchema);
    }
    checkSchema(c, uri_);
  }

  ~PostgresWriter() override {
    if (PQtransactionStatus(db_.get()) != PQTRANS_IDLE) {
      Result r(PQexec(db_.get(), "ROLLBACK"));
    }
  }

  UpsertResult upsert(const StoryInput& raw) override {
    StoryInput in = clean(raw);
    std::optional<Story> byGuid, byLink;
    {
      // Both in one round trip: the story of the guid (o = 0), and the first of the link.
      Result r = query("find",
                       std::string("SELECT * FROM (SELECT 0 AS o, ") + kStoryColumns +
                           ", s.content FROM stories s WHERE s.source_guid = $1) g UNION ALL SELECT * FROM ("
                           "SELECT 1, " + kStoryColumns + ", s.content FROM stories s WHERE s.link = $2 ORDER BY s.id LIMIT 1) l",
                       {in.sourceGuid, in.link});
      for (int i = 0; i < PQntuples(r.get()); ++i)
        (integer(r.get(), i, 0) == 0 ? byGuid : byLink) = readStory(r.get(), i, true, 1);
    }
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
      std::int64_t key = freeKey(st);
      addPartition(st.published);
      // The story and its searchable row in one statement.
      Result r = query("add",
                       "WITH s AS (INSERT INTO stories (slug, short, source_guid, link, title, description, content, "
                       "category, mediatype, published, key) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) "
                       "RETURNING id) INSERT INTO story_search (id, published, category, mediatype, search) "
                       "SELECT s.id, $10, $8, $9, " + searchVector(5, 6, 12) + " FROM s RETURNING id",
                       {st.slug, st.shortCode, st.sourceGuid, st.link, st.title, st.description, st.content,
                        std::to_string(static_cast<int>(st.category)), std::to_string(static_cast<int>(st.mediaType)),
                        std::to_string(st.published), std::to_string(key), plainTextFromHtml(st.content)});
      markStale(key);
      st.id = integer(r.get(), 0, 0);
      return {UpsertOutcome::Added, st.slug, ""};
    }

    Story st = *old;
    fill(st, in, old->published);
    bool searchChanged = st.title != old->title || st.description != old->description || st.content != old->content ||
                         st.category != old->category || st.mediaType != old->mediaType ||
                         st.published != old->published;
    bool changed = searchChanged || st.sourceGuid != old->sourceGuid || st.link != old->link;
    if (!changed) return {UpsertOutcome::Unchanged, st.slug, ""};
    Result k = run(db_.get(), "SELECT key FROM stories WHERE id = $1", {std::to_string(st.id)});
    std::int64_t oldKey = integer(k.get(), 0, 0), key = oldKey;
    // The key follows the time and the kinds, as in the SQLite index.
    if (st.category != old->category || st.mediaType != old->mediaType || st.published != old->published)
      key = freeKey(st);
    run(db_.get(),
        "UPDATE stories SET source_guid = $2, link = $3, title = $4, description = $5, content = $6, category = $7, "
        "mediatype = $8, published = $9, key = $10 WHERE id = $1",
        {std::to_string(st.id), st.sourceGuid, st.link, st.title, st.description, st.content,
         std::to_string(static_cast<int>(st.category)), std::to_string(static_cast<int>(st.mediaType)),
         std::to_string(st.published), std::to_string(key)});
    if (searchChanged) {
      markStale(oldKey);
      markStale(key);
      run(db_.get(), "DELETE FROM story_search WHERE id = $1 AND published = $2",
          {std::to_string(old->id), std::to_string(old->published)});
      index(st);
    }
    return {UpsertOutcome::Updated, st.slug, ""};
  }

  void commit() override {
    // The services read the buckets again, the stale ones among them.
    runScript(db_.get(), "UPDATE search_generation SET value = value + 1; COMMIT");
    begin();
  }

  void finish() override {
    rebuildStaleBuckets();
    runScript(db_.get(), "UPDATE search_generation SET value = value + 1; COMMIT");
    // Fresh statistics, so the planner sees the new rows.
    runScript(db_.get(), "ANALYZE stories; ANALYZE story_search; ANALYZE search_terms; ANALYZE search_lists;");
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

  // A statement of the ingest, prepared at its first use: most run once a story, and their
  // parsing and planning had cost the server more than running them.
  Result query(const std::string& name, const std::string& sql, const std::vector<std::string>& params) {
    return runPrepared(db_.get(), prepared_, name, sql, params, 0);
  }

  // column is "slug" or "short", never outside input.
  bool taken(const char* column, const std::string& value) {
    Result r = query(std::string("taken") + column, std::string("SELECT 1 FROM stories WHERE ") + column + " = $1", {value});
    return PQntuples(r.get()) > 0;
  }

  // The story's row of story_search, in the partition of its time (made when missing; its
  // name and bounds come from numbers only).
  void index(const Story& st) {
    addPartition(st.published);
    query("index",
          "INSERT INTO story_search (id, published, category, mediatype, search) VALUES ($1, $2, $3, $4, " +
              searchVector(5, 6, 7) + ")",
          {std::to_string(st.id), std::to_string(st.published), std::to_string(static_cast<int>(st.category)),
           std::to_string(static_cast<int>(st.mediaType)), st.title, st.description, plainTextFromHtml(st.content)});
  }

  // The partition of story_search for a time, made when missing.
  void addPartition(std::int64_t published) {
    std::int64_t part = published >> kPartitionShift;
    if (!partitions_.count(part)) {
      std::string name = "story_search_" + (part < 0 ? "m" + std::to_string(-part) : std::to_string(part));
      // The last partition ends at MAXVALUE: its end would not fit in a bigint.
      std::string to = part == (INT64_MAX >> kPartitionShift) ? "MAXVALUE" : std::to_string((part + 1) << kPartitionShift);
      runScript(db_.get(), ("CREATE TABLE IF NOT EXISTS " + name + " PARTITION OF story_search FOR VALUES FROM (" +
                            std::to_string(part * (std::int64_t{1} << kPartitionShift)) + ") TO (" + to + ")")
                               .c_str());
      partitions_.insert(part);
    }
  }

  // The first free key of the story's second and kinds.
  std::int64_t freeKey(const Story& st) {
    std::int64_t first = storykey::make(st.published, st.category, st.mediaType, 0);
    std::int64_t last = first | storykey::kSeqMask;
    Result r = query("lastkey", "SELECT max(key) FROM stories WHERE key BETWEEN $1::bigint AND $2::bigint",
                   {std::to_string(first), std::to_string(last)});
    if (PQgetisnull(r.get(), 0, 0)) return first;
    std::int64_t max = integer(r.get(), 0, 0);
    if (max < last) return max + 1;
    Result all = run(db_.get(), "SELECT key FROM stories WHERE key BETWEEN $1 AND $2 ORDER BY key",
                     {std::to_string(first), std::to_string(last)});
    for (int i = 0; i < PQntuples(all.get()); ++i)
      if (integer(all.get(), i, 0) != first + i) return first + i;
    throw IndexError("more than " + std::to_string(storykey::kSeqMask + 1) +
                     " stories of the same kinds dated the same second");
  }

  void markStale(std::int64_t key) {
    std::int64_t b = storykey::bucket(key);
    if (!staleSeen_.insert(b).second) return;
    run(db_.get(), "INSERT INTO search_stale (bucket) VALUES ($1) ON CONFLICT DO NOTHING", {std::to_string(b)});
  }

  // A store of the version before postings: its stories get keys, and every bucket is made
  // when this ingest finishes.
  void addPostings() {
    runScript(db_.get(), kPostingsSchema);
    Result r = run(db_.get(), "SELECT id, published, category, mediatype FROM stories ORDER BY published, id");
    std::map<std::int64_t, std::int64_t> next;  // by the first key of a second and kinds
    std::vector<std::int64_t> ids, keys;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
      std::int64_t first = storykey::make(integer(r.get(), i, 1), static_cast<Category>(integer(r.get(), i, 2)),
                                          static_cast<MediaType>(integer(r.get(), i, 3)), 0);
      std::int64_t& seq = next[first];
      if (seq > storykey::kSeqMask) throw IndexError("too many stories of the same kinds dated the same second");
      ids.push_back(integer(r.get(), i, 0));
      keys.push_back(first + seq++);
      markStale(keys.back());
    }
    run(db_.get(), "UPDATE stories s SET key = u.key FROM unnest($1::bigint[], $2::bigint[]) AS u(id, key) WHERE s.id = u.id",
        {numberArray(ids), numberArray(keys)});
  }

  // Makes the postings of each bucket whose stories changed from their texts again, under a
  // new generation; the previous generation stays for the services still reading it.
  void rebuildStaleBuckets() {
    PGconn* c = db_.get();
    Tokenizer tokens;
    std::unordered_map<std::string, std::int64_t> termIds;
    std::int64_t lastTermId = 0;
    {
      Result t = run(c, "SELECT token, id FROM search_terms");
      for (int i = 0; i < PQntuples(t.get()); ++i) {
        termIds.emplace(text(t.get(), i, 0), integer(t.get(), i, 1));
        lastTermId = std::max(lastTermId, integer(t.get(), i, 1));
      }
    }
    SplitWords phrases;
    for (const auto& [token, id] : termIds)
      if (token.find(' ') != std::string::npos) phrases.know(token);
    std::vector<std::string> column;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    Result stale = run(c, "SELECT bucket FROM search_stale ORDER BY bucket");
    // The split words of the buckets to make, first: those buckets then count them as they
    // count the known ones, and only the other buckets' texts need reading for them.
    std::vector<std::string> freshPhrases;
    for (int sb = 0; sb < PQntuples(stale.get()); ++sb) {
      const std::int64_t b = integer(stale.get(), sb, 0);
      Result texts = run(c, "SELECT title, description, content FROM stories WHERE key BETWEEN $1 AND $2",
                         {std::to_string(storykey::bucketFirst(b)), std::to_string(storykey::bucketLast(b))});
      for (int i = 0; i < PQntuples(texts.get()); ++i)
        for (int col = 0; col < 3; ++col) {
          const std::string t = col == 2 ? plainTextFromHtml(text(texts.get(), i, col)) : text(texts.get(), i, col);
          column.clear();
          spans.clear();
          tokens->tokenizeSpans(t, false, [&](std::string_view token, std::size_t start, std::size_t end) {
            column.emplace_back(token);
            spans.emplace_back(start, end);
          });
          phrases.findFresh(t, column, spans);
        }
    }
    std::vector<std::string> got;
    for (const auto& [name, word] : phrases.fresh()) {
      // Searched as a keyword's word is, it must give the same tokens.
      got.clear();
      tokens->tokenize(word, true, [&](std::string_view t) { got.emplace_back(t); });
      std::string asked;
      for (const auto& t : got) asked += (asked.empty() ? "" : " ") + t;
      if (asked == name) freshPhrases.push_back(name);
    }
    for (const auto& name : freshPhrases) phrases.know(name);
    std::set<std::int64_t> made;
    std::unordered_map<std::int64_t, std::int64_t> storiesDelta;  // by term
    for (int sb = 0; sb < PQntuples(stale.get()); ++sb) {
      const std::int64_t b = integer(stale.get(), sb, 0);
      const std::string bucket = std::to_string(b);
      made.insert(b);
      Result g = run(c, "SELECT generation FROM search_buckets WHERE bucket = $1", {bucket});
      const std::int64_t old = PQntuples(g.get()) > 0 ? integer(g.get(), 0, 0) : 0;
      const std::string generation = std::to_string(old + 1);
      // The current generation's stories are counted no more; the one before it is read no more.
      {
        Result counted = run(c, "SELECT term, stories FROM search_lists WHERE bucket = $1 AND generation = $2 AND part = 0",
                             {bucket, std::to_string(old)});
        for (int i = 0; i < PQntuples(counted.get()); ++i)
          storiesDelta[integer(counted.get(), i, 0)] -= integer(counted.get(), i, 1);
      }
      run(c, "DELETE FROM search_lists WHERE bucket = $1 AND generation < $2", {bucket, std::to_string(old)});

      std::vector<std::int64_t> keys;
      std::unordered_map<std::string, std::vector<postings::Posting>> lists;
      std::unordered_map<std::string, std::uint32_t> hits;
      std::int64_t bucketTokens = 0;
      Result texts = run(c, "SELECT key, title, description, content FROM stories WHERE key BETWEEN $1 AND $2 ORDER BY key",
                         {std::to_string(storykey::bucketFirst(b)), std::to_string(storykey::bucketLast(b))});
      for (int i = 0; i < PQntuples(texts.get()); ++i) {
        std::int64_t key = integer(texts.get(), i, 0);
        keys.push_back(key);
        hits.clear();
        std::uint32_t length = 0;
        const std::string columns[] = {text(texts.get(), i, 1), text(texts.get(), i, 2),
                                       plainTextFromHtml(text(texts.get(), i, 3))};
        for (int col = 0; col < 3; ++col) {
          auto weight = static_cast<std::uint32_t>(bm25::kWeights[col]);
          column.clear();
          spans.clear();
          tokens->tokenizeSpans(columns[col], false, [&](std::string_view t, std::size_t start, std::size_t end) {
            column.emplace_back(t);
            spans.emplace_back(start, end);
          });
          length += static_cast<std::uint32_t>(column.size());
          for (const auto& t : column) hits[t] += weight;
          phrases.count(column, weight, hits);
        }
        bucketTokens += length;
        for (auto& [token, frequency] : hits) lists[token].push_back(postings::Posting{key, frequency, length});
      }
      texts.reset();
      run(c, "DELETE FROM search_stale WHERE bucket = $1", {bucket});
      if (keys.empty()) {
        run(c, "DELETE FROM search_buckets WHERE bucket = $1", {bucket});
        continue;
      }
      postings::Layout layout = postings::Layout::of(keys);
      std::vector<std::int64_t> rowTerms, rowParts, rowStories, counted, counts;
      std::vector<std::string> rowBytes;
      std::size_t pending = 0;
      auto flush = [&] {
        if (rowTerms.empty()) return;
        run(c,
            "INSERT INTO search_lists (bucket, generation, term, part, stories, bytes) "
            "SELECT $1, $2, u.term, u.part, u.stories, u.bytes "
            "FROM unnest($3::integer[], $4::integer[], $5::integer[], $6::bytea[]) AS u(term, part, stories, bytes)",
            {bucket, generation, numberArray(rowTerms), numberArray(rowParts), numberArray(rowStories),
             arrayLiteral(rowBytes, [](const std::string& v) { return byteaText(v); })});
        rowTerms.clear();
        rowParts.clear();
        rowStories.clear();
        rowBytes.clear();
        pending = 0;
      };
      std::vector<std::string> fresh;
      for (const auto& [token, list] : lists) {
        auto [it, added] = termIds.emplace(token, lastTermId + 1);
        if (added) {
          ++lastTermId;
          fresh.push_back(token);
        }
        postings::Encoded encoded = postings::encode(list, layout);
        auto n = static_cast<std::int64_t>(list.size());
        counted.push_back(it->second);
        counts.push_back(n);
        for (std::size_t p = 0; p <= encoded.chunks.size(); ++p) {
          rowTerms.push_back(it->second);
          rowParts.push_back(static_cast<std::int64_t>(p));
          rowStories.push_back(p == 0 ? n : 0);
          rowBytes.push_back(p == 0 ? std::move(encoded.head) : std::move(encoded.chunks[p - 1]));
          pending += rowBytes.back().size();
        }
        if (pending > (std::size_t{4} << 20) || rowTerms.size() > 20000) flush();
      }
      flush();
      if (!fresh.empty()) {
        std::vector<std::int64_t> ids;
        for (const auto& t : fresh) ids.push_back(termIds.at(t));
        run(c, "INSERT INTO search_terms (token, id, stories) SELECT u.token, u.id, 0 FROM unnest($1::text[], $2::integer[]) AS u(token, id)",
            {arrayLiteral(fresh, [](const std::string& v) { return v; }), numberArray(ids)});
      }
      for (std::size_t i = 0; i < counted.size(); ++i) storiesDelta[counted[i]] += counts[i];
      run(c,
          "INSERT INTO search_buckets (bucket, generation, stories, tokens, layout) VALUES ($1, $2, $3, $4, $5) "
          "ON CONFLICT (bucket) DO UPDATE SET generation = EXCLUDED.generation, stories = EXCLUDED.stories, "
          "tokens = EXCLUDED.tokens, layout = EXCLUDED.layout",
          {bucket, generation, std::to_string(keys.size()), std::to_string(bucketTokens), byteaText(layout.encode())});
    }
    // Each term's count changes once, not once a bucket: every update leaves a row behind.
    std::vector<std::int64_t> deltaIds, deltas;
    for (const auto& [id, delta] : storiesDelta)
      if (delta != 0) {
        deltaIds.push_back(id);
        deltas.push_back(delta);
      }
    if (!deltaIds.empty())
      run(c, "UPDATE search_terms t SET stories = t.stories + u.n FROM unnest($1::integer[], $2::bigint[]) AS u(id, n) WHERE t.id = u.id",
          {numberArray(deltaIds), numberArray(deltas)});
    for (const auto& name : freshPhrases) addPhraseLists(tokens, termIds, lastTermId, name, made);
  }

  // Lists for a split word first seen in this ingest, in the buckets not made again (`made`
  // counted it): the stories holding all its tokens are read, and their texts tell where the
  // tokens stand together.
  void addPhraseLists(const Tokenizer& tokens, std::unordered_map<std::string, std::int64_t>& termIds,
                      std::int64_t& lastTermId, const std::string& name, const std::set<std::int64_t>& made) {
    PGconn* c = db_.get();
    std::vector<std::int64_t> ids;
    for (std::size_t at = 0, next; at <= name.size(); at = next + 1) {
      next = std::min(name.find(' ', at), name.size());
      auto it = termIds.find(name.substr(at, next - at));
      if (it == termIds.end()) return;
      ids.push_back(it->second);
    }
    // The stories holding every token, by bucket, with their lengths.
    std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::uint32_t>>> candidates;
    std::map<std::int64_t, std::pair<std::int64_t, postings::Layout>> buckets;  // generation, layout
    {
      Result b = run(c, "SELECT bucket, generation, layout FROM search_buckets");
      for (int i = 0; i < PQntuples(b.get()); ++i)
        buckets.emplace(integer(b.get(), i, 0),
                        std::pair{integer(b.get(), i, 1), postings::Layout::decode(bytes(b.get(), i, 2))});
      Result l = run(c,
                     "SELECT l.bucket, l.term, l.part, l.bytes FROM search_lists l JOIN search_buckets b "
                     "ON b.bucket = l.bucket AND b.generation = l.generation WHERE l.term = ANY($1::integer[]) "
                     "ORDER BY l.bucket, l.term, l.part",
                     {numberArray(ids)});
      std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::uint32_t>>> byTerm;
      std::int64_t current = -1;
      auto close = [&] {
        if (current < 0) return;
        std::vector<std::pair<std::int64_t, std::uint32_t>> both;
        for (std::size_t t = 0; t < ids.size(); ++t) {
          auto& keys = byTerm[ids[t]];
          std::sort(keys.begin(), keys.end());
          if (t == 0) {
            both = std::move(keys);
            continue;
          }
          std::vector<std::pair<std::int64_t, std::uint32_t>> next;
          std::set_intersection(both.begin(), both.end(), keys.begin(), keys.end(), std::back_inserter(next),
                                [](const auto& a, const auto& x) { return a.first < x.first; });
          both = std::move(next);
        }
        if (!both.empty() && !made.count(current)) candidates[current] = std::move(both);
        byTerm.clear();
      };
      std::optional<postings::List> head;
      std::vector<postings::Posting> read;
      for (int i = 0; i < PQntuples(l.get()); ++i) {
        std::int64_t bucket = integer(l.get(), i, 0), term = integer(l.get(), i, 1), part = integer(l.get(), i, 2);
        if (bucket != current) {
          close();
          current = bucket;
        }
        std::string data = bytes(l.get(), i, 3);
        if (part == 0) {
          head.emplace(data);
          continue;
        }
        const postings::Layout& layout = buckets.at(bucket).second;
        for (const auto& blk : head->blocks()) {
          if (std::int64_t{blk.chunk} + 1 != part) continue;
          read.clear();
          postings::List::read(blk, layout.blocks().at(blk.index).first, data, read);
          for (const auto& p : read) byTerm[term].emplace_back(p.key, p.length);
        }
      }
      close();
    }
    // Their texts, a batch at a time.
    std::map<std::int64_t, std::vector<postings::Posting>> lists;
    std::int64_t stories = 0;
    std::vector<std::string> column;
    std::unordered_map<std::string, std::uint32_t> hits;
    SplitWords one;
    one.know(name);
    for (const auto& [bucket, keys] : candidates)
      for (std::size_t from = 0; from < keys.size(); from += 2000) {
        std::vector<std::int64_t> batch;
        std::unordered_map<std::int64_t, std::uint32_t> lengths;
        for (std::size_t i = from; i < keys.size() && i < from + 2000; ++i) {
          batch.push_back(keys[i].first);
          lengths[keys[i].first] = keys[i].second;
        }
        Result texts = run(c, "SELECT key, title, description, content FROM stories WHERE key = ANY($1::bigint[]) ORDER BY key",
                           {numberArray(batch)});
        for (int i = 0; i < PQntuples(texts.get()); ++i) {
          hits.clear();
          const std::string columns[] = {text(texts.get(), i, 1), text(texts.get(), i, 2),
                                         plainTextFromHtml(text(texts.get(), i, 3))};
          for (int col = 0; col < 3; ++col) {
            column.clear();
            tokens->tokenize(columns[col], false, [&](std::string_view t) { column.emplace_back(t); });
            one.count(column, static_cast<std::uint32_t>(bm25::kWeights[col]), hits);
          }
          if (hits.empty()) continue;
          std::int64_t key = integer(texts.get(), i, 0);
          lists[bucket].push_back(postings::Posting{key, hits.begin()->second, lengths.at(key)});
          ++stories;
        }
      }
    if (stories == 0) return;
    auto [known, added] = termIds.emplace(name, lastTermId + 1);
    const std::int64_t term = known->second;
    if (added) ++lastTermId;
    run(c,
        "INSERT INTO search_terms (token, id, stories) VALUES ($1, $2, $3) "
        "ON CONFLICT (token) DO UPDATE SET stories = search_terms.stories + EXCLUDED.stories",
        {name, std::to_string(term), std::to_string(stories)});
    for (const auto& [bucket, list] : lists) {
      const auto& [generation, layout] = buckets.at(bucket);
      postings::Encoded encoded = postings::encode(list, layout);
      std::vector<std::int64_t> parts, counts;
      std::vector<std::string> data;
      for (std::size_t p = 0; p <= encoded.chunks.size(); ++p) {
        parts.push_back(static_cast<std::int64_t>(p));
        counts.push_back(p == 0 ? static_cast<std::int64_t>(list.size()) : 0);
        data.push_back(p == 0 ? std::move(encoded.head) : std::move(encoded.chunks[p - 1]));
      }
      run(c,
          "INSERT INTO search_lists (bucket, generation, term, part, stories, bytes) "
          "SELECT $1, $2, $3, u.part, u.stories, u.bytes FROM unnest($4::integer[], $5::integer[], $6::bytea[]) "
          "AS u(part, stories, bytes)",
          {std::to_string(bucket), std::to_string(generation), std::to_string(term), numberArray(parts),
           numberArray(counts), arrayLiteral(data, [](const std::string& v) { return byteaText(v); })});
    }
  }

  std::string uri_;
  std::int64_t now_;
  ConnHandle db_;
  std::set<std::int64_t> partitions_;
  std::set<std::int64_t> staleSeen_;
  std::set<std::string> prepared_;
};

}  // namespace

std::unique_ptr<StoryStore> openPostgresStore(const std::string& uri, std::size_t cacheBytes,
                                              std::int64_t windowPostings) {
  return std::make_unique<PostgresStore>(uri, cacheBytes, windowPostings);
}

std::unique_ptr<StoryWriter> openPostgresWriter(const std::string& uri, std::int64_t now) {
  return std::make_unique<PostgresWriter>(uri, now);
}

}  // namespace orvena::server
