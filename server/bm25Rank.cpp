/*
 * Registers two FTS5 auxiliary functions on a SQLite connection. orvena_rank scores a row with
 * BM25, using index-wide statistics obtained once per query and then, for each row, its weighted
 * phrase hits and length. orvena_hits returns just the hits and length of a row, packed into one
 * integer, and needs no statistics. SQLite errors inside a query are reported through the result
 * context, while a failed registration throws IndexError.
 */
#include "server/bm25Rank.h"

#include <cmath>

#include "server/storyStore.h"
#include "server/textTokens.h"

namespace orvena::server {
namespace {

// xQueryPhrase calls this once per row holding the phrase, so it counts rows, not occurrences. Any
// other return value than SQLITE_OK would end the walk.
int countRow(const Fts5ExtensionApi*, Fts5Context*, void* count) {
  ++*static_cast<std::int64_t*>(count);
  return SQLITE_OK;
}

// On failure rc is set and the statistics are incomplete, so the caller must check rc before using
// them.
Bm25Rank::Statistics compute(const Fts5ExtensionApi* api, Fts5Context* ctx, int& rc) {
  Bm25Rank::Statistics s;
  sqlite3_int64 rows = 0, tokens = 0;
  rc = api->xRowCount(ctx, &rows);
  // Column -1 means all columns together.
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(ctx, -1, &tokens);
  s.averageLength = bm25::averageLength(rows, tokens);
  int phrases = api->xPhraseCount(ctx);
  for (int i = 0; i < phrases && rc == SQLITE_OK; ++i) {
    std::int64_t hits = 0;
    rc = api->xQueryPhrase(ctx, i, &hits, countRow);
    s.idf.push_back(bm25::idf(rows, hits));
  }
  return s;
}

using Held = std::shared_ptr<const Bm25Rank::Statistics>;

void rank(const Fts5ExtensionApi* api, Fts5Context* ctx, sqlite3_context* out, int nVal, sqlite3_value** apVal) {
  auto* self = static_cast<Bm25Rank*>(api->xUserData(ctx));
  // Fetched once per query, then held in the query's auxiliary data.
  auto* held = static_cast<Held*>(api->xGetAuxdata(ctx, 0));
  if (!held) {
    const unsigned char* key = nVal > 0 ? sqlite3_value_text(apVal[0]) : nullptr;
    if (!key) {
      sqlite3_result_error(out, "orvena_rank needs the match expression", -1);
      return;
    }
    int rc = SQLITE_OK;
    Held s = self->statistics(reinterpret_cast<const char*>(key), [&] { return compute(api, ctx, rc); });
    // rc changes only if the lambda ran; statistics supplied without it leave SQLITE_OK in place.
    if (rc != SQLITE_OK) {
      sqlite3_result_error_code(out, rc);
      return;
    }
    // A shared_ptr on the heap, so the query keeps its statistics alive whoever else lets go of
    // them.
    held = new Held(std::move(s));
    // FTS5 owns held from here and runs the deleter even when this call fails, so the error path
    // must not delete it.
    rc = api->xSetAuxdata(ctx, held, [](void* p) { delete static_cast<Held*>(p); });
    if (rc != SQLITE_OK) {
      sqlite3_result_error_code(out, rc);
      return;
    }
  }
  const Bm25Rank::Statistics& s = **held;

  // Reused from row to row to save allocations; assign clears the previous row's counts.
  thread_local std::vector<double> freq;
  std::size_t phrases = s.idf.size();
  freq.assign(phrases, 0.0);
  int instances = 0;
  int rc = api->xInstCount(ctx, &instances);
  for (int i = 0; i < instances && rc == SQLITE_OK; ++i) {
    int phrase = 0, column = 0, offset = 0;
    rc = api->xInst(ctx, i, &phrase, &column, &offset);
    // Each hit adds its column's weight to its own phrase; the bounds keep both array accesses in
    // range.
    if (rc == SQLITE_OK && phrase >= 0 && static_cast<std::size_t>(phrase) < phrases && column >= 0 && column < 3)
      freq[phrase] += bm25::kWeights[column];
  }
  int length = 0;
  if (rc == SQLITE_OK) rc = api->xColumnSize(ctx, -1, &length);
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(out, rc);
    return;
  }
  double norm = bm25::norm(length, s.averageLength);
  double score = 0.0;
  for (std::size_t i = 0; i < phrases; ++i) score += bm25::term(s.idf[i], freq[i], norm);
  // Lower is better, as with bm25().
  sqlite3_result_double(out, -score);
}

// Unlike rank, adds the hits of all phrases into one sum.
void hitCount(const Fts5ExtensionApi* api, Fts5Context* ctx, sqlite3_context* out, int, sqlite3_value**) {
  double frequency = 0.0;
  int instances = 0;
  int rc = api->xInstCount(ctx, &instances);
  for (int i = 0; i < instances && rc == SQLITE_OK; ++i) {
    int phrase = 0, column = 0, offset = 0;
    rc = api->xInst(ctx, i, &phrase, &column, &offset);
    if (rc == SQLITE_OK && column >= 0 && column < 3) frequency += bm25::kWeights[column];
  }
  int length = 0;
  if (rc == SQLITE_OK) rc = api->xColumnSize(ctx, -1, &length);
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(out, rc);
    return;
  }
  // The whole part of the frequency goes in the upper 32 bits, the length in the lower: 3 and 120
  // give 3 * 2^32 + 120 = 12884902008.
  sqlite3_result_int64(out, static_cast<sqlite3_int64>(frequency) << 32 | static_cast<std::uint32_t>(length));
}

}  // namespace

void installHitCount(sqlite3* db) {
  fts5_api* api = fts5Api(db);
  if (!api || api->xCreateFunction(api, "orvena_hits", nullptr, hitCount, nullptr) != SQLITE_OK)
    throw IndexError("cannot register the hit count function");
}

// SQLite keeps the bare pointer to this object and does not free it, so the object must stay in
// place as long as the connection can call orvena_rank.
void Bm25Rank::install(sqlite3* db) {
  fts5_api* api = fts5Api(db);
  if (!api || api->xCreateFunction(api, "orvena_rank", this, rank, nullptr) != SQLITE_OK)
    throw IndexError("cannot register the rank function");
}

}  // namespace orvena::server
