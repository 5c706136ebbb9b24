#pragma once
// The SQLite index's rank function: bm25 as FTS5 computes it (title 10, description 4,
// content 1), with the corpus statistics each phrase needs (how many stories hold it) kept
// per match expression. FTS5's own bm25 counts them by reading the phrase's postings over the
// whole corpus on every query, so a search would cost the corpus, not its window; a served
// index never changes, so the counts can be kept.
#include <sqlite3.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvena::server {

// Okapi BM25 with FTS5's constants; a column's weight multiplies each of its hits. The SQLite
// index's own postings rank with the same functions, in the same order of operations, so both
// give the same scores to the last bit.
namespace bm25 {
inline constexpr double kK1 = 1.2;
inline constexpr double kB = 0.75;
inline constexpr double kWeights[] = {10.0, 4.0, 1.0};  // title, description, body

// A phrase found in `hits` of `rows` stories; as FTS5 does, one in most stories still counts
// a little.
inline double idf(std::int64_t rows, std::int64_t hits) {
  double v = std::log((static_cast<double>(rows - hits) + 0.5) / (static_cast<double>(hits) + 0.5));
  return v > 0.0 ? v : 1e-6;
}
inline double averageLength(std::int64_t rows, std::int64_t tokens) {
  return rows > 0 ? static_cast<double>(tokens) / static_cast<double>(rows) : 0.0;
}
inline double norm(double length, double average) {
  return kK1 * (1.0 - kB + kB * (average > 0.0 ? length / average : 0.0));
}
// One phrase's share of a story's score: `frequency` is its weighted count of hits.
inline double term(double idf, double frequency, double norm) {
  return idf * frequency * (kK1 + 1.0) / (frequency + norm);
}
}  // namespace bm25

// Registers orvena_hits(stories_fts) on the connection: a row's weighted hits of the match
// expression's phrases (as orvena_rank counts them) times 2^32, plus the row's tokens in all
// columns; what a postings list keeps of a story. Throws IndexError.
void installHitCount(sqlite3* db);

class Bm25Rank {
 public:
  // Registers orvena_rank(stories_fts, EXPRESSION) on the connection; EXPRESSION must be the
  // query's match expression, the key of the kept statistics. Throws IndexError.
  void install(sqlite3* db);

  struct Statistics {
    std::vector<double> idf;  // per phrase of the expression
    double averageLength = 0.0;
  };

  // The statistics of an expression, made by `compute` when not kept yet.
  template <class Compute>
  std::shared_ptr<const Statistics> statistics(const std::string& expression, Compute compute) {
    {
      std::lock_guard lock(mutex_);
      if (auto it = kept_.find(expression); it != kept_.end()) return it->second;
    }
    auto s = std::make_shared<const Statistics>(compute());
    std::lock_guard lock(mutex_);
    // A flood of distinct keywords must not grow this without bound.
    if (kept_.size() >= kMaxKept) kept_.clear();
    kept_.emplace(expression, s);
    return s;
  }

 private:
  static constexpr std::size_t kMaxKept = 100000;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const Statistics>> kept_;
};

}  // namespace orvena::server
