// Which stories are new on an Insight's map: shown, opened, the map left; the bound; the file.
#include <gtest/gtest.h>

#include "shell/seenStories.h"
#include "tests/shell/shellRun.h"

namespace {

using platform::Json;
using seenStories::Record;

// One step of a visit and what is new after it.
struct Step {
  // Selects the Record method that the step calls. Opened uses only the first guid, and Left uses
  // none.
  enum Kind { Shown, Opened, Left } kind;
  int insight;
  std::vector<std::string> guids;
  // Both lists are asked of insight 1 even when the step acts on another one, which is how a case
  // shows that the Insights do not affect each other.
  std::vector<std::string> newAfter, oldAfter;  // on insight 1
};

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct VisitCase {
  const char* label;
  std::vector<Step> steps;
};

class Visits : public testing::TestWithParam<VisitCase> {};

// One Record lives through all steps of a case, so leaves add up from step to step. After each
// step the newness is checked, and the record is written to text and read back, so a count lost in
// the file would show at the step that made it.
TEST_P(Visits, KeepAStoryNewUntilOpenedOrTheMapIsLeftTwice) {
  Record r;
  int n = 0;
  for (const auto& s : GetParam().steps) {
    ++n;
    if (s.kind == Step::Shown) r.noteShown(s.insight, s.guids);
    if (s.kind == Step::Opened) r.noteOpened(s.insight, s.guids.at(0));
    if (s.kind == Step::Left) r.noteLeft(s.insight);
    for (const auto& g : s.newAfter) EXPECT_TRUE(r.isNew(1, g)) << "step " << n << ": " << g;
    for (const auto& g : s.oldAfter) EXPECT_FALSE(r.isNew(1, g)) << "step " << n << ": " << g;
    // What the file keeps reads back the same.
    const Record back = Record::fromJson(Json::parse(r.toJson().dump()));
    EXPECT_EQ(back.toJson(), r.toJson()) << "step " << n;
  }
}

// In newForTwoLeavesOfTheMap, a and b have one leave after step 2 and two after step 4, when they
// stop being new. c first appears in step 3, so it has one leave after step 4 and turns old only
// at step 6. Opening ends newness at once, even for z, which was not shown before. An unknown guid
// is new, but an empty one is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, Visits,
    testing::Values(
        VisitCase{"neverShownIsNew", {{Step::Left, 1, {}, {"a"}, {}}}},
        VisitCase{"newForTwoLeavesOfTheMap",
                  {{Step::Shown, 1, {"a", "b"}, {"a", "b"}, {}},
                   {Step::Left, 1, {}, {"a", "b"}, {}},
                   {Step::Shown, 1, {"a", "b", "c"}, {"a", "b", "c"}, {}},
                   {Step::Left, 1, {}, {"c"}, {"a", "b"}},
                   {Step::Shown, 1, {"a", "b", "c"}, {"c"}, {"a", "b"}},
                   {Step::Left, 1, {}, {}, {"a", "b", "c"}}}},
        VisitCase{"openedIsNoLongerNew",
                  {{Step::Shown, 1, {"a", "b"}, {"a", "b"}, {}},
                   {Step::Opened, 1, {"a"}, {"b"}, {"a"}},
                   {Step::Opened, 1, {"z"}, {"b"}, {"a", "z"}}}},
        VisitCase{"aRedrawInTheSameVisitCountsNothing",
                  {{Step::Shown, 1, {"a"}, {"a"}, {}},
                   {Step::Shown, 1, {"a"}, {"a"}, {}},
                   {Step::Left, 1, {}, {"a"}, {}}}},
        VisitCase{"eachInsightCountsItsOwn",
                  {{Step::Shown, 1, {"a"}, {"a"}, {}},
                   {Step::Shown, 2, {"a"}, {"a"}, {}},
                   {Step::Left, 2, {}, {"a"}, {}},
                   {Step::Left, 2, {}, {"a"}, {}},
                   {Step::Opened, 2, {"a"}, {"a"}, {}},
                   {Step::Left, 1, {}, {"a"}, {}},
                   {Step::Left, 1, {}, {}, {"a"}}}},
        VisitCase{"noGuidIsNeverNewNorKept", {{Step::Shown, 1, {""}, {}, {""}}}}),
    [](const auto& i) { return std::string(i.param.label); });

TEST(SeenStories, OfADeletedInsightAreForgottenAndTheOthersKept) {
  Record r;
  r.noteShown(1, {"a"});
  r.noteShown(2, {"a"});
  // Enough leaves to make "a" old on both Insights, so that its being new again on 2 can only come
  // from forget().
  for (int i = 0; i < seenStories::kLeavesWhileNew; ++i) r.noteLeft(1), r.noteLeft(2);
  EXPECT_TRUE(r.forget(2));
  // The result tells whether there was anything to forget.
  EXPECT_FALSE(r.forget(2));
  EXPECT_TRUE(r.isNew(2, "a")) << "a new Insight with the same id has seen nothing";
  EXPECT_FALSE(r.isNew(1, "a"));
}

TEST(SeenStories, KeepTheMostRecentlyShownWithinTheirBound) {
  Record r;
  const auto guid = [](std::size_t i) { return "s/" + std::to_string(i); };
  // Story 0 is made old first. A guid without an entry reads as new, so finding it new later
  // proves that its entry was dropped.
  r.noteShown(1, {guid(0)});
  r.noteLeft(1);
  r.noteLeft(1);
  // With story 0 this is one entry more than the bound, so story 0, the oldest, goes.
  for (std::size_t i = 1; i <= seenStories::kMaxPerInsight; ++i) r.noteShown(1, {guid(i)});
  // Shown again just now: kept, while the one shown first is forgotten and would be new again.
  r.noteShown(1, {guid(1)});
  // Showing story 1 again moved it to the end, so story 2 is now the oldest and makes room for
  // this one.
  r.noteShown(1, {guid(seenStories::kMaxPerInsight + 1)});
  EXPECT_EQ(r.toJson()["1"].size(), seenStories::kMaxPerInsight);
  EXPECT_TRUE(r.isNew(1, guid(0)));
  // Kept in a variable because list refers into it.
  const Json all = r.toJson();
  const auto& list = all["1"];
  EXPECT_EQ(list.back()["guid"], guid(seenStories::kMaxPerInsight + 1));
  EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const Json& e) { return e["guid"] == guid(1); }));
  EXPECT_FALSE(std::any_of(list.begin(), list.end(), [&](const Json& e) { return e["guid"] == guid(2); }));
}

TEST(SeenStories, ReadWhatTheyCanOfAFileAndBoundItToo) {
  Json big = Json::array();
  // Five entries over the bound, each with two leaves and therefore old, so one that reads as new
  // must have been forgotten.
  for (std::size_t i = 0; i < seenStories::kMaxPerInsight + 5; ++i) big.push_back({{"guid", "g" + std::to_string(i)}, {"leaves", 2}});
  // The first list mixes two usable entries with a guid that is a number, a bare string and a
  // second "a". The second "a" has no leaves, so it would make the story new again if it replaced
  // the first.
  const Json j = {{"1", {{{"guid", "a"}, {"leaves", 7}}, {{"guid", 3}}, "x", {{"guid", "b"}}, {{"guid", "a"}, {"leaves", 0}}}},
                  {"two", {{{"guid", "c"}}}},
                  {"3", "not a list"},
                  {"4", big}};
  const Record r = Record::fromJson(j);
  EXPECT_FALSE(r.isNew(1, "a")) << "leaves past the count read as the count";
  EXPECT_TRUE(r.isNew(1, "b")) << "no leaves read as none";
  EXPECT_EQ(r.toJson()["1"].size(), 2u) << "the wrong shapes and the second \"a\" skipped";
  EXPECT_FALSE(r.toJson().contains("two"));
  EXPECT_EQ(r.toJson()["4"].size(), seenStories::kMaxPerInsight);
  EXPECT_TRUE(r.isNew(4, "g0")) << "the oldest beyond the bound forgotten";
  // Five are dropped from the front, g0 to g4, which makes g5 the oldest one kept.
  EXPECT_FALSE(r.isNew(4, "g5"));
  // A file whose top level is not an object gives an empty record.
  EXPECT_EQ(Record::fromJson(Json::array()).toJson(), Json::object());
}

TEST(SeenStories, LiveInTheDocumentsFolderAndAnUnreadableFileIsSetAside) {
  testing_support::Docs d;
  testing_support::ShellConfig c;
  c.documents = d.path();
  testing_support::ShellRun run(c);
  EXPECT_EQ(seenStories::load().toJson(), Json::object()) << "a fresh user has seen nothing";
  Record r;
  r.noteShown(3, {"http://s/1"});
  r.noteLeft(3);
  ASSERT_TRUE(seenStories::save(r));
  // The file is compared as parsed JSON, so its spacing is free. The Insight's id is the key,
  // written as text.
  EXPECT_EQ(Json::parse(d.read(seenStories::kFileName)), Json({{"3", {{{"guid", "http://s/1"}, {"leaves", 1}}}}}));
  EXPECT_EQ(seenStories::load().toJson(), r.toJson());

  // JSON cut off in the middle: loading gives an empty record, and the damaged text stays
  // available under the .unreadable name.
  d.write(seenStories::kFileName, "{\"3\": [");
  EXPECT_EQ(seenStories::load().toJson(), Json::object());
  EXPECT_EQ(d.read(std::string(seenStories::kFileName) + ".unreadable"), "{\"3\": [");
}

}  // namespace
