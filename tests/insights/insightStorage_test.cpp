// Insights on the engine: the defaults of newInsight, their .eye files, the window from local time.
#include <gtest/gtest.h>

#include <set>

#include "insights/insight.h"
#include "tests/support/fixtures.h"

namespace {

using testing_support::EngineFixture;

TEST(NewInsight, MissingFieldsTakeTheDefaultsAndTheServerIsTheEditions) {
  EngineFixture env;
  insight::Fields f;
  auto in = insight::newInsight(4, f, "edition.example");
  EXPECT_EQ(in->id, 4);
  EXPECT_EQ(in->name, "");
  EXPECT_EQ(in->server, "edition.example");
  EXPECT_EQ(in->timeWindow, insight::TimeWindow::LastMonth);
  EXPECT_EQ(in->numItems, insight::NumItems::Twenty);
  EXPECT_TRUE(in->keywords.empty());
  EXPECT_TRUE(in->categoriesFilters.empty());
  EXPECT_TRUE(in->mediaFilters.empty());

  f.name = "Biosimilars";
  f.color = insight::Color::Red;
  f.categoriesFilters = std::vector<int>{2, 4};
  f.mediaFilters = std::vector<int>{1};
  auto given = insight::newInsight(5, f, "");
  EXPECT_EQ(given->name, "Biosimilars");
  EXPECT_EQ(given->color, insight::Color::Red);
  EXPECT_EQ(given->server, "");
  EXPECT_EQ(given->categoriesFiltersVisible, (std::vector<bool>{true, true}));
  EXPECT_EQ(given->mediaFiltersVisible, (std::vector<bool>{true}));
}

TEST(NewInsight, TheRandomColourCoversEveryColour) {
  EngineFixture env;
  std::set<int> seen;
  for (int i = 0; i < 300; ++i) {
    const int c = insight::code(insight::newInsight(1, {}, "")->color);
    ASSERT_GE(c, 0);
    ASSERT_LT(c, insight::kNumColors);
    seen.insert(c);
  }
  EXPECT_EQ(seen.size(), 6u);
}

TEST(InsightFiles, SaveLoadAndDeleteUseTheIdNamedFile) {
  EngineFixture env;
  insight::Fields f;
  f.name = "Vaccines";
  f.color = insight::Color::Green;
  f.keywords = std::vector<std::string>{"mRNA", "booster"};
  f.categoriesFilters = std::vector<int>{1};
  auto a = insight::newInsight(12, f, "host:1");
  ASSERT_TRUE(a->save());
  EXPECT_EQ(env.docs.read("12.eye"), "Vaccines\n1\nhost:1\n1\n2\n2\nmRNA\nbooster\n1\n1\n0\n");

  auto b = insight::newInsight(12, {}, "host:1");
  ASSERT_TRUE(b->load());
  EXPECT_EQ(insight::serialize(*b), insight::serialize(*a));

  EXPECT_TRUE(a->del());
  EXPECT_FALSE(env.docs.exists("12.eye"));
  EXPECT_TRUE(a->del());  // true even when there was nothing to remove
  auto c = insight::newInsight(12, {}, "host:1");
  EXPECT_FALSE(c->load());
  EXPECT_EQ(c->name, "");
}

TEST(InsightFiles, AnUnreadableFileIsKeptAsideAndNotLoaded) {
  EngineFixture env;
  const std::string bad = "Kept name\nnot a colour\nhost\n1\n2\n0\n0\n0\n";
  env.docs.write("3.eye", bad);
  auto in = insight::newInsight(3, {}, "host");
  EXPECT_FALSE(in->load());
  EXPECT_FALSE(env.docs.exists("3.eye"));
  EXPECT_EQ(env.docs.read("3.eye.unreadable"), bad);
  // A later save writes a fresh file and leaves the kept one alone.
  EXPECT_TRUE(in->save());
  EXPECT_TRUE(env.docs.exists("3.eye"));
  EXPECT_EQ(env.docs.read("3.eye.unreadable"), bad);
}

TEST(InsightFiles, SaveFailsWhenTheFileCannotBeWritten) {
  testing_support::Docs base;
  platform::EngineConfig cfg;
  cfg.documentsDir = base.path() + "/missing";
  platform::Engine engine(cfg);
  auto in = insight::newInsight(1, {}, "");
  EXPECT_FALSE(in->save());
}

TEST(InsightWindow, ComesFromTheEnginesLocalTime) {
  testing_support::Docs docs;
  platform::EngineConfig cfg;
  cfg.documentsDir = docs.path();
  cfg.startTime = platform::DateTime{2013, 3, 31, 23, 59, 59};
  platform::Engine engine(cfg);
  auto in = insight::newInsight(1, {}, "");
  EXPECT_EQ(in->getStringDateTimeWindow(), "2013-3-3T00:00:00");
  EXPECT_EQ(in->getDateTimeWindow(), (platform::DateTime{2013, 3, 3, 0, 0, 0}));
  engine.step(1000);  // midnight: 1 April, and a month back is 1 March
  EXPECT_EQ(in->getStringDateTimeWindow(), "2013-3-1T00:00:00");
  in->timeWindow = insight::TimeWindow(7);
  EXPECT_EQ(in->getStringDateTimeWindow(), "");
  EXPECT_FALSE(in->getDateTimeWindow());
}

}  // namespace
