#pragma once
// The SQLite index's rank function: bm25 as FTS5 computes it (title 10, description 4,
// content 1), with the corpus statistics each phrase needs (how many stories hold it) kept
// per match expression. FTS5's own bm25 counts them by reading the phrase's postings over the
// whole corpus on every query, so a search would cost the corpus, not its window; a served
// index never changes, so the counts can be kept.
#include <sqlite3.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvena::server {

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
