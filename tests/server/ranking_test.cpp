// The postings lists and the ranking that reads only the blocks that can still reach the top:
// against merging every keyword's full list, on random corpora with small blocks; and the
// threads that read beside a search.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>

#include "server/bm25Rank.h"
#include "server/postings.h"
#include "server/ranking.h"
#include "server/readerThreads.h"
#include "server/storyKey.h"
#include "server/storyStore.h"

namespace orvena::server {
namespace {

using postings::Posting;

// Puts the postings code, the ranking built on it and the reader threads through cases whose right
// answers are known or worked out the slow way. Hand-made keys go through a layout, an encoded
// list and back, and then damaged bytes must raise IndexError. For the ranking, Corpus draws
// random stories, cuts them into lists per bucket with lists() and finds full matches with
// matches(); ranking::top over the first must equal ranking::merge over the second. lists()
// refills chunksOf, which the query's callbacks read, so its buckets hold good only until its next
// call. The last test tallies mistakes from eight calling threads in one atomic counter.
std::int64_t keyOf(std::int64_t second, Category c, MediaType m) { return storykey::make(second, c, m, 0); }

// Over a layout of blocks only and over one that keeps the stories' keys and lengths.
TEST(ServerPostings, ListsReadBackBlockByBlock) {
  // Seven news stories on the web and three science podcasts, interleaved in time.
  std::vector<std::int64_t> keys;
  // The remainder by 3 decides the kind: stories 2, 5 and 8 are the podcasts, the other seven the
  // news.
  for (int i = 0; i < 10; ++i)
    keys.push_back(i % 3 == 2 ? keyOf(1000 + i, Category::Science, MediaType::Podcasts)
                              : keyOf(1000 + i, Category::News, MediaType::Web));
  std::sort(keys.begin(), keys.end());
  // Lengths go by position in the sorted keys, so the postings below have to repeat them: keys[5]
  // has 4000000 both here and there.
  const std::vector<std::uint32_t> lengths = {300, 301, 90, 7, 8, 4000000, 9, 10, 11, 12};
  for (bool withStories : {false, true}) {
    SCOPED_TRACE(withStories ? "with stories" : "blocks only");
    auto layout = withStories ? postings::Layout::withStories(keys, lengths, 4) : postings::Layout::of(keys, 4);
    // Blocks hold one kind each, by time: news 4 + 3, science 3.
    ASSERT_EQ(layout.blocks().size(), 3u);
    auto back = withStories ? postings::Layout::decodeWithStories(layout.encode()) : postings::Layout::decode(layout.encode());
    ASSERT_EQ(back.blocks().size(), 3u);
    ASSERT_EQ(back.hasStories(), withStories);
    for (std::uint32_t b = 0; b < 3; ++b) {
      EXPECT_EQ(back.blocks()[b].first, layout.blocks()[b].first);
      EXPECT_EQ(back.blocks()[b].last, layout.blocks()[b].last);
      EXPECT_EQ(storykey::categoryValue(layout.blocks()[b].first), storykey::categoryValue(layout.blocks()[b].last));
    }
    // Ranges of different kinds overlap: science story 2 falls between news stories 0 and 4 of the
    // first block. A range alone does not settle the block, so the media type is compared as well.
    for (std::int64_t k : keys) {
      const auto& r = layout.blocks()[layout.blockOf(k)];
      EXPECT_TRUE(k >= r.first && k <= r.last && storykey::mediaValue(k) == storykey::mediaValue(r.first));
    }

    // Stories 0 (news), 2 and 5 (science), 9 (news, the second news block); by key.
    std::vector<Posting> list = {{keys[0], 10, 300}, {keys[2], 1, 90}, {keys[5], 25, 4000000}, {keys[9], 4, 12}};
    // A story with fewer hits and more length than another of its block is no peak.
    list.insert(list.begin() + 1, Posting{keys[1], 3, 301});
    postings::Encoded encoded = postings::encode(list, layout);
    ASSERT_EQ(encoded.chunks.size(), 1u);
    // The head alone gives the blocks and their peaks; the postings come from List::read, out of
    // the chunk that the block names.
    postings::List read(encoded.head);
    ASSERT_EQ(read.blocks().size(), 3u);
    std::vector<std::vector<std::uint32_t>> peaks;
    std::vector<Posting> all;
    for (const auto& b : read.blocks()) {
      std::vector<std::uint32_t> p;
      for (std::uint32_t i = b.firstPeak; i < b.firstPeak + b.peaks; ++i)
        p.insert(p.end(), {read.peaks()[i].frequency, read.peaks()[i].length});
      peaks.push_back(p);
      // Read with the decoded layout, not the one the list was encoded with, so whatever reading
      // needs must have survived encode and decode.
      postings::List::read(b, back, encoded.chunks[b.chunk], all);
    }
    // A list's block carries the number of its block in the layout, which is where its first and
    // last keys are found.
    std::uint32_t news = read.blocks()[0].index;
    EXPECT_EQ(storykey::categoryValue(layout.blocks()[news].first), static_cast<int>(Category::News));
    // A peak is a posting that no other of its block matches or beats on both counts, more hits
    // and less length. In the first news block 3 hits at length 301 lose to 10 at 300. In the
    // science block 25 hits at 4000000 and 1 hit at 90 both stay, as each wins on one count; the
    // one with more hits comes first.
    EXPECT_EQ(peaks, (std::vector<std::vector<std::uint32_t>>{{10, 300}, {4, 12}, {25, 4000000, 1, 90}}));
    // Reading by block gives both news blocks before the science one, so story 9 comes ahead of 2
    // and 5. Sorting by key lines the postings up with the list again.
    std::sort(all.begin(), all.end(), [](const Posting& a, const Posting& b) { return a.key < b.key; });
    ASSERT_EQ(all.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(all[i].key, list[i].key);
      EXPECT_EQ(all[i].frequency, list[i].frequency);
      EXPECT_EQ(all[i].length, list[i].length);
    }
  }
}

TEST(ServerPostings, DamagedListsAreRefused) {
  for (bool withStories : {false, true}) {
    SCOPED_TRACE(withStories ? "with stories" : "blocks only");
    // Blocks of two put 5 and 7 in the first and 150 in the second, so the good list has two
    // blocks that share one chunk.
    auto layout = withStories ? postings::Layout::withStories({5, 7, 150}, {10, 11, 12}, 2)
                              : postings::Layout::of({5, 7, 150}, 2);
    postings::Encoded good = postings::encode({{5, 1, 10}, {7, 2, 11}, {150, 3, 12}}, layout);
    ASSERT_EQ(good.chunks.size(), 1u);
    const std::string& head = good.head;
    const std::string& chunk = good.chunks[0];
    std::string unterminated = chunk;
    // A set high bit promises another byte, and none follows.
    unterminated.back() = static_cast<char>(0x80);
    // At seven bits a byte, ten bytes are enough for 64 bits; eleven that all ask for more run
    // past that.
    const std::string ff(11, static_cast<char>(0xff));
    struct Case {
      const char* name;
      std::string head, chunk;
    };
    std::vector<Case> cases = {
        {"empty head", "", chunk},
        {"head cut short", head.substr(0, 3), chunk},
        {"a byte too many in the head", head + "x", chunk},
        {"varint past 64 bits", ff, chunk},
        {"chunk cut short", head, chunk.substr(0, chunk.size() - 1)},
        {"unterminated varint in the chunk", head, unterminated},
        {"chunk missing", head, ""},
    };
    // Places of the first block's two stories: 0 and 0 after it; here 0 and 5.
    if (withStories) cases.push_back({"a place past its block", head, std::string("\x00\x01\x05\x02\x00\x03", 6)});
    // The constructor and the reading of each block stand in one statement, since damage to the
    // head or the chunk may show at either step.
    for (const auto& c : cases) {
      EXPECT_THROW(
          {
            postings::List l(c.head);
            std::vector<Posting> out;
            for (const auto& blk : l.blocks()) postings::List::read(blk, layout, c.chunk, out);
          },
          IndexError)
          << c.name;
    }
  }
  for (const std::string& bytes : {std::string(1, static_cast<char>(0x80)),
                                   postings::Layout::of({5, 7, 150}, 2).encode() + "x",
                                   postings::Layout::of({150, 5}, 1).encode().substr(0, 1) + std::string("\x96\x01\x00\x05\x00")})
    EXPECT_THROW(postings::Layout::decode(bytes), IndexError);
  // Two keys of the same second that differ only in category. Taking the smaller first keeps the
  // unsigned gap between them from wrapping round.
  const std::int64_t science = keyOf(1, Category::Science, MediaType::Web), news = keyOf(1, Category::News, MediaType::Web);
  const auto lower = static_cast<std::uint64_t>(std::min(science, news)), higher = static_cast<std::uint64_t>(std::max(science, news));
  // Writes the values as varints, the low seven bits first, with the high bit set while more
  // follow: 200 becomes the bytes C8 01.
  auto oneBlock = [](std::vector<std::uint64_t> values) {
    std::string out;
    for (std::uint64_t v : values) {
      for (; v >= 0x80; v >>= 7) out += static_cast<char>((v & 0x7f) | 0x80);
      out += static_cast<char>(v);
    }
    return out;
  };
  // One block of two stories: the first key, the gap to the second, then the two lengths. The
  // check after it makes sure that this reads well, so that the refusals below come from the
  // damage and not from the form.
  const std::string good = oneBlock({1, 2, static_cast<std::uint64_t>(news), 3, 10, 11});
  ASSERT_EQ(postings::Layout::decodeWithStories(good).keysOf(0)[1], news + 3);
  struct Damaged {
    const char* name;
    std::string bytes;
  };
  // Each entry departs from that form in one respect. A gap of 0 makes the second key equal the
  // first, and a gap of higher - lower lands on the other category. The count of 200 stands before
  // at most 13 bytes, too few for even one byte a story.
  const Damaged damaged[] = {
      {"cut short", good.substr(0, good.size() - 1)},
      {"a byte too many", good + "x"},
      {"a key twice", oneBlock({1, 2, static_cast<std::uint64_t>(news), 0, 10, 11})},
      {"kinds mixed in a block",
       oneBlock({1, 2, lower, higher - lower, 10, 11})},
      {"more stories than bytes", oneBlock({1, 200, static_cast<std::uint64_t>(news), 3, 10, 11})},
      {"an empty block", oneBlock({1, 0})},
  };
  for (const auto& d : damaged) EXPECT_THROW(postings::Layout::decodeWithStories(d.bytes), IndexError) << d.name;
}

// A random corpus: stories with a length and, per token, a weighted count of hits. A phrase
// (two tokens) is in a story holding both, now and then, with no more hits than either.
struct Corpus {
  struct Doc {
    std::int64_t key;
    std::uint32_t length;
    // Token number to hits. A token that the story lacks has no entry, so a stored count is at
    // least 1.
    std::map<std::size_t, std::uint32_t> frequency;
  };
  std::vector<Doc> docs;  // by key
  std::size_t tokens = 6;
  double average = 0.0;

  Corpus(std::mt19937_64& rng, int stories, int buckets) {
    std::uniform_int_distribution<std::int64_t> bucket(0, buckets - 1), offset(0, (std::int64_t{1} << 41) - 1);
    std::uniform_int_distribution<std::uint32_t> length(5, 400), hits(1, 30);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Tokens from common to rare.
    const double chance[] = {0.9, 0.6, 0.4, 0.2, 0.08, 0.02};
    // The set drops keys drawn twice and keeps the rest in order. The loop therefore runs until
    // there are enough different keys, and docs comes out sorted without a further step.
    std::set<std::int64_t> keys;
    while (keys.size() < static_cast<size_t>(stories))
      keys.insert(storykey::bucketFirst(100 + bucket(rng)) + offset(rng));
    double total = 0;
    for (std::int64_t k : keys) {
      Doc d{k, length(rng), {}};
      // Each token is drawn by itself, so a story may end up with none. It still counts in the
      // average length and takes a place in its bucket's layout.
      for (std::size_t t = 0; t < tokens; ++t)
        if (u(rng) < chance[t]) d.frequency[t] = hits(rng);
      total += d.length;
      docs.push_back(std::move(d));
    }
    average = total / static_cast<double>(docs.size());
  }

  // Gives a word's hits in a story, 0 for no match. The word needs at least one token, or the
  // starting value could come back as the result.
  static std::uint32_t phraseHits(const Doc& d, const std::vector<std::size_t>& tokens) {
    std::uint32_t f = UINT32_MAX;
    for (std::size_t t : tokens) {
      auto it = d.frequency.find(t);
      if (it == d.frequency.end()) return 0;
      f = std::min(f, it->second);
    }
    // A single token keeps its count. A phrase is missing where the key divides by 3 and elsewhere
    // loses a third of the rarer token's hits: with 10 and 7 hits, 7 - 7 / 3 = 5. A count of 1
    // stays 1, so a phrase that is present never turns into 0.
    return tokens.size() == 1 || d.key % 3 ? f - f / 3 * (tokens.size() > 1) : 0;
  }

  // Every keyword's matches in the window, as the full-text index would give them.
  ranking::Matches matches(const ranking::Keyword& k, std::int64_t lo, std::int64_t hi, std::uint8_t cats,
                           std::uint8_t media) const {
    ranking::Matches out;
    for (const Doc& d : docs) {
      // Both ends of the window belong to it, and bit n of a mask lets through the kind whose
      // value is n.
      if (d.key < lo || d.key > hi || !((cats >> storykey::categoryValue(d.key)) & 1) ||
          !((media >> storykey::mediaValue(d.key)) & 1))
        continue;
      double norm = bm25::norm(d.length, average), score = 0.0;
      // A keyword needs each of its words: one word without hits drops the story, whatever the
      // others scored.
      bool all = true;
      for (const auto& w : k.words) {
        std::uint32_t f = phraseHits(d, w.tokens);
        if (!f) all = false;
        else score += bm25::term(w.idf, f, norm);
      }
      // The sum is negated, so a better match has the lower score.
      if (all) out.push_back({d.key, -score});
    }
    return out;
  }

  // Per bucket, each token's list, in blocks of `blockStories`.
  // Per bucket and token, its list's chunks.
  mutable std::vector<std::vector<std::vector<std::string>>> chunksOf;

  std::vector<ranking::BucketLists> lists(std::size_t blockStories, bool withStories,
                                          std::vector<postings::Layout>& layouts) const {
    // The chunks stay here while the buckets get only heads, so query.chunk can hand them out one
    // at a time. The member is mutable because this const method refills it.
    chunksOf.clear();
    // The map runs by ascending bucket, and out, layouts and chunksOf all grow in that order, so
    // one index serves the three. Keys within a bucket stay sorted because docs is.
    std::map<std::int64_t, std::vector<const Doc*>> byBucket;
    for (const Doc& d : docs) byBucket[storykey::bucket(d.key)].push_back(&d);
    layouts.clear();
    // Each BucketLists points at its layout inside this vector. Without the reserve, a later
    // push_back could move the layouts and leave the earlier pointers dangling. For the same
    // reason the caller has to keep layouts as long as the buckets.
    layouts.reserve(byBucket.size());
    std::vector<ranking::BucketLists> out;
    for (const auto& [b, ds] : byBucket) {
      std::vector<std::int64_t> keys;
      std::vector<std::uint32_t> lengths;
      for (const Doc* d : ds) {
        keys.push_back(d->key);
        lengths.push_back(d->length);
      }
      layouts.push_back(withStories ? postings::Layout::withStories(keys, lengths, blockStories)
                                    : postings::Layout::of(keys, blockStories));
      ranking::BucketLists bl{&layouts.back(), {}};
      auto& chunks = chunksOf.emplace_back();
      for (std::size_t t = 0; t < tokens; ++t) {
        std::vector<Posting> list;
        for (const Doc* d : ds)
          if (auto it = d->frequency.find(t); it != d->frequency.end()) list.push_back({d->key, it->second, d->length});
        // A token that no story of the bucket holds gets a null head and an empty list of chunks,
        // so that position t still means token t in both.
        if (list.empty()) {
          bl.heads.push_back(nullptr);
          chunks.emplace_back();
          continue;
        }
        postings::Encoded e = postings::encode(list, layouts.back());
        bl.heads.push_back(std::make_shared<const std::string>(e.head));
        chunks.push_back(std::move(e.chunks));
      }
      out.push_back(std::move(bl));
    }
    return out;
  }
};

TEST(ServerRanking, TopOfThePostingsIsTheTopOfAllMatches) {
  // A fixed seed, so a failing round and query come up again on the next run.
  std::mt19937_64 rng(20261223);
  std::size_t blocks = 0, read = 0, askedAhead = 0;
  for (int round = 0; round < 40; ++round) {
    // From 300 stories up to 1080, spread over one to four buckets.
    Corpus corpus(rng, 300 + round * 20, 1 + round % 4);
    std::vector<postings::Layout> layouts;
    // Four rounds in a row cover both block sizes, each with and without the stories kept in the
    // layout.
    auto buckets = corpus.lists(round % 2 ? 4 : 16, round % 4 < 2, layouts);
    std::uniform_int_distribution<std::size_t> token(0, corpus.tokens - 1);
    std::uniform_int_distribution<int> small(1, 3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int q = 0; q < 25; ++q) {
      ranking::PostingsQuery query;
      query.tokens = corpus.tokens;
      query.averageLength = corpus.average;
      for (int k = small(rng); k > 0; --k) {
        ranking::Keyword kw;
        for (int w = u(rng) < 0.7 ? 1 : 2; w > 0; --w) {
          ranking::Word word{{token(rng)}, 0.2 + 3 * u(rng)};
          if (u(rng) < 0.15) word.tokens.push_back(token(rng));
          kw.hasPhrase = kw.hasPhrase || word.tokens.size() > 1;
          kw.words.push_back(word);
        }
        query.keywords.push_back(kw);
      }
      // Whole buckets, or a window that cuts blocks.
      const auto& all = corpus.docs;
      std::uniform_int_distribution<std::size_t> at(0, all.size() - 1);
      std::size_t a = at(rng), b = at(rng);
      // Adding 1 shuts out the story that the window starts from. When both draws pick the same
      // story, lo ends up above hi and the window is empty, which must give no results.
      query.lo = u(rng) < 0.5 ? all.front().key : all[std::min(a, b)].key + 1;
      query.hi = u(rng) < 0.5 ? all.back().key : all[std::max(a, b)].key;
      query.categories = u(rng) < 0.6 ? kAllKinds : static_cast<std::uint8_t>(0b000110);
      query.mediaTypes = u(rng) < 0.6 ? kAllKinds : static_cast<std::uint8_t>(0b101000);
      query.count = std::vector<std::size_t>{1, 5, 20, 100}[static_cast<size_t>(q) % 4];
      query.ordering = q % 7 == 6 ? Ordering::MostRecent : Ordering::MostRelevant;
      // at() throws if the ranking asks for a chunk that does not exist, where [] would read past
      // the end.
      query.chunk = [&](std::size_t b, std::size_t t, std::uint32_t c) {
        return std::make_shared<const std::string>(corpus.chunksOf.at(b).at(t).at(c));
      };
      // Adds to out rather than replacing it, and uses the limits passed in, which need not be
      // those of the query.
      query.fullText = [&](std::size_t k, std::int64_t lo, std::int64_t hi, std::uint8_t cats, std::uint8_t media,
                           ranking::Matches& out) {
        for (const auto& m : corpus.matches(query.keywords[k], lo, hi, cats, media)) out.push_back(m);
      };
      // Chunks asked for ahead, all given or only the first, change nothing.
      if (q % 3 != 0)
        query.chunksAhead = [&, onlyFirst = q % 3 == 2](const std::vector<ranking::ChunkRef>& refs) {
          // Answers match refs by position. A null one means the chunk was not delivered, and the
          // results have to come out the same without it.
          std::vector<std::shared_ptr<const std::string>> got;
          for (std::size_t i = 0; i < refs.size(); ++i)
            got.push_back(i > 0 && onlyFirst ? nullptr
                                             : std::make_shared<const std::string>(
                                                   corpus.chunksOf.at(refs[i].bucket).at(refs[i].token).at(refs[i].chunk)));
          askedAhead += refs.size();
          return got;
        };

      std::vector<ranking::Matches> lists;
      for (const auto& k : query.keywords)
        lists.push_back(corpus.matches(k, query.lo, query.hi, query.categories, query.mediaTypes));
      auto expected = ranking::merge(lists, query.count, query.ordering);
      ranking::PostingsStatistics stats;
      auto got = ranking::top(query, buckets, &stats);
      blocks += stats.blocks;
      read += stats.read;
      // Stops the test when the sizes differ, because the loop below uses one index for both.
      ASSERT_EQ(got.size(), expected.size()) << "round " << round << " query " << q;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id, expected[i].id) << "round " << round << " query " << q << " #" << i;
        EXPECT_EQ(got[i].matched, expected[i].matched);
        // Compared exactly, with no tolerance. Floating-point sums depend on the order of adding,
        // so the ranking has to add a story's terms as matches() and merge do.
        EXPECT_EQ(got[i].score, expected[i].score);
        EXPECT_EQ(got[i].relevance, expected[i].relevance);
      }
    }
  }
  // The bounds do leave blocks unread; the answers above show none that mattered.
  EXPECT_LT(read, blocks * 3 / 4) << read << " of " << blocks;
  // Fails if chunksAhead was never asked for anything, in which case the queries that set it would
  // have shown nothing.
  EXPECT_GT(askedAhead, 0u);
}

// Many callers at once, more parts than threads: each part runs once, and a part's failure
// reaches its caller only, after all of that caller's parts have finished.
TEST(ServerReaderThreads, EachPartRunsOnceAndFailuresReachTheirCaller) {
  ReaderThreads readers(3);
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 8; ++c)
    callers.emplace_back([&, c] {
      for (int round = 0; round < 50; ++round) {
        // From 1 to 9 parts, so some calls have fewer parts than the three threads and others
        // more.
        const std::size_t parts = 1 + static_cast<std::size_t>((c + round) % 9);
        // The counters belong to this round. A part still running after run() returned would write
        // to freed memory, so run() has to wait for its parts even when one throws.
        std::vector<std::atomic<int>> ran(parts);
        // Each caller fails in ten of its fifty rounds. The remainder shifts with c, so failing
        // and succeeding calls can overlap, and an exception given to the wrong caller is counted.
        const bool fails = round % 5 == c % 5;
        try {
          readers.run(parts, [&](std::size_t g, bool) {
            ++ran[g];
            // The part counts itself before it throws, so the check for exactly one run holds for
            // failed rounds too.
            if (fails && g == parts - 1) throw std::runtime_error("part failed");
          });
          if (fails) ++wrong;
        } catch (const std::runtime_error&) {
          if (!fails) ++wrong;
        }
        // Adds one for each part that ran not at all or more than once.
        for (const auto& r : ran) wrong += r.load() != 1;
      }
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace orvena::server
