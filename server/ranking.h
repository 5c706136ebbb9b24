#pragma once
// How the SQLite index ranks: stories that match more keywords first, then by the summed
// bm25 of the keywords they match, then the newer first; relevance from 0 to 1 beside. Two
// ways to the same answer: merging each keyword's full list of matches (for what the
// postings cannot answer), and the top of the postings, reading only the blocks whose
// bounds can still reach it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/postings.h"
#include "server/searchRequest.h"

namespace orvena::server::ranking {

struct Candidate {
  std::int64_t id;
  int matched;   // keywords
  double score;  // the summed bm25 scores, negated: lower is better
  double relevance = 0.0;
};

// One keyword's matches, by ascending key.
struct Match {
  std::int64_t id;
  double score;  // bm25 negated
};
using Matches = std::vector<Match>;

// The best `count` of the keywords' match lists, in the request's order.
std::vector<Candidate> merge(const std::vector<Matches>& lists, std::size_t count, Ordering ordering);

// A word of a keyword: one token, or a phrase of several (a word the tokenizer splits).
struct Word {
  std::vector<std::size_t> tokens;  // indexes into the buckets' lists
  double idf;
};

struct Keyword {
  std::vector<Word> words;
  // A phrase needs the tokens' positions, which postings do not keep: its stories are found
  // and scored by `PostingsQuery::fullText`, the postings giving only the bounds.
  bool hasPhrase = false;
};

// Chunk C of token T's list in bucket B (an index into the buckets searched).
struct ChunkRef {
  std::size_t bucket, token;
  std::uint32_t chunk;
};

// A search over the postings of the buckets a window touches.
struct PostingsQuery {
  std::size_t tokens = 0;
  std::vector<Keyword> keywords;
  // Appends keyword K's matches between two keys of the kinds in two bit sets (as in
  // SearchRequest), by ascending key.
  std::function<void(std::size_t k, std::int64_t lo, std::int64_t hi, std::uint8_t categories, std::uint8_t mediaTypes,
                     Matches& out)>
      fullText;
  // Chunk C of token T's list in bucket B (an index into the buckets searched); null when
  // the index has none.
  std::function<std::shared_ptr<const std::string>(std::size_t b, std::size_t t, std::uint32_t c)> chunk;
  // Optional: the chunks the search is likely to read first, asked for together before it
  // reads any, so that they can be read at once. Gives them in the same order, null for each
  // not read (`chunk` is asked for it when it is needed).
  std::function<std::vector<std::shared_ptr<const std::string>>(const std::vector<ChunkRef>&)> chunksAhead;
  double averageLength = 0.0;
  std::int64_t lo = 0, hi = -1;  // keys, both included
  std::uint8_t categories = kAllKinds, mediaTypes = kAllKinds;
  std::size_t count = 0;
  Ordering ordering = Ordering::MostRelevant;
};

struct BucketLists {
  const postings::Layout* layout;
  std::vector<std::shared_ptr<const std::string>> heads;  // of each token's list; null when it has none there
};

struct PostingsStatistics {
  std::size_t blocks = 0;  // that could hold a match
  std::size_t read = 0;    // of them
};

// The same answer as merging the keywords' full lists. Throws IndexError on a damaged list.
std::vector<Candidate> top(const PostingsQuery& query, const std::vector<BucketLists>& buckets,
                           PostingsStatistics* statistics = nullptr);

}  // namespace orvena::server::ranking
