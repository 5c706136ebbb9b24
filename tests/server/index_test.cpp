// The SQLite index: relevance, filters, date bounds, updates in place and lookups.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "server/matchExpression.h"
#include "server/postgresStore.h"
#include "server/postings.h"
#include "server/ranking.h"
#include "server/searchAnswer.h"
#include "server/searchRequest.h"
#include "server/sqliteIndex.h"
#include "server/storyKey.h"
#include "server/stores.h"
#include "postgresServer.h"
#include "testSupport.h"

namespace orvena::server {
namespace {

// One statement over a read-only connection to an index file, both let go with it, even when
// an assertion ends the test early.
class IndexQuery {
 public:
  IndexQuery(const std::string& path, const char* sql) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, sql, -1, &s_, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot read " + path + ": " + sqlite3_errmsg(db_));
  }
  ~IndexQuery() {
    sqlite3_finalize(s_);
    sqlite3_close(db_);
  }
  IndexQuery(const IndexQuery&) = delete;
  IndexQuery& operator=(const IndexQuery&) = delete;
  // Reset, ready to bind and step again.
  sqlite3_stmt* fresh() {
    sqlite3_reset(s_);
    return s_;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* s_ = nullptr;
};

using testing::story;

constexpr std::int64_t T0 = 1'780'000'000;

std::vector<StoryInput> corpus() {
  std::vector<StoryInput> s = {
      story("mab-title", "Monoclonal antibodies cut asthma attacks", "A phase 3 readout.",
            "<p>The study enrolled adults.</p>", Category::News, MediaType::Web, T0 + 100),
      story("mab-description", "Asthma readout", "A monoclonal antibody met its goal; antibodies matter.",
            "<p>Details follow.</p>", Category::Science, MediaType::Blogs, T0 + 200),
      story("mab-content", "Weekly roundup", "Notes from the week.",
            "<p>One item: a <b>monoclonal antibody</b> for migraine.</p>", Category::Resources,
            MediaType::Podcasts, T0 + 300),
      story("antibodies-only", "Antibodies explained", "What antibodies are.", "<p>Immune proteins.</p>",
            Category::Patient, MediaType::Youtube, T0 + 400),
      story("biosimilar-news", "Biosimilars gain share", "Uptake rises.", "<p>Hospitals switch.</p>",
            Category::News, MediaType::Twitter, T0 + 500),
      story("both", "Market notes", "Pricing.", "<p>Monoclonal antibody biosimilars reach hospitals.</p>",
            Category::Jobs, MediaType::Web, T0 + 600),
  };
  // Unrelated stories, so that the keywords are rare words of the corpus, as they are in use.
  const char* topics[] = {"Vaccine logistics",   "Gene therapy pricing", "Cell therapy slots", "Trial enrolment",
                          "Digital health apps", "Rare disease registry", "Supply chain delays", "Hiring in Basel",
                          "Regulator guidance",  "Patient advocacy day", "Oncology congress",  "Bioreactor capacity"};
  int i = 0;
  for (const char* t : topics) {
    s.push_back(story("filler-" + std::to_string(i), t, "A note on " + std::string(t) + ".",
                      "<p>Nothing about the keywords here.</p>", Category::News, MediaType::Web, T0 + 1000 + i));
    ++i;
  }
  return s;
}

SearchRequest request(std::vector<std::string> keywords, Ordering ordering = Ordering::MostRelevant) {
  SearchRequest r;
  r.keywords = std::move(keywords);
  r.ordering = ordering;
  return r;
}

std::vector<std::string> slugs(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.story.slug);
  return out;
}

std::set<std::string> slugSet(const std::vector<SearchHit>& hits) {
  auto v = slugs(hits);
  return {v.begin(), v.end()};
}

std::string storeName(const ::testing::TestParamInfo<testing::StoreKind>& info) {
  return testing::storeKindName(info.param);
}

class ServerIndexTest : public ::testing::TestWithParam<testing::StoreKind> {
 protected:
  void SetUp() override {
    if (auto why = testing::storeUnavailable(GetParam())) GTEST_SKIP() << *why;
    location = testing::newStoreLocation(GetParam(), dir);
    store = testing::buildIndex(location, corpus());
  }
  testing::TempDir dir;
  std::string location;
  std::unique_ptr<StoryStore> store;
};
INSTANTIATE_TEST_SUITE_P(Stores, ServerIndexTest, ::testing::ValuesIn(testing::kStoreKinds), storeName);

// The SQLite index's own parts: its match cache and its rank function.
class ServerIndexCacheTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::unique_ptr<StoryStore> store = testing::buildIndex(dir.file("index.db"), corpus());
};

TEST_P(ServerIndexTest, TitleAboveDescriptionAboveContent) {
  auto hits = store->search(request({"Monoclonal Antibodies"}));
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(slugs(hits)[0], "mab-title");
  EXPECT_EQ(slugs(hits)[1], "mab-description");
  // A story needs every word of the keyword: "antibodies-only" lacks "monoclonal".
  EXPECT_EQ(slugSet(hits), (std::set<std::string>{"mab-title", "mab-description", "mab-content", "both"}));
  EXPECT_DOUBLE_EQ(hits[0].relevance, 1.0);
  for (size_t i = 1; i < hits.size(); ++i) {
    EXPECT_LE(hits[i].relevance, hits[i - 1].relevance);
    EXPECT_GE(hits[i].relevance, 0.0);
  }
}

TEST_P(ServerIndexTest, CaseAndWordFormsDoNotMatter) {
  auto expected = slugs(store->search(request({"Monoclonal Antibodies"})));
  EXPECT_EQ(slugs(store->search(request({"MONOCLONAL antibody"}))), expected);
  EXPECT_EQ(slugs(store->search(request({"monoclonal-antibodies"}))), expected);
}

TEST_P(ServerIndexTest, StoriesMatchingMoreKeywordsComeFirst) {
  auto hits = store->search(request({"Monoclonal Antibodies", "Biosimilars"}));
  ASSERT_FALSE(hits.empty());
  // "both" holds the keywords only in its content, yet it is the one story matching both.
  EXPECT_EQ(hits[0].story.slug, "both");
  EXPECT_GT(hits[0].relevance, 0.5);
  for (size_t i = 1; i < hits.size(); ++i) EXPECT_LE(hits[i].relevance, 0.5) << hits[i].story.slug;
  EXPECT_EQ(slugSet(hits),
            (std::set<std::string>{"both", "mab-title", "mab-description", "mab-content", "biosimilar-news"}));
}

TEST_P(ServerIndexTest, EmptyKeywordsAreLeftOut) {
  EXPECT_EQ(slugs(store->search(request({"", "Biosimilars", " ;; "}))), slugs(store->search(request({"Biosimilars"}))));
  EXPECT_EQ(slugSet(store->search(request({"Biosimilars"}))), (std::set<std::string>{"biosimilar-news", "both"}));
}

TEST_P(ServerIndexTest, NoKeywordGivesTheMostRecent) {
  for (auto keywords : {std::vector<std::string>{}, std::vector<std::string>{"", "'\"()"}}) {
    auto hits = store->search(request(keywords));
    ASSERT_EQ(hits.size(), 18u);
    EXPECT_EQ(hits.front().story.slug, "filler-11");
    EXPECT_EQ(hits.back().story.slug, "mab-title");
    for (size_t i = 1; i < hits.size(); ++i) EXPECT_GT(hits[i - 1].story.published, hits[i].story.published);
    for (const auto& h : hits) EXPECT_EQ(h.relevance, 0.0);
  }
}

TEST_P(ServerIndexTest, MostRecentOrdering) {
  EXPECT_EQ(slugs(store->search(request({"Monoclonal Antibodies"}, Ordering::MostRecent))),
            (std::vector<std::string>{"both", "mab-content", "mab-description", "mab-title"}));
  EXPECT_EQ(slugs(store->search(request({"Monoclonal Antibodies", "Biosimilars"}, Ordering::MostRecent))),
            (std::vector<std::string>{"both", "biosimilar-news", "mab-content", "mab-description", "mab-title"}));
}

TEST_P(ServerIndexTest, CountLimitsTheAnswer) {
  for (int count : {0, 1, 2}) {
    auto r = request({"Monoclonal Antibodies"});
    r.count = count;
    auto all = slugs(store->search(request({"Monoclonal Antibodies"})));
    EXPECT_EQ(slugs(store->search(r)), std::vector<std::string>(all.begin(), all.begin() + count));
    auto multi = request({"Monoclonal Antibodies", "Biosimilars"});
    multi.count = count;
    EXPECT_EQ(store->search(multi).size(), static_cast<size_t>(count));
  }
}

TEST_P(ServerIndexTest, CategoryAndMediaFilters) {
  struct Case {
    std::vector<std::string> keywords;
    std::uint8_t categories, media;
    std::set<std::string> expected;
  };
  const std::uint8_t all = kAllKinds;
  const Case cases[] = {
      {{"Biosimilars"}, kindBit(Category::News), all, {"biosimilar-news"}},
      {{"Monoclonal Antibodies"}, all, kindBit(MediaType::Web), {"mab-title", "both"}},
      {{"Monoclonal Antibodies"}, static_cast<std::uint8_t>(kindBit(Category::Science) | kindBit(Category::Resources)),
       all, {"mab-description", "mab-content"}},
      {{"Monoclonal Antibodies", "Biosimilars"}, kindBit(Category::Jobs), kindBit(MediaType::Web), {"both"}},
      {{"Monoclonal Antibodies"}, 0, all, {}},
      {{}, kindBit(Category::Patient), all, {"antibodies-only"}},
      {{}, all, kindBit(MediaType::Podcasts), {"mab-content"}},
  };
  for (const auto& c : cases) {
    auto r = request(c.keywords);
    r.categories = c.categories;
    r.mediaTypes = c.media;
    EXPECT_EQ(slugSet(store->search(r)), c.expected);
  }
}

TEST_P(ServerIndexTest, DateBoundsIncludeBothEnds) {
  struct Case {
    std::int64_t from, to;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {T0 + 200, T0 + 300, {"mab-description", "mab-content"}},
      {T0 + 201, T0 + 300, {"mab-content"}},
      {T0 + 200, T0 + 299, {"mab-description"}},
      {T0 + 300, T0 + 200, {}},
      {T0 + 600, T0 + 600, {"both"}},
  };
  for (const auto& c : cases) {
    for (auto keywords : {std::vector<std::string>{"Monoclonal Antibodies"}, std::vector<std::string>{}}) {
      auto r = request(keywords);
      r.from = c.from;
      r.to = c.to;
      EXPECT_EQ(slugSet(store->search(r)), c.expected) << c.from - T0 << " to " << c.to - T0;
    }
  }
}

TEST_F(ServerIndexCacheTest, CachedAndUncachedAnswersAgree) {
  auto uncachedStore = openSqliteStore(dir.file("index.db"), SqliteStoreOptions{0});
  std::vector<SearchRequest> requests = {request({"Monoclonal Antibodies"}), request({"Biosimilars"}),
                                         request({"Monoclonal Antibodies", "Biosimilars"}),
                                         request({"antibodies"}, Ordering::MostRecent)};
  requests[1].categories = kindBit(Category::News);
  for (int round = 0; round < 2; ++round) {
    for (const auto& r : requests) {
      auto a = store->search(r), b = uncachedStore->search(r);
      EXPECT_EQ(slugs(a), slugs(b));
      for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) EXPECT_DOUBLE_EQ(a[i].relevance, b[i].relevance);
    }
  }
}

// The service ranks as FTS5's bm25 with the same weights would, though it keeps the corpus
// statistics between queries.
TEST_F(ServerIndexCacheTest, RanksAsFts5Bm25) {
  IndexQuery fts(dir.file("index.db"),
                 "SELECT rowid, bm25(stories_fts, 10.0, 4.0, 1.0) FROM stories_fts "
                 "WHERE stories_fts MATCH ?1 ORDER BY 2, 1 DESC");
  auto uncached = openSqliteStore(dir.file("index.db"), SqliteStoreOptions{0});
  for (const char* keyword : {"Monoclonal Antibodies", "antibodies", "asthma", "Biosimilars", "the study"}) {
    for (const StoryStore* st : {store.get(), uncached.get(), store.get()}) {
      sqlite3_stmt* s = fts.fresh();
      std::string expr = *matchExpression(keyword);
      sqlite3_bind_text(s, 1, expr.c_str(), -1, SQLITE_TRANSIENT);
      std::vector<std::pair<std::int64_t, double>> expected;
      while (sqlite3_step(s) == SQLITE_ROW) expected.emplace_back(sqlite3_column_int64(s, 0), sqlite3_column_double(s, 1));
      auto hits = st->search(request({keyword}));
      ASSERT_EQ(hits.size(), expected.size()) << keyword;
      ASSERT_FALSE(hits.empty()) << keyword;
      for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].story.id, expected[i].first) << keyword << " #" << i;
        EXPECT_NEAR(hits[i].relevance, expected[i].second / expected[0].second, 1e-9) << keyword << " #" << i;
      }
    }
  }
}

// Many threads asking at once, caches too small to hold the lists, and stories read by several
// connections at once give the same answers.
TEST_F(ServerIndexCacheTest, CacheUnderConcurrencyAndPressure) {
  auto reference = openSqliteStore(dir.file("index.db"), SqliteStoreOptions{0});
  std::vector<SearchRequest> requests = {request({"Monoclonal Antibodies"}), request({"Biosimilars"}),
                                         request({"Monoclonal Antibodies", "Biosimilars"}), request({"asthma"})};
  std::vector<std::vector<std::string>> expected;
  for (const auto& r : requests) expected.push_back(slugs(reference->search(r)));
  const std::chrono::microseconds always{0}, whenSlow = SqliteStoreOptions{}.slowRead;
  for (const SqliteStoreOptions& options : {SqliteStoreOptions{std::size_t{256} << 20, whenSlow},
                                            SqliteStoreOptions{3, whenSlow}, SqliteStoreOptions{2000, whenSlow},
                                            SqliteStoreOptions{2000, always}}) {
    const std::size_t budget = options.cacheBytes;
    auto fresh = openSqliteStore(dir.file("index.db"), options);
    std::atomic<int> wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
      threads.emplace_back([&, t] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 20; ++i) {
          std::size_t k = static_cast<std::size_t>(t + i) % requests.size();
          if (slugs(fresh->search(requests[k])) != expected[k]) ++wrong;
        }
      });
    }
    go = true;
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0) << "budget " << budget << ", parallel reads after " << options.slowRead.count() << " us";
  }
}

TEST_P(ServerIndexTest, StoriesAndShortLinks) {
  auto s = store->storyBySlug("mab-content");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->title, "Weekly roundup");
  EXPECT_EQ(s->content, "<p>One item: a <b>monoclonal antibody</b> for migraine.</p>");
  EXPECT_EQ(s->category, Category::Resources);
  EXPECT_EQ(s->mediaType, MediaType::Podcasts);
  EXPECT_EQ(s->published, T0 + 300);
  EXPECT_EQ(store->linkByShortCode(s->shortCode), "https://news.example/mab-content");
  EXPECT_FALSE(store->storyBySlug("missing"));
  EXPECT_FALSE(store->storyBySlug(""));
  EXPECT_FALSE(store->linkByShortCode("zzzzzzz"));
  // Search hits carry no content; it is sent only in the story document.
  auto hits = store->search(request({"migraine"}));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_TRUE(hits[0].story.content.empty());
  EXPECT_EQ(store->storyCount(), 18u);
}

class ServerIndexWriter : public ::testing::TestWithParam<testing::StoreKind> {
 protected:
  void SetUp() override {
    if (auto why = testing::storeUnavailable(GetParam())) GTEST_SKIP() << *why;
  }
  testing::TempDir dir;
};
INSTANTIATE_TEST_SUITE_P(Stores, ServerIndexWriter, ::testing::ValuesIn(testing::kStoreKinds), storeName);

TEST_P(ServerIndexWriter, UpdatesInPlace) {
  std::string path = testing::newStoreLocation(GetParam(), dir);
  auto first = story("update-me", "Zebrafish model", "Unchanged text.", "<p>Quillwort body.</p>");
  std::string slug;
  {
    auto w = openStoryWriter(path, T0);
    slug = w->upsert(first).slug;
    auto again = w->upsert(first);
    EXPECT_EQ(again.outcome, UpsertOutcome::Unchanged);
    auto changed = first;
    changed.title = "Axolotl model";
    changed.content = "<p>Sedge body.</p>";
    auto updated = w->upsert(changed);
    EXPECT_EQ(updated.outcome, UpsertOutcome::Updated);
    EXPECT_EQ(updated.slug, slug);
    // Found by its link although its guid changed: the same story, now with the new guid.
    auto moved = changed;
    moved.sourceGuid = "another-guid";
    EXPECT_EQ(w->upsert(moved).outcome, UpsertOutcome::Updated);
    EXPECT_EQ(w->upsert(moved).outcome, UpsertOutcome::Unchanged);
    w->finish();
  }
  auto store = openStoryStore(path);
  EXPECT_EQ(store->storyCount(), 1u);
  EXPECT_TRUE(store->search(request({"Zebrafish"})).empty());
  EXPECT_TRUE(store->search(request({"Quillwort"})).empty());
  auto hits = store->search(request({"Axolotl"}));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].story.slug, slug);
  EXPECT_EQ(store->search(request({"Sedge body"})).size(), 1u);
  EXPECT_EQ(store->search(request({"Unchanged"})).size(), 1u);
}

TEST_P(ServerIndexWriter, GuidAndLinkOfTwoStoriesConflict) {
  auto w = openStoryWriter(testing::newStoreLocation(GetParam(), dir), T0);
  auto a = story("a", "Story A", "A.", "A.");
  auto b = story("b", "Story B", "B.", "B.");
  w->upsert(a);
  w->upsert(b);
  auto mixed = a;
  mixed.link = b.link;
  auto r = w->upsert(mixed);
  EXPECT_EQ(r.outcome, UpsertOutcome::Conflict);
  EXPECT_FALSE(r.reason.empty());
}

TEST_P(ServerIndexWriter, DatesOfStoriesWithoutOne) {
  std::string path = testing::newStoreLocation(GetParam(), dir);
  auto s = story("undated", "Undated story", "No date.", "Body.");
  s.published.reset();
  {
    auto w = openStoryWriter(path, T0 + 5);
    w->upsert(s);
    w->finish();
  }
  {
    // A later ingest keeps the first date.
    auto w = openStoryWriter(path, T0 + 999);
    s.title = "Undated story, revised";
    EXPECT_EQ(w->upsert(s).outcome, UpsertOutcome::Updated);
    w->finish();
  }
  EXPECT_EQ(openStoryStore(path)->storyBySlug("undated")->published, T0 + 5);
}

// Feed stories get their slug and short code from their guid: a rebuilt index hands out the
// same addresses, so the app's read marks and favourites still hold.
TEST_P(ServerIndexWriter, AddressesSurviveARebuild) {
  auto feedStory = story("", "Gene therapy: a durable result?", "Summary.", "Body.");
  feedStory.sourceGuid = "tag:feeds.example,2025:42";
  std::vector<std::pair<std::string, std::string>> seen;
  for (int build = 0; build < 2; ++build) {
    std::string path = testing::newStoreLocation(GetParam(), dir, "index" + std::to_string(build) + ".db");
    {
      auto w = openStoryWriter(path, T0);
      if (build == 1) w->upsert(story("other", "Another story first", "x", "y"));
      w->upsert(feedStory);
      w->finish();
    }
    auto store = openStoryStore(path);
    auto hits = store->search(request({"durable"}));
    ASSERT_EQ(hits.size(), 1u);
    seen.emplace_back(hits[0].story.slug, hits[0].story.shortCode);
    for (char c : hits[0].story.slug) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-') << hits[0].story.slug;
    EXPECT_EQ(hits[0].story.slug.rfind("gene-therapy-a-durable-result-", 0), 0u) << hits[0].story.slug;
  }
  EXPECT_EQ(seen[0], seen[1]);
}

// The index never changes under a service: a writer is refused at once while it is open.
TEST(ServerIndexOpening, NoWriterWhileServing) {
  testing::TempDir dir;
  std::string path = dir.file("index.db");
  auto store = testing::buildIndex(path, {story("a", "Story A", "A.", "A.")});
  try {
    openSqliteWriter(path, T0);
    ADD_FAILURE() << "a writer opened a served index";
  } catch (const IndexError& e) {
    EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
  }
  EXPECT_EQ(store->search(request({"Story"})).size(), 1u);
  store.reset();
  EXPECT_NO_THROW(openSqliteWriter(path, T0));
}

TEST(ServerIndexOpening, RefusesWhatIsNoIndex) {
  testing::TempDir dir;
  EXPECT_THROW(openSqliteStore(dir.file("missing.db")), IndexError);
  testing::writeFile(dir.file("text.db"), "not a database at all, just some text that is long enough to matter");
  EXPECT_THROW(openSqliteStore(dir.file("text.db")), IndexError);
  EXPECT_THROW(openSqliteWriter(dir.file("text.db"), T0), IndexError);
}

// An ingest that stops before it finishes leaves the postings behind the stories: searches
// over those stories still find them, from the full-text index, and the next ingest finishes
// the postings. An index of the version before postings is refused until an ingest brings it
// up to date.
TEST(ServerIndexOpening, UnfinishedAndOlderIndexesAfterAnIngest) {
  testing::TempDir dir;
  auto finishedOnReopen = [&](const std::string& path) {
    auto w = openSqliteWriter(path, T0);
    w->finish();
    w.reset();
    auto store = openSqliteStore(path);
    return slugs(store->search(request({"antibodies"})));
  };
  auto refusedFor = [&](const std::string& path) {
    try {
      openSqliteStore(path);
    } catch (const IndexError& e) {
      return std::string(e.what());
    }
    return std::string("opened");
  };

  std::string older = dir.file("older.db");
  auto expected = slugs(testing::buildIndex(older, corpus())->search(request({"antibodies"})));
  ASSERT_FALSE(expected.empty());

  std::string unfinished = dir.file("unfinished.db");
  {
    auto w = openSqliteWriter(unfinished, T0);
    for (const auto& s : corpus()) w->upsert(s);
    w->commit();
  }
  EXPECT_EQ(slugs(openSqliteStore(unfinished)->search(request({"antibodies"}))), expected);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(older.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "DROP TABLE lists; DROP TABLE terms; DROP TABLE buckets; DROP TABLE stale_buckets; "
                         "PRAGMA user_version = 2;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_NE(refusedFor(older).find("older version"), std::string::npos) << refusedFor(older);

  EXPECT_EQ(finishedOnReopen(unfinished), expected);
  EXPECT_EQ(finishedOnReopen(older), expected);
}

// What FTS5's own bm25, with the index's weights, answers over the window, ranked as the
// store ranks: the answer of the index's postings must be this one.
class FullTextAnswer {
 public:
  explicit FullTextAnswer(const std::string& path)
      : query_(path,
               "SELECT rowid, bm25(stories_fts, 10.0, 4.0, 1.0) FROM stories_fts "
               "WHERE stories_fts MATCH ?1 AND rowid BETWEEN ?2 AND ?3 ORDER BY rowid") {}

  std::vector<ranking::Candidate> answer(const SearchRequest& r) {
    std::vector<ranking::Matches> lists;
    for (const auto& k : r.keywords) {
      auto& list = lists.emplace_back();
      sqlite3_stmt* match = query_.fresh();
      std::string e = *matchExpression(k);
      sqlite3_bind_text(match, 1, e.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(match, 2, r.from ? storykey::first(*r.from) : 0);
      sqlite3_bind_int64(match, 3, r.to ? storykey::last(*r.to) : INT64_MAX);
      while (sqlite3_step(match) == SQLITE_ROW) {
        std::int64_t id = sqlite3_column_int64(match, 0);
        if (((r.categories >> storykey::categoryValue(id)) & 1) && ((r.mediaTypes >> storykey::mediaValue(id)) & 1))
          list.push_back({id, sqlite3_column_double(match, 1)});
      }
    }
    return ranking::merge(lists, static_cast<size_t>(r.count), r.ordering);
  }

 private:
  IndexQuery query_;
};

// Runs SQL on an index file.
void executeOn(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// What versions 3 to 5 had: layouts of the blocks only, and each posting with its key and
// length. Lists numbered by token, then part, then bucket.
void keyAndLengthInEveryPosting(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  auto prepare = [&](const char* sql) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    return s;
  };
  auto blob = [](sqlite3_stmt* s, int col) {
    return std::string(static_cast<const char*>(sqlite3_column_blob(s, col)),
                       static_cast<std::size_t>(sqlite3_column_bytes(s, col)));
  };
  auto write = [&](sqlite3_stmt* s, std::int64_t id, const std::string& bytes) {
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, id);
    sqlite3_bind_blob(s, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE) << sqlite3_errmsg(db);
  };
  sqlite3_stmt* buckets = prepare("SELECT bucket, layout FROM buckets");
  sqlite3_stmt* parts = prepare("SELECT id, bytes FROM lists WHERE (id & 1048575) = ?");
  sqlite3_stmt* putPart = prepare("UPDATE lists SET bytes = ?2 WHERE id = ?1");
  sqlite3_stmt* putLayout = prepare("UPDATE buckets SET layout = ?2 WHERE bucket = ?1");
  std::vector<std::pair<std::int64_t, std::string>> layouts;
  while (sqlite3_step(buckets) == SQLITE_ROW) layouts.emplace_back(sqlite3_column_int64(buckets, 0), blob(buckets, 1));
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (const auto& [bucket, bytes] : layouts) {
    const auto withStories = postings::Layout::decodeWithStories(bytes);
    std::vector<std::int64_t> keys;
    for (std::uint32_t b = 0; b < withStories.blocks().size(); ++b)
      keys.insert(keys.end(), withStories.keysOf(b).begin(), withStories.keysOf(b).end());
    const auto plain = postings::Layout::of(keys);
    std::map<std::int64_t, std::map<std::int64_t, std::string>> lists;  // token, part, bytes
    sqlite3_reset(parts);
    sqlite3_bind_int64(parts, 1, bucket);
    while (sqlite3_step(parts) == SQLITE_ROW) {
      const std::int64_t id = sqlite3_column_int64(parts, 0);
      lists[id >> 36][(id >> 20) & 65535] = blob(parts, 1);
    }
    for (const auto& [token, list] : lists) {
      postings::List head(list.at(0));
      std::vector<postings::Posting> all;
      for (const auto& blk : head.blocks()) postings::List::read(blk, withStories, list.at(blk.chunk + 1), all);
      std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
      const postings::Encoded e = postings::encode(all, plain);
      ASSERT_EQ(e.chunks.size() + 1, list.size());
      const std::int64_t id = token << 36 | bucket;
      write(putPart, id, e.head);
      for (std::size_t c = 0; c < e.chunks.size(); ++c)
        write(putPart, id | static_cast<std::int64_t>(c + 1) << 20, e.chunks[c]);
    }
    write(putLayout, bucket, plain.encode());
  }
  for (sqlite3_stmt* s : {buckets, parts, putPart, putLayout}) sqlite3_finalize(s);
  EXPECT_EQ(sqlite3_exec(db, "COMMIT; PRAGMA user_version = 5;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// What versions 3 and 4 had: lists numbered by bucket, then token, then part.
void numberListsByBucketFirst(const std::string& path) {
  executeOn(path,
            "CREATE TABLE old_lists(id INTEGER PRIMARY KEY, stories INTEGER, bytes BLOB NOT NULL);"
            "INSERT INTO old_lists SELECT ((id & 1048575) << 40) | (((id >> 36) & 16777215) << 16) | ((id >> 20) & 65535),"
            " stories, bytes FROM lists;"
            "DROP TABLE lists; ALTER TABLE old_lists RENAME TO lists; PRAGMA user_version = 4;");
}

int userVersionOf(const std::string& path) {
  IndexQuery version(path, "PRAGMA user_version");
  sqlite3_stmt* q = version.fresh();
  return sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : -1;
}

// An index of the version before split words had lists is served as it was, its split
// words searched as phrases of the full-text index, and its next ingest gives them lists,
// with the same answers.
TEST(ServerIndexOpening, Version3IndexesAreServedAndGainSplitWordLists) {
  testing::TempDir dir;
  const std::string path = dir.file("index.db");
  std::vector<StoryInput> stories = corpus();
  stories.push_back(story("km", "Kaplan–Meier curves", "Survival.", "<p>A Kaplan Meier plot.</p>", Category::Science,
                          MediaType::Web, T0 + 700));
  auto expected = slugs(testing::buildIndex(path, stories)->search(request({"Kaplan–Meier", "antibodies"})));
  ASSERT_FALSE(expected.empty());
  auto splitWordLists = [&] {
    IndexQuery count(path, "SELECT count(*) FROM terms WHERE token = 'kaplan meier'");
    sqlite3_stmt* q = count.fresh();
    sqlite3_step(q);
    return sqlite3_column_int(q, 0);
  };
  ASSERT_EQ(splitWordLists(), 1);
  // What version 3 had: no lists of split words.
  keyAndLengthInEveryPosting(path);
  numberListsByBucketFirst(path);
  executeOn(path,
            "DELETE FROM lists WHERE ((id >> 16) & 16777215) IN (SELECT id FROM terms WHERE token GLOB '* *');"
            "DELETE FROM terms WHERE token GLOB '* *'; PRAGMA user_version = 3;");
  ASSERT_EQ(splitWordLists(), 0);
  EXPECT_EQ(slugs(openSqliteStore(path)->search(request({"Kaplan–Meier", "antibodies"}))), expected);
  openSqliteWriter(path, T0)->finish();
  EXPECT_EQ(splitWordLists(), 1);
  EXPECT_EQ(slugs(openSqliteStore(path)->search(request({"Kaplan–Meier", "antibodies"}))), expected);
  EXPECT_EQ(userVersionOf(path), 6);
}

// Random stories from a small vocabulary, some words with a dash that splits them into a
// phrase, over several time buckets and blocks: the index's own postings rank exactly as the
// full-text index's bm25 with the same weights, windows and kinds.
// Random stories from a small vocabulary, some words with a dash that splits them into a
// phrase, over several time buckets and blocks, and random searches of them: keywords of one
// or two words, windows of a week to six months, some filtered by kinds.
class RandomCorpus {
 public:
  std::vector<StoryInput> stories() {
    std::uniform_int_distribution<int> length(2, 12), kind(1, 5);
    std::vector<StoryInput> out;
    for (int i = 0; i < 700; ++i)
      out.push_back(story("s" + std::to_string(i), text(length(rng_)), text(length(rng_)),
                          "<p>" + text(length(rng_) * 3) + "</p>", static_cast<Category>(kind(rng_)),
                          static_cast<MediaType>(kind(rng_)), T0 + 3600 * hours_(rng_)));
    return out;
  }
  SearchRequest search(int q) {
    std::uniform_int_distribution<int> keywords(1, 3), words(1, 2), pick(0, 9);
    SearchRequest r;
    for (int k = keywords(rng_); k > 0; --k) {
      std::string kw;
      for (int w = words(rng_); w > 0; --w) kw += (kw.empty() ? "" : " ") + vocabulary_[word_(rng_)];
      r.keywords.push_back(kw);
    }
    r.from = T0 + 3600 * hours_(rng_);
    r.to = *r.from + 3600 * 24 * std::vector<int>{7, 31, 92, 183}[static_cast<size_t>(q % 4)];
    if (pick(rng_) < 3) r.categories = static_cast<std::uint8_t>(kindBit(Category::News) | kindBit(Category::Jobs));
    if (pick(rng_) < 3) r.mediaTypes = kindBit(MediaType::Web);
    r.count = q % 3 ? 20 : 5;
    return r;
  }

 private:
  std::string text(int n) {
    std::string s;
    // Early words of the vocabulary come more often.
    for (int i = 0; i < n; ++i) s += (s.empty() ? "" : " ") + vocabulary_[std::min(word_(rng_), word_(rng_))];
    return s;
  }
  const std::vector<std::string> vocabulary_ = {
      "antibody", "antibodies", "trial",  "phase",  "biosimilar", "oncology", "asthma", "dosing",  "naïve",
      "Kaplan",   "Meier",      "Kaplan–Meier", "curves", "uptake", "hospital", "pricing", "switch", "cohort"};
  std::mt19937_64 rng_{7};
  std::uniform_int_distribution<size_t> word_{0, vocabulary_.size() - 1};
  std::uniform_int_distribution<int> hours_{0, 24 * 150};
};

// The newest stories of a few kinds, over windows that hold whole blocks of them or cut
// them, are those of one scan of the window from its newest story, also when the stretch
// that the blocks tell is read in parts at once.
TEST(ServerIndexRecent, NewestOfFewKindsAreThoseOfOneScan) {
  testing::TempDir dir;
  std::vector<StoryInput> stories;
  // Over two time buckets, four kinds, a few blocks and a part of one of each kind per bucket.
  for (int i = 0; i < 3000; ++i)
    stories.push_back(story("r" + std::to_string(i), "Story " + std::to_string(i), "About it.", "<p>Text.</p>",
                            i % 2 ? Category::Jobs : Category::News, i / 2 % 2 ? MediaType::Web : MediaType::Podcasts,
                            T0 + 850 * i));
  const std::string path = dir.file("index.db");
  testing::buildIndex(path, stories);
  auto inTurn = openSqliteStore(path, SqliteStoreOptions{0});
  auto atOnce = openSqliteStore(path, SqliteStoreOptions{0, std::chrono::microseconds{0}});
  IndexQuery plainScan(path,
                       "SELECT slug FROM stories WHERE id BETWEEN ?1 AND ?2 AND ((?3 >> category) & 1) "
                       "AND ((?4 >> mediatype) & 1) ORDER BY id DESC LIMIT ?5");
  const std::uint8_t jobs = kindBit(Category::Jobs), news = kindBit(Category::News), web = kindBit(MediaType::Web);
  struct Case {
    std::uint8_t categories, mediaTypes;
    std::int64_t fromDay, toDay;
    int count;
  };
  const std::vector<Case> cases = {
      {jobs, kAllKinds, 0, 40, 20},  {jobs, web, 0, 40, 200},          {news, web, 10, 20, 5},
      {jobs, web, 5, 27, 150},       {static_cast<std::uint8_t>(jobs | kindBit(Category::Science)), web, 0, 40, 100},
      {kAllKinds, web, 20, 30, 300}, {kAllKinds, kAllKinds, 0, 40, 20}, {jobs, web, 29, 40, 20},
  };
  for (const Case& c : cases) {
    SearchRequest r;
    r.categories = c.categories;
    r.mediaTypes = c.mediaTypes;
    r.from = T0 + c.fromDay * 86400;
    r.to = T0 + c.toDay * 86400;
    r.count = c.count;
    r.ordering = Ordering::MostRecent;
    std::vector<std::string> expected;
    sqlite3_stmt* scan = plainScan.fresh();
    sqlite3_bind_int64(scan, 1, storykey::first(*r.from));
    sqlite3_bind_int64(scan, 2, storykey::last(*r.to));
    sqlite3_bind_int64(scan, 3, c.categories);
    sqlite3_bind_int64(scan, 4, c.mediaTypes);
    sqlite3_bind_int64(scan, 5, c.count);
    while (sqlite3_step(scan) == SQLITE_ROW) expected.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(scan, 0)));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(slugs(inTurn->search(r)), expected) << "days " << c.fromDay << " to " << c.toDay << ", " << c.count;
    EXPECT_EQ(slugs(atOnce->search(r)), expected) << "days " << c.fromDay << " to " << c.toDay << ", " << c.count;
  }
}

TEST(ServerIndexPostings, RankAsTheFullTextIndex) {
  testing::TempDir dir;
  RandomCorpus random;
  std::vector<StoryInput> stories = random.stories();
  std::string path = dir.file("index.db");
  auto cached = testing::buildIndex(path, stories);
  auto uncached = openSqliteStore(path, SqliteStoreOptions{0});
  // Its stories read by several connections at once, as when their pages are not in memory.
  auto apart = openSqliteStore(path, SqliteStoreOptions{0, std::chrono::microseconds{0}});

  FullTextAnswer fullText(path);
  std::map<std::int64_t, std::string> slugOf;
  for (const auto& st : stories) slugOf[uncached->storyBySlug(st.slug)->id] = st.slug;

  for (int q = 0; q < 150; ++q) {
    SearchRequest r = random.search(q);
    auto expected = fullText.answer(r);
    for (const StoryStore* st : {uncached.get(), cached.get(), cached.get(), apart.get()}) {
      auto hits = st->search(r);
      ASSERT_EQ(hits.size(), expected.size()) << "query " << q;
      for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].story.slug, slugOf[expected[i].id]) << "query " << q << " #" << i;
        EXPECT_NEAR(hits[i].relevance, expected[i].relevance, 1e-9) << "query " << q << " #" << i;
      }
    }
  }
}

// An index whose postings each keep their key and length (version 5), or whose lists are
// also numbered by bucket first (versions 3 and 4), is served with the answers it had, and its
// next ingest makes its lists again in the current form with the same answers.
TEST(ServerIndexOpening, OlderListsAreServedAndMadeAgainByAnIngest) {
  for (int version : {5, 4}) {
    SCOPED_TRACE("version " + std::to_string(version));
    testing::TempDir dir;
    RandomCorpus random;
    std::vector<StoryInput> stories = random.stories();
    const std::string path = dir.file("index.db");
    std::vector<SearchRequest> requests;
    for (int q = 0; q < 60; ++q) requests.push_back(random.search(q));
    auto answers = [&] {
      auto store = openSqliteStore(path, SqliteStoreOptions{0});
      std::vector<std::vector<std::pair<std::string, double>>> out;
      for (const auto& r : requests) {
        auto& answer = out.emplace_back();
        for (const auto& h : store->search(r)) answer.emplace_back(h.story.slug, h.relevance);
      }
      return out;
    };
    testing::buildIndex(path, stories);
    const auto expected = answers();
    ASSERT_GT(std::count_if(expected.begin(), expected.end(), [](const auto& a) { return a.size() >= 5; }), 30);

    keyAndLengthInEveryPosting(path);
    if (version == 4) numberListsByBucketFirst(path);
    ASSERT_EQ(userVersionOf(path), version);
    auto near = [](const auto& got, const auto& want) {
      ASSERT_EQ(got.size(), want.size());
      for (size_t q = 0; q < got.size(); ++q) {
        ASSERT_EQ(got[q].size(), want[q].size()) << "query " << q;
        for (size_t i = 0; i < got[q].size(); ++i) {
          EXPECT_EQ(got[q][i].first, want[q][i].first) << "query " << q << " #" << i;
          EXPECT_NEAR(got[q][i].second, want[q][i].second, 1e-9) << "query " << q << " #" << i;
        }
      }
    };
    near(answers(), expected);
    openSqliteWriter(path, T0)->finish();
    EXPECT_EQ(userVersionOf(path), 6);
    near(answers(), expected);
  }
}

// Texts with words the tokenizer splits ("Kaplan–Meier"), and the same tokens apart.
std::vector<StoryInput> splitWordCorpus() {
  constexpr std::int64_t day = 86400;
  const std::vector<std::string> texts = {
      "Kaplan Meier estimate of survival", "antibody–drug conjugate trial", "an antibody drug and a drug–antibody",
      "codon A·T·G starts it", "repeats a·a·a here", "just a·a once", "trial update on dosing",
      "antibody–drug conjugates and antibody–drug linkers", "survival curve by Meier and Kaplan"};
  std::vector<StoryInput> stories;
  for (int i = 0; i < 90; ++i) {
    const auto at = static_cast<size_t>(i);
    stories.push_back(story("s" + std::to_string(i), texts[at % texts.size()], texts[(at * 7 + 3) % texts.size()],
                            "<p>" + texts[(at * 5 + 1) % texts.size()] + " and " + texts[(at * 3) % texts.size()] +
                                "</p>",
                            static_cast<Category>(1 + i % 5), static_cast<MediaType>(1 + (i / 5) % 5),
                            T0 + day * (i * 97 % 100)));
  }
  return stories;
}

// A later ingest: a later time bucket brings "Kaplan–Meier", and one story of an older bucket
// loses its split words.
void ingestSplitWordChanges(StoryWriter& w, std::vector<StoryInput>& stories) {
  constexpr std::int64_t day = 86400;
  for (int i = 0; i < 3; ++i) {
    stories.push_back(story("late" + std::to_string(i), "Kaplan–Meier curve", "survival", "<p>Kaplan–Meier</p>",
                            Category::News, MediaType::Web, T0 + day * (120 + i)));
    ASSERT_EQ(w.upsert(stories.back()).outcome, UpsertOutcome::Added);
  }
  StoryInput changed = stories[1];
  changed.title = "antibody drug, apart";
  changed.description = changed.content = "trial";
  stories[1] = changed;
  ASSERT_EQ(w.upsert(changed).outcome, UpsertOutcome::Updated);
  w.finish();
}

// Phrase keywords for that corpus, each over everything, newest first, in a window and of two
// categories.
std::vector<SearchRequest> splitWordRequests() {
  constexpr std::int64_t day = 86400;
  const std::vector<std::vector<std::string>> cases = {
      {"Kaplan–Meier"},  {"kaplan–meier", "curve"}, {"Kaplan–Meier survival"}, {"Antibody–drug"},
      {"antibody–drug conjugate", "trial"}, {"drug–antibody"}, {"A·T·G"}, {"a·a"}, {"Meier–Kaplan"},
      {"T·G"},  // within a split word, never one of its own
  };
  std::vector<SearchRequest> out;
  for (const auto& keywords : cases)
    for (int variant = 0; variant < 4; ++variant) {
      SearchRequest r = request(keywords, variant == 1 ? Ordering::MostRecent : Ordering::MostRelevant);
      if (variant == 2) {
        r.from = T0 + 20 * day;
        r.to = T0 + 50 * day;
      }
      if (variant == 3) r.categories = static_cast<std::uint8_t>(kindBit(Category::News) | kindBit(Category::Jobs));
      r.count = 5;
      out.push_back(r);
    }
  return out;
}

// Words the tokenizer splits get lists of their own, which count the phrase wherever its
// tokens stand together ("Kaplan Meier" too): searched through them, a table of phrase
// keywords gets the full-text index's answer, also after a later ingest brings a split word
// first seen in one time bucket while older buckets hold its tokens apart, and changes a
// story that held one.
TEST(ServerIndexPostings, SplitWordsAnswerAsPhrasesOfTheFullTextIndex) {
  testing::TempDir dir;
  std::vector<StoryInput> stories = splitWordCorpus();
  const std::string path = dir.file("index.db");
  auto phraseStories = [&](const char* name) -> std::optional<std::int64_t> {
    IndexQuery stories(path, "SELECT stories FROM terms WHERE token = ?");
    sqlite3_stmt* q = stories.fresh();
    sqlite3_bind_text(q, 1, name, -1, SQLITE_TRANSIENT);
    std::optional<std::int64_t> n;
    if (sqlite3_step(q) == SQLITE_ROW) n = sqlite3_column_int64(q, 0);
    return n;
  };
  auto expectFullTextAnswers = [&](const char* when) {
    auto cached = openSqliteStore(path);
    auto uncached = openSqliteStore(path, SqliteStoreOptions{0});
    FullTextAnswer fullText(path);
    std::map<std::int64_t, std::string> slugOf;
    for (const auto& st : stories)
      if (auto found = uncached->storyBySlug(st.slug)) slugOf[found->id] = st.slug;
    for (const SearchRequest& r : splitWordRequests()) {
        const auto& keywords = r.keywords;
        const int variant = r.ordering == Ordering::MostRecent ? 1 : r.from ? 2 : r.categories != kAllKinds ? 3 : 0;
        auto expected = fullText.answer(r);
        for (const StoryStore* st : {uncached.get(), cached.get()}) {
          auto hits = st->search(r);
          ASSERT_EQ(hits.size(), expected.size()) << when << ": " << keywords[0] << " #" << variant;
          for (size_t i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(hits[i].story.slug, slugOf[expected[i].id]) << when << ": " << keywords[0] << " #" << variant;
            EXPECT_NEAR(hits[i].relevance, expected[i].relevance, 1e-9) << when << ": " << keywords[0];
          }
        }
      }
  };

  testing::buildIndex(path, stories);
  EXPECT_TRUE(phraseStories("antibodi drug").has_value());
  EXPECT_TRUE(phraseStories("a t g").has_value());
  EXPECT_FALSE(phraseStories("kaplan meier").has_value());  // no word of the texts yet
  EXPECT_FALSE(phraseStories("t g").has_value());
  expectFullTextAnswers("first ingest");

  {
    auto w = openSqliteWriter(path, T0);
    ingestSplitWordChanges(*w, stories);
  }
  EXPECT_GT(phraseStories("kaplan meier").value_or(0), 3);  // the older buckets' stories counted too
  expectFullTextAnswers("second ingest");
}

// Stories spread over more than a year, across the SQLite index's time buckets and the
// PostgreSQL store's partitions: every window finds exactly the stories inside it, with the
// SQLite cache and without.
TEST_P(ServerIndexWriter, WindowsAcrossTimeBuckets) {
  constexpr std::int64_t day = 86400;
  std::vector<StoryInput> stories;
  for (int i = 0; i < 60; ++i) {
    // Every seventh day, alternating kinds; the odd ones mention the keyword in the title.
    auto s = story("day-" + std::to_string(i), i % 2 ? "Sirolimus update" : "Market notes", "Weekly.",
                   "<p>sirolimus and more</p>", i % 3 ? Category::News : Category::Science,
                   i % 4 ? MediaType::Web : MediaType::Podcasts, T0 + i * 7 * day + (i % 5) * 3600);
    stories.push_back(s);
  }
  std::string path = testing::newStoreLocation(GetParam(), dir);
  std::vector<std::unique_ptr<StoryStore>> stores;
  stores.push_back(testing::buildIndex(path, stories));
  if (GetParam() == testing::StoreKind::Sqlite) stores.push_back(openStoryStore(path, SqliteStoreOptions{0}));

  struct Window {
    std::optional<std::int64_t> from, to;
  };
  const Window windows[] = {
      {T0, T0 + 30 * day},           {T0 + 100 * day, T0 + 280 * day}, {T0 + 7 * day, T0 + 7 * day},
      {T0 + 7 * day + 1, T0 + 14 * day}, {std::nullopt, T0 + 50 * day}, {T0 + 390 * day, std::nullopt},
      {T0 - 500 * day, T0 + 900 * day}, {T0 + 50 * day, T0 + 20 * day}};
  for (const auto& w : windows) {
    for (auto keywords : {std::vector<std::string>{"sirolimus"}, std::vector<std::string>{}}) {
      auto r = request(keywords);
      r.from = w.from;
      r.to = w.to;
      r.count = 100;
      r.categories = kindBit(Category::News);
      std::set<std::string> expected;
      for (const auto& s : stories)
        if ((!w.from || *s.published >= *w.from) && (!w.to || *s.published <= *w.to) && s.category == Category::News)
          expected.insert(s.slug);
      for (const auto& st : stores) {
        // Asked twice: the second answer comes from the cache when there is one.
        for (int round = 0; round < 2; ++round)
          EXPECT_EQ(slugSet(st->search(r)), expected) << keywords.size() << " keywords, round " << round;
      }
    }
  }
  // Title matches first, then the newer of equals.
  auto hits = stores[0]->search(request({"sirolimus"}));
  ASSERT_EQ(hits.size(), 20u);
  EXPECT_EQ(hits[0].story.slug, "day-59");
  EXPECT_EQ(hits[1].story.slug, "day-57");
}

// A story whose date or kinds change moves in time: found in its new window, no longer in its
// old one. Many stories of one second and kinds all stay apart.
TEST_P(ServerIndexWriter, UpdatesMoveStoriesInTime) {
  std::string path = testing::newStoreLocation(GetParam(), dir);
  auto s = story("mover", "Rapamycin moves", "Summary.", "<p>Body.</p>", Category::News, MediaType::Web, T0);
  {
    auto w = openStoryWriter(path, T0);
    w->upsert(s);
    for (int i = 0; i < 40; ++i)
      w->upsert(story("same-second-" + std::to_string(i), "Rapamycin crowd", "Same.", "<p>Same.</p>", Category::Jobs,
                      MediaType::Blogs, T0 + 5));
    s.published = T0 + 200 * 86400;
    s.category = Category::Patient;
    EXPECT_EQ(w->upsert(s).outcome, UpsertOutcome::Updated);
    w->finish();
  }
  auto store = openStoryStore(path);
  auto window = [&](std::int64_t from, std::int64_t to, std::uint8_t categories) {
    auto r = request({"rapamycin"});
    r.from = from;
    r.to = to;
    r.count = 100;
    r.categories = categories;
    return slugSet(store->search(r));
  };
  EXPECT_EQ(window(T0 + 199 * 86400, T0 + 201 * 86400, kAllKinds), (std::set<std::string>{"mover"}));
  EXPECT_EQ(window(T0 - 10, T0 + 10, kindBit(Category::News)), std::set<std::string>{});
  EXPECT_EQ(window(T0 - 10, T0 + 10, kindBit(Category::Jobs)).size(), 40u);
  EXPECT_EQ(store->storyBySlug("mover")->category, Category::Patient);
  EXPECT_EQ(store->storyCount(), 41u);
}

// Dates far from now (a feed's typo, a placeholder) neither fail the ingest nor get lost.
TEST_P(ServerIndexWriter, DatesFarAwayAreKept) {
  std::string path = testing::newStoreLocation(GetParam(), dir);
  const std::int64_t dates[] = {-5'000'000'000, 0, 400'000'000'000, INT64_MAX, INT64_MIN};
  {
    auto w = openStoryWriter(path, T0);
    int i = 0;
    for (std::int64_t d : dates)
      EXPECT_EQ(w->upsert(story("far-" + std::to_string(i++), "Everolimus", "x", "y", Category::News, MediaType::Web, d))
                    .outcome,
                UpsertOutcome::Added);
    w->finish();
  }
  auto store = openStoryStore(path);
  auto r = request({"everolimus"}, Ordering::MostRecent);
  EXPECT_EQ(slugs(store->search(r)), (std::vector<std::string>{"far-3", "far-2", "far-1", "far-0", "far-4"}));
  r.from = -6'000'000'000;
  r.to = 1;
  EXPECT_EQ(slugSet(store->search(r)), (std::set<std::string>{"far-0", "far-1"}));
  EXPECT_EQ(store->storyBySlug("far-3")->published, INT64_MAX);
}

TEST(ServerPostgresOpening, RefusesEmptyDatabasesAndHidesPasswords) {
  if (auto why = testing::PostgresServer::unavailable()) GTEST_SKIP() << *why;
  std::string empty = testing::PostgresServer::instance().newDatabase();
  EXPECT_THROW(openStoryStore(empty), IndexError);
  try {
    // Nothing listens on port 1.
    openStoryStore("postgresql://someone:hunter2@127.0.0.1:1/news");
    ADD_FAILURE() << "opened a store where there is no server";
  } catch (const IndexError& e) {
    EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("someone@127.0.0.1:1"), std::string::npos) << e.what();
  }
}

struct LocationCase {
  std::string location, printable;
};

class ServerStoreLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P(ServerStoreLocation, PasswordsAreNeverShown) {
  EXPECT_EQ(printableLocation(GetParam().location), GetParam().printable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerStoreLocation,
    ::testing::Values(LocationCase{"news.db", "news.db"},
                      LocationCase{"postgresql://reader:s3cret@db1:5432/news", "postgresql://reader@db1:5432/news"},
                      LocationCase{"postgres://reader@db1/news?password=s3cret&sslmode=require",
                                   "postgres://reader@db1/news?password=***&sslmode=require"},
                      LocationCase{"postgresql://db1/news?sslmode=require", "postgresql://db1/news?sslmode=require"},
                      LocationCase{"postgresql://a:b@c@db1/x", "postgresql://a@db1/x"}));

}  // namespace
}  // namespace orvena::server

namespace orvena::server {
namespace {

// Stories of a small vocabulary, with words the tokenizer splits into phrases, over four
// months (several time buckets, blocks of every kind), the same in both stores.
std::vector<StoryInput> mixedCorpus(std::mt19937_64& rng, int count) {
  const std::vector<std::string> vocabulary = {
      "antibody", "antibodies", "biosimilar", "trial",  "phase", "oncology", "vaccine", "pricing", "asthma",
      "migraine", "psoriasis",  "readout",    "filing", "label", "hospital", "payer",   "dose",    "survival",
      "Kaplan–Meier", "antibody–drug", "conjugate", "curve", "kaplan", "meier", "drug"};
  std::uniform_int_distribution<std::size_t> word(0, vocabulary.size() - 1);
  std::uniform_int_distribution<int> kind(1, 5), day(0, 120), length(3, 30);
  auto text = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (s.empty() ? "" : " ") + vocabulary[word(rng)];
    return s;
  };
  std::vector<StoryInput> out;
  for (int i = 0; i < count; ++i)
    out.push_back(testing::story("mixed-" + std::to_string(i), text(length(rng) / 3 + 1), text(length(rng)),
                                 "<p>" + text(length(rng) * 2) + "</p>", static_cast<Category>(kind(rng)),
                                 static_cast<MediaType>(kind(rng)), T0 + day(rng) * 86400 + i));
  return out;
}

// The PostgreSQL store ranks from the same postings, so its answers are the SQLite index's:
// the same stories in the same order with the same relevance, phrases, windows and filters
// included; whichever way it reads the chunks (through its cache; without it, with the heads;
// or without it, those the ranking asks for).
TEST(ServerStores, PostgresqlAnswersAsTheSqliteIndex) {
  if (auto why = testing::storeUnavailable(testing::StoreKind::Postgresql)) GTEST_SKIP() << *why;
  std::mt19937_64 rng(20261225);
  auto stories = mixedCorpus(rng, 900);
  // Stories of one second, in both stores newest first by the same rule.
  for (int i = 0; i < 4; ++i)
    stories.push_back(testing::story("same-second-" + std::to_string(i), "dose label", "filing", "<p>dose</p>",
                                     static_cast<Category>(5 - i), static_cast<MediaType>(1 + i), T0 + 200 * 86400));
  testing::TempDir dir;
  auto sqlite = testing::buildIndex(testing::newStoreLocation(testing::StoreKind::Sqlite, dir), stories);
  const std::string location = testing::newStoreLocation(testing::StoreKind::Postgresql, dir);
  auto cached = testing::buildIndex(location, stories);
  const std::pair<const char*, std::unique_ptr<StoryStore>> ways[] = {
      {"cached", std::move(cached)},
      {"chunks with the heads", openPostgresStore(location, 0)},
      {"chunks the ranking asks for", openPostgresStore(location, 0, 0)}};

  std::vector<SearchRequest> requests;
  for (const auto& k : std::vector<std::vector<std::string>>{{"antibody"},
                                                             {"Kaplan–Meier"},
                                                             {"antibody–drug conjugate"},
                                                             {"trial", "Kaplan–Meier curve"},
                                                             {"biosimilar pricing", "asthma", "payer"},
                                                             {"survival", "nothing-here"}})
    requests.push_back(request(k));
  requests.push_back(request({}));  // the most recent stories
  std::uniform_int_distribution<int> pick(0, 5), day(0, 120), bits(1, 62);
  const std::vector<std::string> keywords = {"dose", "label filing", "Kaplan–Meier", "vaccine", "oncology trial",
                                             "antibody–drug"};
  for (int i = 0; i < 60; ++i) {
    SearchRequest r = request({keywords[static_cast<size_t>(pick(rng))]});
    if (i % 2) r.keywords.push_back(keywords[static_cast<size_t>(pick(rng))]);
    if (i % 3 == 0) r.ordering = Ordering::MostRecent;
    if (i % 4 == 1) r.categories = static_cast<std::uint8_t>(bits(rng) & kAllKinds);
    if (i % 5 == 2) r.mediaTypes = static_cast<std::uint8_t>(bits(rng) & kAllKinds);
    if (i % 2 == 0) {
      r.from = T0 + day(rng) * 86400;
      r.to = *r.from + 30 * 86400;
    }
    requests.push_back(r);
  }
  for (const auto& [way, postgres] : ways)
    for (const auto& r : requests) {
      SCOPED_TRACE(std::string(way) + ": " +
                   (r.keywords.empty() ? "" : r.keywords.front() + (r.keywords.size() > 1 ? ", " + r.keywords.back() : "")));
      auto want = sqlite->search(r), got = postgres->search(r);
      EXPECT_EQ(slugs(got), slugs(want));
      for (std::size_t i = 0; i < want.size() && i < got.size(); ++i) EXPECT_NEAR(got[i].relevance, want[i].relevance, 1e-9);
      // The keywords each story holds, which the PostgreSQL store tells from the lists it read.
      EXPECT_EQ(answerSearch(*postgres, r).matched, answerSearch(*sqlite, r).matched);
    }
  EXPECT_FALSE(sqlite->search(requests[1]).empty());  // the phrase is there to be found
}

// The PostgreSQL store keeps lists for split words too, made as the SQLite index makes them:
// the same answers to phrase keywords after the first ingest and after a later one whose new
// split word older buckets hold apart.
TEST(ServerStores, PostgresqlSplitWordsAnswerAsTheSqliteIndex) {
  if (auto why = testing::storeUnavailable(testing::StoreKind::Postgresql)) GTEST_SKIP() << *why;
  testing::TempDir dir;
  std::vector<StoryInput> stories = splitWordCorpus();
  const std::string sqlitePath = testing::newStoreLocation(testing::StoreKind::Sqlite, dir);
  const std::string postgresUri = testing::newStoreLocation(testing::StoreKind::Postgresql, dir);
  testing::buildIndex(sqlitePath, stories);
  testing::buildIndex(postgresUri, stories);
  auto expectSameAnswers = [&](const char* when) {
    auto sqlite = openStoryStore(sqlitePath, SqliteStoreOptions{0});
    auto postgres = openStoryStore(postgresUri, SqliteStoreOptions{0});
    for (const SearchRequest& r : splitWordRequests()) {
      auto want = sqlite->search(r), got = postgres->search(r);
      EXPECT_EQ(slugs(got), slugs(want)) << when << ": " << r.keywords[0];
      for (std::size_t i = 0; i < want.size() && i < got.size(); ++i)
        EXPECT_NEAR(got[i].relevance, want[i].relevance, 1e-9) << when << ": " << r.keywords[0];
    }
  };
  expectSameAnswers("first ingest");
  std::vector<StoryInput> copy = stories;
  ingestSplitWordChanges(*openStoryWriter(sqlitePath, T0), stories);
  ingestSplitWordChanges(*openStoryWriter(postgresUri, T0), copy);
  expectSameAnswers("second ingest");
}

}  // namespace
}  // namespace orvena::server
