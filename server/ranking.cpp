#include "server/ranking.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <tuple>

#include "server/bm25Rank.h"
#include "server/postings.h"
#include "server/storyKey.h"
#include "server/storyStore.h"

namespace orvena::server::ranking {
namespace {

// Keys grow with time, so the larger key is the newer story.
bool byRelevance(const Candidate& a, const Candidate& b) {
  if (a.matched != b.matched) return a.matched > b.matched;
  if (a.score != b.score) return a.score < b.score;
  return a.id > b.id;
}
bool byTime(const Candidate& a, const Candidate& b) { return a.id > b.id; }

// Relevance from 0 to 1: each matched keyword is worth 1/K, and the bm25 score, relative to
// the best of all matches, fills the share of the last one. It falls in rank order.
double relevance(const Candidate& c, double best, std::size_t keywords) {
  double share = best > 0.0 ? std::max(0.0, -c.score) / best : 1.0;
  return std::clamp((c.matched - 1 + share) / static_cast<double>(keywords), 0.0, 1.0);
}

// The lists merged by key: a story's score is the sum of its keywords' scores, in keyword
// order, which is what bm25 gives for all the keywords' words together.
void mergeByKey(const std::vector<const Matches*>& lists, std::vector<Candidate>& out) {
  if (lists.size() == 1) {
    for (const Match& m : *lists[0]) out.push_back(Candidate{m.id, 1, m.score});
    return;
  }
  std::vector<std::size_t> pos(lists.size(), 0);
  for (;;) {
    std::int64_t next = INT64_MAX;
    for (std::size_t k = 0; k < lists.size(); ++k)
      if (pos[k] < lists[k]->size()) next = std::min(next, (*lists[k])[pos[k]].id);
    if (next == INT64_MAX) break;
    Candidate c{next, 0, 0.0};
    for (std::size_t k = 0; k < lists.size(); ++k) {
      if (pos[k] < lists[k]->size() && (*lists[k])[pos[k]].id == next) {
        c.matched += 1;
        c.score += (*lists[k])[pos[k]].score;
        ++pos[k];
      }
    }
    out.push_back(c);
  }
}

std::vector<Candidate> finish(std::vector<Candidate> candidates, double best, std::size_t keywords,
                              std::size_t count, Ordering ordering) {
  std::size_t n = std::min(candidates.size(), count);
  auto order = ordering == Ordering::MostRecent ? byTime : byRelevance;
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(n), candidates.end(), order);
  candidates.resize(n);
  for (auto& c : candidates) c.relevance = relevance(c, best, keywords);
  return candidates;
}

}  // namespace

std::vector<Candidate> merge(const std::vector<Matches>& lists, std::size_t count, Ordering ordering) {
  std::vector<const Matches*> views;
  std::size_t longest = 0;
  for (const auto& l : lists) {
    views.push_back(&l);
    longest = std::max(longest, l.size());
  }
  std::vector<Candidate> candidates;
  candidates.reserve(longest);
  if (!views.empty()) mergeByKey(views, candidates);
  double best = 0.0;
  for (const auto& c : candidates) best = std::max(best, -c.score);
  return finish(std::move(candidates), best, lists.size(), count, ordering);
}

namespace {

// The most chunks asked for ahead of a search.
constexpr std::size_t kChunksAhead = 16;

// A block of one bucket, with what its bounds promise.
struct BlockRef {
  std::size_t bucket;
  std::size_t slot;  // of its blocks per token
  int possible;   // keywords whose every word has postings in it
  double bound;   // the highest summed score a story in it can have
  std::int64_t first, last;
};

class Search {
 public:
  Search(const PostingsQuery& q, const std::vector<BucketLists>& buckets) : q_(q), buckets_(buckets) {}

  std::vector<Candidate> run(PostingsStatistics* statistics) {
    parse();
    std::sort(refs_.begin(), refs_.end(), [](const BlockRef& a, const BlockRef& b) {
      if (a.possible != b.possible) return a.possible > b.possible;
      return a.bound > b.bound;
    });
    const bool relevant = q_.ordering == Ordering::MostRelevant;
    std::size_t read = 0;
    // Blocks to read before asking ahead again, after the store read only the first chunk
    // asked for (its pages in memory): twice as many each time.
    std::size_t wait = 0, backOff = 1;
    for (std::size_t i = 0; i < refs_.size(); ++i) {
      const BlockRef& ref = refs_[i];
      if (relevant && skippable(ref)) continue;
      ++read;
      if (!q_.chunksAhead) {
      } else if (wait > 0) {
        --wait;
      } else if (const Ahead a = readAhead(i); a == Ahead::OnlyFirst) {
        wait = backOff;
        backOff *= 2;
      } else if (a == Ahead::All) {
        backOff = 1;
      }
      evaluate(ref);
    }
    if (statistics) {
      statistics->blocks += refs_.size();
      statistics->read += read;
    }
    if (relevant) return finish(std::move(heap_), best_, q_.keywords.size(), q_.count, q_.ordering);
    return finish(std::move(all_), best_, q_.keywords.size(), q_.count, q_.ordering);
  }

 private:
  void parse() {
    lists_.resize(buckets_.size());
    slots_.resize(buckets_.size());
    const std::size_t tokens = q_.tokens;
    std::vector<std::size_t> pos(tokens);
    for (std::size_t bi = 0; bi < buckets_.size(); ++bi) {
      const BucketLists& b = buckets_[bi];
      auto& lists = lists_[bi];
      lists.reserve(tokens);
      for (std::size_t t = 0; t < tokens; ++t) {
        if (t < b.heads.size() && b.heads[t]) lists.emplace_back(std::in_place, *b.heads[t]);
        else lists.emplace_back(std::nullopt);
      }
      const auto& blocks = b.layout->blocks();
      // The tokens' blocks walked together by index; each block index gets a slot of one
      // block (or none) per token.
      auto& slots = slots_[bi];
      pos.assign(tokens, 0);
      for (;;) {
        std::uint32_t next = UINT32_MAX;
        for (std::size_t t = 0; t < tokens; ++t)
          if (lists[t] && pos[t] < lists[t]->blocks().size()) next = std::min(next, lists[t]->blocks()[pos[t]].index);
        if (next == UINT32_MAX) break;
        if (next >= blocks.size()) throw IndexError("a postings list of the index is damaged; build it again");
        std::size_t slot = slots.size();
        slots.resize(slot + tokens, nullptr);
        for (std::size_t t = 0; t < tokens; ++t) {
          if (lists[t] && pos[t] < lists[t]->blocks().size() && lists[t]->blocks()[pos[t]].index == next)
            slots[slot + t] = &lists[t]->blocks()[pos[t]++];
        }
        BlockRef ref{bi, slot, 0, 0.0, blocks[next].first, blocks[next].last};
        if (ref.last >= q_.lo && ref.first <= q_.hi && passesKinds(ref.first)) bound(ref, lists, &slots[slot]);
        if (ref.possible > 0) refs_.push_back(ref);
        else slots.resize(slot);
      }
    }
  }

  // How many keywords a story of the block can match, and the best score it can have.
  void bound(BlockRef& ref, const std::vector<std::optional<postings::List>>& lists,
             const postings::Block* const* perToken) const {
    for (const auto& keyword : q_.keywords) {
      double bound = 0.0;
      bool possible = true;
      for (const Word& w : keyword.words) {
        if (w.tokens.size() == 1) {
          const postings::Block* blk = perToken[w.tokens[0]];
          if (!blk) {
            possible = false;
            break;
          }
          const auto& peaks = lists[w.tokens[0]]->peaks();
          double best = 0.0;
          for (std::uint32_t p = blk->firstPeak; p < blk->firstPeak + blk->peaks; ++p)
            best = std::max(best, bm25::term(w.idf, peaks[p].frequency, bm25::norm(peaks[p].length, q_.averageLength)));
          bound += best;
          continue;
        }
        // A phrase's hits are no more than its rarest token's, in a story no shorter than
        // any of them says.
        std::uint32_t frequency = UINT32_MAX, length = 0;
        for (std::size_t t : w.tokens) {
          const postings::Block* blk = perToken[t];
          if (!blk) {
            possible = false;
            break;
          }
          frequency = std::min(frequency, blk->maxFrequency);
          length = std::max(length, blk->minLength);
        }
        if (!possible) break;
        bound += bm25::term(w.idf, frequency, bm25::norm(length, q_.averageLength));
      }
      if (!possible) continue;
      ++ref.possible;
      ref.bound += bound;
    }
  }

  // Whether no story of the block can enter the top nor raise the best score. The bound is
  // widened a little, so that rounding never leaves out a story that ties.
  bool skippable(const BlockRef& ref) const {
    if (heap_.size() < q_.count) return false;
    const Candidate& worst = heap_.front();
    double bound = ref.bound * (1.0 + 1e-9);
    bool cannotEnter = ref.possible < worst.matched || (ref.possible == worst.matched && bound < -worst.score);
    return cannotEnter && bound <= best_;
  }

  void evaluate(const BlockRef& ref) {
    const postings::Block* const* perToken = &slots_[ref.bucket][ref.slot];
    const std::size_t tokens = q_.tokens;
    decoded_.resize(tokens);
    for (std::size_t t = 0; t < tokens; ++t) {
      decoded_[t].clear();
      if (!perToken[t] || !needed(t, perToken)) continue;
      const postings::Block& blk = *perToken[t];
      auto& chunk = chunks_[std::make_tuple(ref.bucket, t, blk.chunk)];
      if (!chunk) chunk = q_.chunk(ref.bucket, t, blk.chunk);
      if (!chunk) throw IndexError("a postings list of the index is damaged; build it again");
      postings::List::read(blk, *buckets_[ref.bucket].layout, *chunk, decoded_[t]);
    }
    matches_.resize(q_.keywords.size());
    std::vector<const Matches*> views;
    for (std::size_t k = 0; k < q_.keywords.size(); ++k) {
      matches_[k].clear();
      const Keyword& keyword = q_.keywords[k];
      if (keyword.hasPhrase) {
        if (possibleIn(keyword, perToken)) phraseMatches(k, ref, matches_[k]);
      } else {
        keywordMatches(keyword, matches_[k]);
      }
      if (!matches_[k].empty()) views.push_back(&matches_[k]);
    }
    if (views.empty()) return;
    found_.clear();
    mergeByKey(views, found_);
    for (const Candidate& c : found_) {
      best_ = std::max(best_, -c.score);
      if (q_.ordering != Ordering::MostRelevant) {
        all_.push_back(c);
      } else if (heap_.size() < q_.count) {
        heap_.push_back(c);
        std::push_heap(heap_.begin(), heap_.end(), byRelevance);
      } else if (byRelevance(c, heap_.front())) {
        std::pop_heap(heap_.begin(), heap_.end(), byRelevance);
        heap_.back() = c;
        std::push_heap(heap_.begin(), heap_.end(), byRelevance);
      }
    }
  }

  enum class Ahead { NotAsked, All, OnlyFirst };

  // Before block `i` is read, when it lacks a chunk: asks for the missing chunks of it and of
  // the blocks after it that cannot be passed over yet, together (the top only rises, so a
  // block passed over now would be later too). The store may give only the first, as when
  // its pages are in memory.
  Ahead readAhead(std::size_t i) {
    std::vector<ChunkRef> ahead;
    const bool relevant = q_.ordering == Ordering::MostRelevant;
    for (std::size_t j = i; j < refs_.size() && ahead.size() < kChunksAhead; ++j) {
      const BlockRef& ref = refs_[j];
      if (j > i && relevant && skippable(ref)) continue;
      const postings::Block* const* perToken = &slots_[ref.bucket][ref.slot];
      for (std::size_t t = 0; t < q_.tokens; ++t) {
        if (!perToken[t] || !needed(t, perToken)) continue;
        const ChunkRef c{ref.bucket, t, perToken[t]->chunk};
        if (chunks_.count(std::make_tuple(c.bucket, c.token, c.chunk))) continue;
        if (std::none_of(ahead.begin(), ahead.end(), [&](const ChunkRef& a) {
              return a.bucket == c.bucket && a.token == c.token && a.chunk == c.chunk;
            }))
          ahead.push_back(c);
      }
      if (j == i && ahead.empty()) return Ahead::NotAsked;  // block i has its chunks
    }
    if (ahead.empty()) return Ahead::NotAsked;
    auto got = q_.chunksAhead(ahead);
    bool all = got.size() == ahead.size();
    for (std::size_t k = 0; k < ahead.size() && k < got.size(); ++k) {
      if (got[k]) chunks_[std::make_tuple(ahead[k].bucket, ahead[k].token, ahead[k].chunk)] = got[k];
      else all = false;
    }
    return all ? Ahead::All : Ahead::OnlyFirst;
  }

  // Whether a keyword that can match in the block reads the token's postings: the keywords
  // with a phrase are found by the full-text index instead.
  bool needed(std::size_t token, const postings::Block* const* perToken) const {
    for (const auto& k : q_.keywords) {
      if (k.hasPhrase || !possibleIn(k, perToken)) continue;
      for (const Word& w : k.words)
        if (w.tokens[0] == token) return true;
    }
    return false;
  }

  bool passesKinds(std::int64_t key) const {
    return ((q_.categories >> storykey::categoryValue(key)) & 1) && ((q_.mediaTypes >> storykey::mediaValue(key)) & 1);
  }

  static bool possibleIn(const Keyword& keyword, const postings::Block* const* perToken) {
    for (const Word& w : keyword.words)
      for (std::size_t t : w.tokens)
        if (!perToken[t]) return false;
    return true;
  }

  // The matches of a keyword with a phrase in the block: asked of the full text once for the
  // whole window, the first time a block needs them. A rare phrase of common tokens leaves
  // every block's bound high, so that nearly every block is read, and one question per block
  // cost the full-text index the tokens' lists each time.
  void phraseMatches(std::size_t k, const BlockRef& ref, Matches& out) {
    if (windowMatches_.size() < q_.keywords.size()) windowMatches_.resize(q_.keywords.size());
    auto& all = windowMatches_[k];
    if (!all) q_.fullText(k, q_.lo, q_.hi, q_.categories, q_.mediaTypes, all.emplace());
    const std::int64_t lo = std::max(q_.lo, ref.first), hi = std::min(q_.hi, ref.last);
    // The block's range holds stories of other kinds too, which are in their own blocks.
    const int category = storykey::categoryValue(ref.first), media = storykey::mediaValue(ref.first);
    auto it = std::lower_bound(all->begin(), all->end(), lo, [](const Match& m, std::int64_t key) { return m.id < key; });
    for (; it != all->end() && it->id <= hi; ++it)
      if (storykey::categoryValue(it->id) == category && storykey::mediaValue(it->id) == media) out.push_back(*it);
  }

  // The stories of the decoded block that hold every word of the keyword (each one token)
  // and pass the request's window and kinds, scored.
  void keywordMatches(const Keyword& k, Matches& out) {
    std::size_t shortest = k.words[0].tokens[0];
    for (const Word& w : k.words) {
      std::size_t t = w.tokens[0];
      if (decoded_[t].empty()) return;
      if (decoded_[t].size() < decoded_[shortest].size()) shortest = t;
    }
    const std::size_t n = k.words.size();
    cursor_.assign(n, 0);
    for (const postings::Posting& p : decoded_[shortest]) {
      if (p.key < q_.lo || p.key > q_.hi) continue;
      bool all = true;
      for (std::size_t i = 0; i < n && all; ++i) {
        const auto& list = decoded_[k.words[i].tokens[0]];
        std::size_t& at = cursor_[i];
        while (at < list.size() && list[at].key < p.key) ++at;
        all = at < list.size() && list[at].key == p.key;
      }
      if (!all) continue;
      double norm = bm25::norm(p.length, q_.averageLength);
      double score = 0.0;
      for (std::size_t i = 0; i < n; ++i)
        score += bm25::term(k.words[i].idf, decoded_[k.words[i].tokens[0]][cursor_[i]].frequency, norm);
      out.push_back(Match{p.key, -score});
    }
  }

  const PostingsQuery& q_;
  const std::vector<BucketLists>& buckets_;
  std::vector<std::vector<std::optional<postings::List>>> lists_;
  std::vector<std::vector<const postings::Block*>> slots_;  // per bucket
  std::map<std::tuple<std::size_t, std::size_t, std::uint32_t>, std::shared_ptr<const std::string>> chunks_;
  std::vector<BlockRef> refs_;
  std::vector<Candidate> heap_, all_, found_;
  double best_ = 0.0;
  std::vector<std::vector<postings::Posting>> decoded_;
  std::vector<Matches> matches_;
  std::vector<std::optional<Matches>> windowMatches_;  // per keyword with a phrase, once asked
  std::vector<std::size_t> cursor_;
};

}  // namespace

std::vector<Candidate> top(const PostingsQuery& query, const std::vector<BucketLists>& buckets,
                           PostingsStatistics* statistics) {
  if (query.count == 0 || query.keywords.empty()) return {};
  return Search(query, buckets).run(statistics);
}

}  // namespace orvena::server::ranking
