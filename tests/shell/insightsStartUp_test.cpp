// Loading or seeding the Insights at start-up, and insights.dat and .eye files that cannot be read.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/shell/shellRun.h"
#include "tests/platform/label.h"
#include "shell/run.h"

namespace {

using testing_support::Docs;
using testing_support::ShellConfig;
using testing_support::ShellRun;

// Checks what a start makes of the documents folder: which Insights end up in the shell's list and
// which files are written, kept or set aside. A test first fills the folder through Docs, then
// constructs a ShellRun on it, since the start does the reading, and afterwards compares
// shell::insights() with the files. insights.dat holds a count and then the ids in list order, and
// each Insight has its own .eye file named after its id. run.restart() sends saved data through
// loading again. Docs is declared before ShellRun, so it is destroyed after the run.
ShellConfig on(const Docs& d) {
  ShellConfig c;
  c.documents = d.path();
  return c;
}
// Keeps the list order, so comparing the result checks the order as well as the ids.
std::vector<int> ids() {
  std::vector<int> out;
  for (const auto& in : shell::insights()) out.push_back(in->id);
  return out;
}
// Builds a readable .eye text, one value a line: name, colour code, server, time window code,
// result count code, then three lists that each start with their length. Here these are one
// keyword equal to the name, category 2 and media 3.
std::string eye(const std::string& name, int colour) {
  return name + "\n" + std::to_string(colour) + "\nhost\n1\n0\n1\n" + name + "\n1\n2\n1\n3\n";
}

TEST(InsightsAtStartUp, AFirstLaunchSeedsTheTwoDefaults) {
  Docs d;
  ShellRun run(on(d));
  // Colour 0, time window 3 and result count 2 follow the layout of eye(); then come one keyword
  // and two lists of five filters.
  EXPECT_EQ(d.read("1.eye"),
            "Monoclonal Antibodies\n0\n127.0.0.1:9\n3\n2\n1\nMonoclonal Antibodies\n5\n1\n2\n3\n4\n5\n5\n1\n2\n3\n4\n5\n");
  EXPECT_EQ(d.read("2.eye"), "Biosimilars\n4\n127.0.0.1:9\n3\n2\n1\nBiosimilars\n5\n1\n2\n3\n4\n5\n5\n1\n2\n3\n4\n5\n");
  EXPECT_EQ(d.read("insights.dat"), "2\n1\n2\n");
  EXPECT_EQ(ids(), (std::vector<int>{1, 2}));
  EXPECT_EQ(shell::insights()[0]->name, "Monoclonal Antibodies");
  EXPECT_EQ(shell::insights()[1]->name, "Biosimilars");
  EXPECT_EQ(shell::settings().insights, (std::vector<int>{1, 2}));
}

TEST(InsightsAtStartUp, LaterStartsLoadTheStoredInsightsInListOrder) {
  Docs d;
  // The ids are out of numeric order, so sorting them on load would fail the test.
  d.write("insights.dat", "2\n7\n3\n");
  d.write("7.eye", eye("Seven", 5));
  d.write("3.eye", eye("Three", 2));
  ShellRun run(on(d));
  EXPECT_EQ(ids(), (std::vector<int>{7, 3}));
  EXPECT_EQ(shell::insights()[0]->name, "Seven");
  EXPECT_EQ(shell::insights()[0]->color, insight::Color::Yellow);
  EXPECT_EQ(shell::insights()[1]->mediaFilters, std::vector<int>{3});
  EXPECT_FALSE(d.exists("1.eye"));  // nothing seeded
  EXPECT_EQ(d.read("insights.dat"), "2\n7\n3\n");
}

TEST(InsightsAtStartUp, AListedIdWithoutItsFileIsAddedWithTheDefaults) {
  Docs d;
  d.write("insights.dat", "2\n1\n5\n");
  d.write("1.eye", eye("One", 1));
  ShellRun run(on(d));
  ASSERT_EQ(ids(), (std::vector<int>{1, 5}));
  const auto& in = *shell::insights()[1];
  EXPECT_EQ(in.name, "");
  // Only the range of the colour is checked, from 0 up to but not including kNumColors, while the
  // other defaults are exact.
  EXPECT_GE(insight::code(in.color), 0);
  EXPECT_LT(insight::code(in.color), insight::kNumColors);
  EXPECT_EQ(in.timeWindow, insight::TimeWindow::LastMonth);
  EXPECT_EQ(in.numItems, insight::NumItems::Twenty);
  EXPECT_TRUE(in.keywords.empty());
  EXPECT_TRUE(in.categoriesFilters.empty());
  EXPECT_TRUE(in.mediaFilters.empty());
  EXPECT_FALSE(d.exists("5.eye"));
}

TEST(InsightsAtStartUp, DeletingTheMiddleOfThreeKeepsTheOthersInOrder) {
  Docs d;
  ShellRun run(on(d));
  {
    // A new Insight takes three steps: save() for its own file, addInsight() for the list in
    // memory and saveInsights() for insights.dat.
    auto third = insight::newInsight(3, {}, shell::edition().serverName);
    third->name = "Third";
    ASSERT_TRUE(third->save());
    shell::addInsight(third);
    shell::saveInsights();
    EXPECT_EQ(d.read("insights.dat"), "3\n1\n2\n3\n");
    // Delete Insight as the configure panel does.
    EXPECT_TRUE(shell::insights()[1]->del());
    // del() leaves the entry in the list, so index 1 still means Insight 2 here. Had it gone
    // already, this line would remove Insight 3.
    shell::removeInsight(shell::insights()[1]);
    shell::saveInsights();
    EXPECT_EQ(shell::settings().insights, (std::vector<int>{1, 3}));
  }
  // The remaining ids are not renumbered: 1 and 3 stay as they were.
  EXPECT_EQ(d.read("insights.dat"), "2\n1\n3\n");
  EXPECT_FALSE(d.exists("2.eye"));
  run.restart();
  EXPECT_EQ(ids(), (std::vector<int>{1, 3}));
  EXPECT_EQ(shell::insights()[1]->name, "Third");
}

TEST(InsightsAtStartUp, VisibleFlagsAreNotStored) {
  Docs d;
  ShellRun run(on(d));
  shell::insights()[0]->setCategoriesFilterVisible(insight::code(insight::Category::News), false);
  ASSERT_TRUE(shell::insights()[0]->save());
  run.restart();
  // The .eye layout has no line for this flag, so the filter hidden before the save is visible
  // again after loading.
  EXPECT_TRUE(shell::insights()[0]->getCategoriesFilterVisible(insight::code(insight::Category::News)));
}

struct BadDat {
  const char* why;
  std::string text;
  std::vector<int> loaded;  // what the app starts with
  const char* after;        // insights.dat afterwards
};
// GoogleTest finds this by argument lookup and prints the short reason instead of the whole
// parameter, which for one row holds five million ids.
void PrintTo(const BadDat& c, std::ostream* os) { *os << c.why; }
// The text is well formed, for example "3\n1\n2\n3\n" for 3, so its length is the only thing wrong
// with it.
std::string manyIds(int n) {
  std::string s = std::to_string(n) + "\n";
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + "\n";
  return s;
}
class UnreadableInsightsDat : public ::testing::TestWithParam<BadDat> {};

// The original text must survive unchanged under the .unreadable name, while insights.dat is
// rewritten to match the list in use. The start still has to reach the main menu.
TEST_P(UnreadableInsightsDat, IsKeptAsideAndWhatCanBeReadIsUsed) {
  const auto& c = GetParam();
  Docs d;
  d.write("insights.dat", c.text);
  d.write("1.eye", eye("Mine", 3));  // the user's own Insight 1
  ShellRun run(on(d));
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  EXPECT_EQ(ids(), c.loaded);
  EXPECT_EQ(d.read("insights.dat.unreadable"), c.text);
  EXPECT_EQ(d.read("insights.dat"), c.after);
}

// With no usable id the two defaults are seeded, giving {1, 2}; otherwise the ids read before the
// trouble are kept. "3\n1\n" promises three ids but holds one, so {1} remains. Above the limit the
// first three stay. A repeated id counts once, at its first place: 2, 1, 2 becomes {2, 1}.
INSTANTIATE_TEST_SUITE_P(Table, UnreadableInsightsDat,
                         ::testing::Values(BadDat{"count not a number", "two\n1\n2\n", {1, 2}, "2\n1\n2\n"},
                                           BadDat{"empty", "", {1, 2}, "2\n1\n2\n"},
                                           BadDat{"fewer ids than counted", "3\n1\n", {1}, "1\n1\n"},
                                           BadDat{"id not a number", "2\n1\nx\n", {1}, "1\n1\n"},
                                           BadDat{"binary", "\xff\xfe\x00\x01", {1, 2}, "2\n1\n2\n"},
                                           BadDat{"more ids than the limit", "4\n1\n2\n3\n4\n", {1, 2, 3}, "3\n1\n2\n3\n"},
                                           BadDat{"five million ids", manyIds(5000000), {1, 2, 3}, "3\n1\n2\n3\n"},
                                           BadDat{"one id three times", "3\n1\n1\n1\n", {1}, "1\n1\n"},
                                           BadDat{"a repeat among others", "3\n2\n1\n2\n", {2, 1}, "2\n2\n1\n"}));

TEST(InsightsAtStartUp, AnIdListThatCanBeReadInPartKeepsTheUsersInsightFile) {
  Docs d;
  // One id can still be read, so nothing is seeded; seeding would claim id 1 and with it the
  // user's 1.eye.
  d.write("insights.dat", "3\n1\n");
  d.write("1.eye", eye("Mine", 3));
  ShellRun run(on(d));
  EXPECT_EQ(shell::insights()[0]->name, "Mine");
  EXPECT_EQ(d.read("1.eye"), eye("Mine", 3));  // not seeded over
}

TEST(InsightsAtStartUp, SeedingAfterALostIdListKeepsTheUsersInsightFilesAside) {
  Docs d;
  // The count is unreadable, so the id after it is not used and the defaults are seeded. The first
  // default takes id 1, whose file already exists, so the old file moves to 1.eye.replaced.
  d.write("insights.dat", "two\n1\n");
  d.write("1.eye", eye("Mine", 3));
  ShellRun run(on(d));
  EXPECT_EQ(shell::insights()[0]->name, "Monoclonal Antibodies");
  EXPECT_EQ(d.read("1.eye.replaced"), eye("Mine", 3));
  EXPECT_TRUE(d.exists("insights.dat.unreadable"));
}

TEST(InsightsAtStartUp, AnUnreadableInsightFileIsKeptAsideAndTheInsightStillAdded) {
  Docs d;
  // The first five lines are valid; "many" stands where the number of keywords belongs.
  const std::string bad = "Broken\n0\nhost\n1\n2\nmany\nA\n0\n0\n";
  d.write("insights.dat", "2\n1\n2\n");
  d.write("1.eye", bad);
  d.write("2.eye", eye("Two", 1));
  ShellRun run(on(d));
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  ASSERT_EQ(ids(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(shell::insights()[0]->keywords.empty());
  EXPECT_EQ(shell::insights()[1]->name, "Two");
  EXPECT_EQ(d.read("1.eye.unreadable"), bad);
  EXPECT_FALSE(d.exists("1.eye"));  // not overwritten at start
  // The id list itself was readable, so it stays the same although one of its Insights was not.
  EXPECT_EQ(d.read("insights.dat"), "2\n1\n2\n");
}

// Edition values are seeded into .eye files: one out of range, or a text that breaks the line
// format, must neither be stored nor lose the Insight on the next start.
struct HostileDefault {
  const char* why;
  platform::Json fields;  // replacing those of the first built-in default Insight
  // From here on, what Insight 1 must hold after the restart, with the enums given as their codes.
  std::string name;
  int color, timeWindow, numItems;
  std::vector<std::string> keywords;
  std::vector<int> categories;
};
void PrintTo(const HostileDefault& c, std::ostream* os) { *os << c.why; }
class HostileEditionDefaults : public ::testing::TestWithParam<HostileDefault> {};

TEST_P(HostileEditionDefaults, FallBackToTheBuiltInValuesAndSurviveARestart) {
  const auto& c = GetParam();
  Docs d;
  ShellConfig cfg = on(d);
  platform::Json defaults = boot::edition()["defaultInsights"];
  // update() replaces only the keys given, so the rest of the first default and the whole second
  // one keep their built-in values.
  defaults[0].update(c.fields);
  cfg.overlay["defaultInsights"] = defaults;
  ShellRun run(cfg);
  // The restart makes the values below come from the .eye files. Without it, a value that is
  // seeded but cannot be read back would go unnoticed.
  run.restart();
  ASSERT_EQ(ids(), (std::vector<int>{1, 2}));
  EXPECT_FALSE(d.exists("1.eye.unreadable"));
  const auto& in = *shell::insights()[0];
  EXPECT_EQ(in.name, c.name);
  EXPECT_EQ(insight::code(in.color), c.color);
  EXPECT_EQ(insight::code(in.timeWindow), c.timeWindow);
  EXPECT_EQ(insight::code(in.numItems), c.numItems);
  EXPECT_EQ(in.keywords, c.keywords);
  EXPECT_EQ(in.categoriesFilters, c.categories);
  EXPECT_EQ(shell::insights()[1]->name, "Biosimilars");
}

const std::vector<std::string> kBuiltInKeywords{"Monoclonal Antibodies"};
const std::vector<int> kAllFive{1, 2, 3, 4, 5};
// A number out of range drops the whole field: {1, 2147483647} gives all five categories, not just
// 1. Too many keywords likewise give the built-in list, not a shortened one. Text is repaired
// instead, with one space for each control character, so "e\r\n" becomes "e" and two spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileEditionDefaults,
    ::testing::Values(
        HostileDefault{"colour 99", {{"color", 99}}, "Monoclonal Antibodies", 0, 3, 2, kBuiltInKeywords, kAllFive},
        HostileDefault{"colour -1", {{"color", -1}}, "Monoclonal Antibodies", 0, 3, 2, kBuiltInKeywords, kAllFive},
        HostileDefault{"time window 99", {{"timeWindow", 99}}, "Monoclonal Antibodies", 0, 3, 2, kBuiltInKeywords, kAllFive},
        HostileDefault{"result count 99", {{"numItems", 99}}, "Monoclonal Antibodies", 0, 3, 2, kBuiltInKeywords, kAllFive},
        HostileDefault{"category 2147483647", {{"categoriesFilters", {1, 2147483647}}}, "Monoclonal Antibodies", 0, 3,
                       2, kBuiltInKeywords, kAllFive},
        HostileDefault{"5,000 keywords", {{"keywords", std::vector<std::string>(5000, "kw")}}, "Monoclonal Antibodies",
                       0, 3, 2, kBuiltInKeywords, kAllFive},
        HostileDefault{"line feeds in the name and a keyword",
                       {{"name", "Line\nFeed"}, {"keywords", {"a\nb", "c\td", "e\r\n"}}}, "Line Feed", 0, 3, 2,
                       {"a b", "c d", "e  "}, kAllFive}));

}  // namespace
