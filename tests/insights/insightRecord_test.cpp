// The Insight record without files: the line format, filters, time windows, enumerations.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "insights/insight.h"
#include "tests/platform/label.h"

namespace {

using insight::Insight;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (std::size_t e; (e = text.find('\n', pos)) != std::string::npos; pos = e + 1) out.push_back(text.substr(pos, e - pos));
  if (pos < text.size()) out.push_back(text.substr(pos) + "<no line feed>");
  return out;
}

Insight seededFirst() {
  Insight in;
  in.id = 1;
  in.name = "Monoclonal Antibodies";
  in.color = insight::Color::Blue;
  in.server = "search.example:8642";
  in.timeWindow = insight::TimeWindow::LastSixMonths;
  in.numItems = insight::NumItems::Twenty;
  in.keywords = {"Monoclonal Antibodies"};
  for (int c = 1; c <= 5; ++c) in.addCategoriesFilter(c);
  for (int m = 1; m <= 5; ++m) in.addMediaFilter(m);
  return in;
}

TEST(InsightFile, TheSeededFirstInsightIsNineteenLines) {
  EXPECT_EQ(lines(insight::serialize(seededFirst())),
            (std::vector<std::string>{"Monoclonal Antibodies", "0", "search.example:8642", "3", "2", "1",
                                      "Monoclonal Antibodies", "5", "1", "2", "3", "4", "5", "5", "1", "2", "3",
                                      "4", "5"}));
}

TEST(InsightFile, RecordsComeBackAsTheyWereWithEveryFilterVisible) {
  Insight a;
  a.name = "Gene therapy: AAV & CRISPR";
  a.color = insight::Color::Yellow;
  a.server = "";
  a.timeWindow = insight::TimeWindow::LastWeek;
  a.numItems = insight::NumItems::Three;
  a.keywords = {"AAV", "", "CRISPR \xc3\xa9"};
  a.addCategoriesFilter(insight::code(insight::Category::Jobs));
  a.addCategoriesFilter(insight::code(insight::Category::News));
  a.addMediaFilter(insight::code(insight::Media::Web));
  a.setCategoriesFilterVisible(insight::code(insight::Category::Jobs), false);  // not stored

  Insight b;
  ASSERT_TRUE(insight::deserialize(insight::serialize(a), b));
  EXPECT_EQ(b.name, a.name);
  EXPECT_EQ(b.color, a.color);
  EXPECT_EQ(b.server, "");
  EXPECT_EQ(b.timeWindow, a.timeWindow);
  EXPECT_EQ(b.numItems, a.numItems);
  EXPECT_EQ(b.keywords, a.keywords);
  EXPECT_EQ(b.categoriesFilters, (std::vector<int>{5, 1}));
  EXPECT_EQ(b.categoriesFiltersVisible, (std::vector<bool>{true, true}));
  EXPECT_EQ(b.mediaFilters, (std::vector<int>{5}));
  EXPECT_EQ(b.mediaFiltersVisible, (std::vector<bool>{true}));
}

TEST(InsightFile, NoFiltersIsAZeroCountLine) {
  Insight a;
  a.name = "Empty";
  a.keywords = {"x"};
  const auto text = insight::serialize(a);
  const auto l = lines(text);
  ASSERT_EQ(l.size(), 9u);
  EXPECT_EQ(l[7], "0");  // C
  EXPECT_EQ(l[8], "0");  // M
  Insight b;
  b.addCategoriesFilter(1);  // whatever was there is replaced
  ASSERT_TRUE(insight::deserialize(text, b));
  EXPECT_TRUE(b.categoriesFilters.empty());
  EXPECT_TRUE(b.categoriesFiltersVisible.empty());
  EXPECT_TRUE(b.mediaFilters.empty());
}

TEST(InsightFile, MutedWordsAreAGroupAfterTheFiltersThatOldReadersNeverReach) {
  Insight plain = seededFirst();
  Insight muted = plain;
  muted.mutedWords = {"celebrity gossip", "caf\xc3\xa9"};
  const std::string before = insight::serialize(plain), after = insight::serialize(muted);
  // A reader of the old format stops after the media filters: everything it reads is unchanged.
  ASSERT_EQ(after.rfind(before, 0), 0u);
  EXPECT_EQ(lines(after.substr(before.size())), (std::vector<std::string>{"muted", "2", "celebrity gossip", "caf\xc3\xa9"}));

  struct Case {
    const char* why;
    std::string text;
    std::vector<std::string> muted;
  } cases[] = {
      {"an old file has none", before, {}},
      {"the group", after, {"celebrity gossip", "caf\xc3\xa9"}},
      {"an empty group", before + "muted\n0\n", {}},
      {"a group of another name is skipped", before + "later\n2\na\nb\nmuted\n1\nx\n", {"x"}},
      {"faulty bytes are replaced", before + "muted\n1\n\xff\n", {"\xef\xbf\xbd"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Insight out;
    out.mutedWords = {"left over"};  // whatever was there is replaced
    ASSERT_TRUE(insight::deserialize(c.text, out));
    EXPECT_EQ(out.mutedWords, c.muted);
    EXPECT_EQ(out.keywords, plain.keywords);
    EXPECT_EQ(out.mediaFilters, plain.mediaFilters);
  }
  for (const std::string& broken : {before + "muted\n", before + "muted\n2\nx\n", before + "muted\nmany\n",
                                    before + "muted\n1\nx"}) {
    Insight out;
    EXPECT_FALSE(insight::deserialize(broken, out)) << broken;
  }
}

TEST(InsightFile, UnreadableTextIsRefused) {
  const std::string good = insight::serialize(seededFirst());
  struct Case {
    const char* why;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"truncated mid-list", good.substr(0, good.size() / 2)},
      {"last line feed missing", good.substr(0, good.size() - 1)},
      {"colour not a number", "n\nblue\ns\n1\n2\n0\n0\n0\n"},
      {"colour out of range", "n\n6\ns\n1\n2\n0\n0\n0\n"},
      {"time window out of range", "n\n0\ns\n4\n2\n0\n0\n0\n"},
      {"item count out of range", "n\n0\ns\n1\n-1\n0\n0\n0\n"},
      {"keyword count not a number", "n\n0\ns\n1\n2\ntwo\nA\nB\n0\n0\n"},
      {"keyword count with a tail", "n\n0\ns\n1\n2\n1x\nA\n0\n0\n"},
      {"more keywords counted than given", "n\n0\ns\n1\n2\n3\nA\nB\n"},
      {"category not a number", "n\n0\ns\n1\n2\n0\n1\nnews\n0\n"},
      {"media count empty", "n\n0\ns\n1\n2\n0\n0\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Insight out;
    EXPECT_FALSE(insight::deserialize(c.text, out));
  }
}

TEST(InsightFilters, AddRemoveAndVisibilityKeepBothListsInStep) {
  Insight in;
  using insight::code, insight::Media, insight::Category;
  constexpr int PODCASTS = code(Media::Podcasts), BLOGS = code(Media::Blogs), YOUTUBE = code(Media::Youtube),
                WEB = code(Media::Web);
  EXPECT_TRUE(in.addMediaFilter(BLOGS));
  EXPECT_TRUE(in.addMediaFilter(YOUTUBE));
  EXPECT_TRUE(in.addMediaFilter(WEB));
  EXPECT_FALSE(in.addMediaFilter(YOUTUBE));  // already there: nothing changes
  EXPECT_EQ(in.mediaFilters, (std::vector<int>{BLOGS, YOUTUBE, WEB}));
  EXPECT_EQ(in.mediaFiltersVisible.size(), 3u);
  in.setMediaFilterVisible(WEB, false);
  in.setMediaFilterVisible(PODCASTS, false);  // absent: nothing happens
  EXPECT_EQ(in.checkMediaFilter(BLOGS), 1);
  EXPECT_EQ(in.checkMediaFilter(WEB), 3);
  EXPECT_EQ(in.checkMediaFilter(PODCASTS), 0);
  EXPECT_FALSE(in.getMediaFilterVisible(PODCASTS));

  EXPECT_TRUE(in.removeMediaFilter(YOUTUBE));  // the middle one
  EXPECT_EQ(in.mediaFilters, (std::vector<int>{BLOGS, WEB}));
  EXPECT_EQ(in.mediaFiltersVisible, (std::vector<bool>{true, false}));
  EXPECT_TRUE(in.getMediaFilterVisible(BLOGS));
  EXPECT_FALSE(in.getMediaFilterVisible(WEB));
  EXPECT_FALSE(in.removeMediaFilter(YOUTUBE));
  in.removeAllMediaFilters();
  EXPECT_TRUE(in.mediaFilters.empty());
  EXPECT_TRUE(in.mediaFiltersVisible.empty());

  constexpr int NEWS = code(Category::News), SCIENCE = code(Category::Science), JOBS = code(Category::Jobs);
  EXPECT_TRUE(in.addCategoriesFilter(SCIENCE));
  EXPECT_TRUE(in.addCategoriesFilter(NEWS));
  EXPECT_FALSE(in.addCategoriesFilter(SCIENCE));
  EXPECT_EQ(in.categoriesFilters, (std::vector<int>{SCIENCE, NEWS}));
  EXPECT_EQ(in.categoriesFiltersVisible, (std::vector<bool>{true, true}));
  in.setCategoriesFilterVisible(SCIENCE, false);
  EXPECT_TRUE(in.removeCategoriesFilter(SCIENCE));
  EXPECT_EQ(in.categoriesFiltersVisible, (std::vector<bool>{true}));
  EXPECT_EQ(in.checkCategoriesFilter(NEWS), 1);
  EXPECT_FALSE(in.removeCategoriesFilter(JOBS));
  in.removeAllCategoriesFilters();
  EXPECT_EQ(in.checkCategoriesFilter(NEWS), 0);
}

TEST(InsightFilters, CopyTakesEveryFieldAndNothingFromNone) {
  Insight a = seededFirst();
  a.setMediaFilterVisible(3, false);
  Insight b;
  b.id = 9;
  b.copy(&a);
  EXPECT_EQ(b.id, 9);
  EXPECT_EQ(insight::serialize(b), insight::serialize(a));
  EXPECT_EQ(b.mediaFiltersVisible, a.mediaFiltersVisible);
  b.copy(nullptr);
  EXPECT_EQ(b.name, a.name);
}

struct WindowCase {
  insight::TimeWindow window;
  platform::DateTime today;
  const char* want;
};
void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << "window " << insight::code(c.window) << " on " << c.today.year << "-" << c.today.month << "-" << c.today.day;
}
class TimeWindow : public ::testing::TestWithParam<WindowCase> {};
TEST_P(TimeWindow, StartsAtMidnightOfTheDayTheWindowReachesBack) {
  const auto& c = GetParam();
  EXPECT_EQ(insight::windowStart(c.window, c.today), c.want);
}
using enum insight::TimeWindow;
INSTANTIATE_TEST_SUITE_P(
    Table, TimeWindow,
    ::testing::Values(WindowCase{LastMonth, {2013, 3, 31, 15, 4, 3}, "2013-3-3T00:00:00"},
                      WindowCase{LastMonth, {2012, 3, 31}, "2012-3-2T00:00:00"},
                      WindowCase{LastWeek, {2013, 1, 3, 23, 59, 59}, "2012-12-27T00:00:00"},
                      WindowCase{LastWeek, {2013, 3, 12}, "2013-3-5T00:00:00"},
                      WindowCase{LastThreeMonths, {2013, 2, 15}, "2012-11-15T00:00:00"},
                      WindowCase{LastSixMonths, {2013, 8, 31}, "2013-3-3T00:00:00"},
                      WindowCase{LastSixMonths, {2013, 1, 1}, "2012-7-1T00:00:00"},
                      WindowCase{insight::TimeWindow(insight::kNumTimeWindows), {2013, 1, 1}, ""},
                      WindowCase{insight::TimeWindow(-1), {2013, 1, 1}, ""}));

TEST(Enumerations, MembersHaveTheirNamesAndNumbers) {
  struct Table {
    std::vector<std::pair<std::string, int>> got, want;
  };
  auto rows = [](const auto& table) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& m : table) out.emplace_back(m.name, insight::code(m.value));
    return out;
  };
  const Table tables[] = {
      {rows(insight::kColorNames), {{"BLUE", 0}, {"GREEN", 1}, {"ORANGE", 2}, {"PURPLE", 3}, {"RED", 4}, {"YELLOW", 5}}},
      {rows(insight::kTimeWindowNames), {{"LAST_WEEK", 0}, {"LAST_MONTH", 1}, {"LAST_THREE_MONTHS", 2}, {"LAST_SIX_MONTHS", 3}}},
      {rows(insight::kNumItemsNames), {{"THREE", 0}, {"TEN", 1}, {"TWENTY", 2}}},
      {rows(insight::kCategoryNames), {{"NEWS", 1}, {"SCIENCE", 2}, {"PATIENT", 3}, {"RESOURCES", 4}, {"JOBS", 5}}},
      {rows(insight::kMediaNames), {{"PODCASTS", 1}, {"BLOGS", 2}, {"YOUTUBE", 3}, {"TWITTER", 4}, {"WEB", 5}}},
  };
  for (const auto& t : tables) EXPECT_EQ(t.got, t.want);
  EXPECT_EQ(insight::byName(insight::kColorNames, "RED"), insight::Color::Red);
  EXPECT_FALSE(insight::byName(insight::kColorNames, "PINK"));
  EXPECT_FALSE(insight::byName(insight::kColorNames, "red"));
  EXPECT_EQ(std::size(insight::kColorNames), std::size_t(insight::kNumColors));
  EXPECT_EQ(std::size(insight::kTimeWindowNames), std::size_t(insight::kNumTimeWindows));
  EXPECT_EQ(std::size(insight::kNumItemsNames), std::size_t(insight::kNumNumItems));
}

TEST(Enumerations, LabelsByValue) {
  const char* cats[] = {"", "News", "Science", "Patient", "Resources", "Jobs", ""};
  const char* media[] = {"", "Podcasts", "Blogs", "Youtube", "Twitter", "Web", ""};
  for (int v = 0; v <= 6; ++v) {
    EXPECT_EQ(insight::categoryString(v), cats[v]);
    EXPECT_EQ(insight::mediaString(v), media[v]);
  }
}

TEST(InsightFilters, EveryFilterHasItsPictureAndItsGreyCopyAndNothingOutsideTheRange) {
  const std::filesystem::path images = ORVENA_IMAGE_SOURCES;
  for (int v = 1; v <= 5; ++v)
    for (const auto& name : {insight::categoryPicture(v), insight::mediaPicture(v)})
      for (const char* ending : {".svg", "_grey.svg"})
        EXPECT_TRUE(std::filesystem::exists(images / (name + ending))) << v << " " << name << ending;
  for (int v : {0, 6})
    EXPECT_EQ(insight::categoryPicture(v) + insight::mediaPicture(v), "") << v;
  EXPECT_EQ(insight::mediaPicture(insight::code(insight::Media::Web)), "mediaTab_web");
}

}  // namespace
