// The rules of the configure panel and the new-insight dialog over plain Insights.
#include <gtest/gtest.h>

#include <ostream>

#include "editing/configEdits.h"
#include "editing/draftEdits.h"
#include "controls/textAndImages.h"

#include <cmath>
#include <numbers>
#include "tests/platform/label.h"
#include "text/utf8.h"

namespace {

using Keywords = std::vector<std::string>;
using testing_support::label;

// The fields not set here keep their defaults, so a rule under test starts from a known, nearly
// empty insight.
insight::Insight named(const std::string& name, Keywords k) {
  insight::Insight in;
  in.id = 1;
  in.name = name;
  in.keywords = std::move(k);
  return in;
}

// slot counts from 1 and may lie past the end of the list. An event without a value means that
// nothing is to be logged.
struct KeywordCase {
  const char* what;
  Keywords before;
  int slot;
  std::string typed;
  Keywords after;
  std::optional<std::string> event;
};
// gtest finds this through the type's namespace and prints the row's name when a test fails, not
// the bytes of the struct.
void PrintTo(const KeywordCase& c, std::ostream* os) { *os << c.what; }
class PanelKeyword : public ::testing::TestWithParam<KeywordCase> {};
TEST_P(PanelKeyword, EntryChangesTheListSavesAndSearches) {
  const auto& c = GetParam();
  auto in = named("Vaccines", c.before);
  const auto e = configEdits::applyKeyword(in, c.slot, c.typed);
  EXPECT_EQ(in.keywords, c.after);
  EXPECT_EQ(e.event, c.event);
  // True for the whole table, also for the rows whose list stays as it was.
  EXPECT_TRUE(e.saveAndSearch);
}
const std::string kLong(120, 'k');
// Text replaces its slot, or is appended when the slot is past the end: {a} with slot 3 gets a
// second entry. Blank text depends on the count. With two keywords it removes the slot, if there
// is one, and the event carries the placeholder, not the removed word. With one or none the
// insight's name, Vaccines, is stored, so the list is not left empty, and nothing is logged.
INSTANTIATE_TEST_SUITE_P(
    Table, PanelKeyword,
    ::testing::Values(
        KeywordCase{"replace", {"a", "b"}, 2, "mRNA", {"a", "mRNA"}, "Config: Added KeyWord mRNA"},
        KeywordCase{"past the end appends", {"a"}, 3, "mRNA", {"a", "mRNA"}, "Config: Added KeyWord mRNA"},
        KeywordCase{"stored as typed", {"a"}, 1, "  a ", {"  a "}, "Config: Added KeyWord   a "},
        KeywordCase{"duplicates kept", {"a"}, 2, "a", {"a", "a"}, "Config: Added KeyWord a"},
        KeywordCase{"unchanged still logs", {"a", "b"}, 1, "a", {"a", "b"}, "Config: Added KeyWord a"},
        KeywordCase{"cut to 100 bytes", {"a"}, 1, kLong, {std::string(100, 'k')},
                    "Config: Added KeyWord " + std::string(100, 'k')},
        KeywordCase{"blank with two removes and moves up", {"a", "b"}, 1, "   ", {"b"},
                    "Config: Removed KeyWord Add Keyword"},
        KeywordCase{"blank empty slot removes nothing", {"a", "b"}, 3, "", {"a", "b"},
                    "Config: Removed KeyWord Add Keyword"},
        KeywordCase{"blank last keyword becomes the name", {"a"}, 1, "", {"Vaccines"}, std::nullopt},
        KeywordCase{"blank past the end of one appends the name", {"a"}, 3, " ", {"a", "Vaccines"}, std::nullopt},
        KeywordCase{"blank with none stores the name", {}, 1, "", {"Vaccines"}, std::nullopt}));

TEST(PanelMutedWords, TheLineSplitsAtCommasIntoTrimmedWordsWithoutRepeats) {
  // Words are trimmed at their ends, but blanks inside them stay. Repeats are found without regard
  // to case or accents, and the first spelling is kept. changed is the returned value: typing "a,
  // b" over the same two words gives false.
  struct Case {
    std::string typed;
    Keywords before, after;
    bool changed;
  } cases[] = {
      {"gossip", {}, {"gossip"}, true},
      {" gossip ,celebrity  news, ", {}, {"gossip", "celebrity  news"}, true},
      {"Caf\xc3\xa9, cafe, CAFE", {}, {"Caf\xc3\xa9"}, true},
      {",, ,", {"x"}, {}, true},
      {"", {}, {}, false},
      {"a, b", {"a", "b"}, {"a", "b"}, false},
      {kLong, {}, {std::string(100, 'k')}, true},
  };
  for (const auto& c : cases) {
    auto in = named("Vaccines", {"a"});
    in.mutedWords = c.before;
    EXPECT_EQ(configEdits::applyMutedWords(in, c.typed), c.changed) << c.typed;
    EXPECT_EQ(in.mutedWords, c.after) << c.typed;
  }
  // Thirty different words, so the cap sets the size and not the dropping of repeats. The comma
  // after the last one adds no word.
  std::string many;
  for (int i = 0; i < 30; ++i) many += "w" + std::to_string(i) + ",";
  auto in = named("Vaccines", {"a"});
  configEdits::applyMutedWords(in, many);
  EXPECT_EQ(in.mutedWords.size(), configEdits::kMaxMutedWords);
  // The words are joined with a comma and a blank, a form that applyMutedWords can split again.
  EXPECT_EQ(configEdits::mutedWordsText(in).rfind("w0, w1, w2", 0), 0u);
}

struct NameCase {
  std::string typed;
  std::string after;
  bool changed;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << label(c.typed); }
class PanelName : public ::testing::TestWithParam<NameCase> {};
TEST_P(PanelName, ReplacedWhenNotEmptyAndDifferent) {
  auto in = named("Vaccines", {"a"});
  EXPECT_EQ(configEdits::applyName(in, GetParam().typed), GetParam().changed);
  EXPECT_EQ(in.name, GetParam().after);
}
// Empty text is ignored, but three blanks are stored as a name, while a keyword of blanks counts
// as empty. The limit is 30 bytes, so 31 letters lose one.
INSTANTIATE_TEST_SUITE_P(Table, PanelName,
                         ::testing::Values(NameCase{"Oncology", "Oncology", true}, NameCase{"", "Vaccines", false},
                                           NameCase{"Vaccines", "Vaccines", false}, NameCase{"   ", "   ", true},
                                           NameCase{std::string(31, 'n'), std::string(30, 'n'), true},
                                           // a two-byte letter across byte 30 goes whole
                                           NameCase{std::string(29, 'n') + "\xc3\xa9", std::string(29, 'n'), true}));

using Boxes = configEdits::Boxes;
// Box i belongs to code i + 1. before and after hold codes, checked is the state of the boxes
// after the press, and enabled tells which of them may be pressed next.
struct FilterCase {
  const char* what;
  std::vector<int> before;
  Boxes checked;
  std::vector<int> after;
  std::vector<std::string> events;
  Boxes enabled;
};
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.what; }
class MediaFilters : public ::testing::TestWithParam<FilterCase> {};
TEST_P(MediaFilters, ListInEnumerationOrderEventsAndTheLastBox) {
  const auto& c = GetParam();
  insight::Insight in;
  // Added in the row's order, so a row can start from an unsorted list.
  for (int v : c.before) in.addMediaFilter(v);
  in.setMediaFilterVisible(c.before.front(), false);  // hidden on the map before the change
  EXPECT_EQ(configEdits::applyMediaFilters(in, c.checked), c.events);
  EXPECT_EQ(in.mediaFilters, c.after);
  // The length counts as well as the values: one flag for each filter, and the one hidden above is
  // visible again.
  EXPECT_EQ(in.mediaFiltersVisible, std::vector<bool>(c.after.size(), true));
  EXPECT_EQ(configEdits::mediaBoxes(in), c.checked);
  EXPECT_EQ(configEdits::enabledBoxes(c.checked), c.enabled);
}
constexpr Boxes kAll{true, true, true, true, true};
// Events come in the order of the codes. {5, 1} with just the fifth box checked drops code 1, and
// that last checked box is the one disabled. In the reorders row no box changes, so there is no
// event, yet {3, 1, 2} is stored as {1, 2, 3}.
INSTANTIATE_TEST_SUITE_P(
    Table, MediaFilters,
    ::testing::Values(
        FilterCase{"uncheck to one", {5, 1}, {false, false, false, false, true}, {5},
                   {"Config: MediaFilters: Turned off Podcasts"}, {true, true, true, true, false}},
        FilterCase{"check a second", {4}, {false, true, false, true, false}, {2, 4},
                   {"Config: MediaFilters: Turned on Blogs"}, kAll},
        FilterCase{"reorders", {3, 1, 2}, {true, true, true, false, false}, {1, 2, 3}, {}, kAll},
        FilterCase{"several at once", {1, 2, 3, 4, 5}, {true, false, false, false, false}, {1},
                   {"Config: MediaFilters: Turned off Blogs", "Config: MediaFilters: Turned off Youtube",
                    "Config: MediaFilters: Turned off Twitter", "Config: MediaFilters: Turned off Web"},
                   {false, true, true, true, true}}));

TEST(CategoryFilters, EventsNameTheCategory) {
  insight::Insight in;
  in.addCategoriesFilter(1);
  in.addCategoriesFilter(3);
  // Codes 1 and 3 become 1 and 4: 3 goes off as Patient and 4 comes on as Resources. Code 1 was on
  // before and makes no event.
  EXPECT_EQ(configEdits::applyCategoryFilters(in, {true, false, false, true, false}),
            (std::vector<std::string>{"Config: CategoryFilters: Turned off Patient",
                                      "Config: CategoryFilters: Turned on Resources"}));
  EXPECT_EQ(in.categoriesFilters, (std::vector<int>{1, 4}));
  EXPECT_EQ(configEdits::categoryBoxes(in), (Boxes{true, false, false, true, false}));
}

TEST(Colour, CyclesThroughAllSixAndBackToBlue) {
  auto c = insight::Color::Blue;
  // Blue is code 0, so the code after i steps is i % 6: 1 to 5, then 0 again on the sixth.
  for (int i = 1; i <= 6; ++i) {
    c = configEdits::nextColor(c);
    EXPECT_EQ(insight::code(c), i % 6);
  }
}

struct FontCase {
  bool android;
  double inches, scale, want;
};
class InputFont : public ::testing::TestWithParam<FontCase> {};
TEST_P(InputFont, SmallOnLowResolutionLargeElseAndroidByWidth) {
  const auto& c = GetParam();
  EXPECT_DOUBLE_EQ(configEdits::inputFontSize(12, 30, c.android, c.inches, c.scale), c.want);
}
// The small size is 12 and the large 30. Elsewhere than on Android a scale of 1 or below gives 30
// and 1.5 gives 12. On Android 4 inches give 24, between the two, and a width of 0 gives 12.
INSTANTIATE_TEST_SUITE_P(Table, InputFont,
                         ::testing::Values(FontCase{false, 0, 1.5, 12}, FontCase{false, 0, 1, 30},
                                           FontCase{false, 0, 0.5, 30}, FontCase{true, 4, 1.5, 24},
                                           FontCase{true, 0, 1.5, 12}));

TEST(FieldFrame, InsetElsewhereFullWidthOnAndroid) {
  const configEdits::Frame b{100, 50, 232, 37};
  // The panel's inset moves x by 10 and y by 5 and takes twice that off the size: 232 - 20 is 212
  // and 37 - 10 is 27.
  const auto p = configEdits::fieldFrame(b, configEdits::kPanelInset, false);
  EXPECT_EQ((std::array{p.x, p.y, p.w, p.h}), (std::array{110.0, 55.0, 212.0, 27.0}));
  // On Android x and width stay as they are, and the height grows by 10 to 47.
  const auto pa = configEdits::fieldFrame(b, configEdits::kPanelInset, true);
  EXPECT_EQ((std::array{pa.x, pa.y, pa.w, pa.h}), (std::array{100.0, 50.0, 232.0, 47.0}));
  // x moves by 15 but the width loses 38, so the dialog's inset is not the same on the left and on
  // the right.
  const auto d = configEdits::fieldFrame(b, configEdits::kDialogInset, false);
  EXPECT_EQ((std::array{d.x, d.y, d.w, d.h}), (std::array{115.0, 60.0, 194.0, 17.0}));
  const auto da = configEdits::fieldFrame(b, configEdits::kDialogInset, true);
  EXPECT_EQ((std::array{da.x, da.y, da.w, da.h}), (std::array{100.0, 52.0, 232.0, 47.0}));
}

// ---- the new-insight dialog ----

std::vector<insight::InsightPtr> withIds(std::vector<int> ids) {
  // The ids go in as given, unsorted, so a list can have gaps or its largest id first.
  std::vector<insight::InsightPtr> v;
  insight::Fields f;
  f.color = insight::Color::Blue;
  for (int id : ids) v.push_back(insight::newInsight(id, f, ""));
  return v;
}

TEST(NextId, OneMoreThanTheLargestAlsoWithGaps) {
  EXPECT_EQ(draftEdits::nextId({}), 1);
  EXPECT_EQ(draftEdits::nextId(withIds({1, 2})), 3);
  // The gap is not filled: {1, 3} gives 4, not 2.
  EXPECT_EQ(draftEdits::nextId(withIds({1, 3})), 4);
  EXPECT_EQ(draftEdits::nextId(withIds({7, 2})), 8);
}

TEST(Draft, HasTheFixedDefaults) {
  const auto d = draftEdits::makeDraft("search.example");
  // 0 is no id in use, as nextId starts at 1. The final id is handed to recordFromName.
  EXPECT_EQ(d->id, 0);
  // Three empty entries, not an empty list: typeKeyword stores within the list and refuses a slot
  // past its end.
  EXPECT_EQ(d->keywords, (Keywords{"", "", ""}));
  EXPECT_EQ(d->color, insight::Color::Blue);
  EXPECT_EQ(d->server, "search.example");
  EXPECT_EQ(d->timeWindow, insight::TimeWindow::LastSixMonths);
  EXPECT_EQ(d->numItems, insight::NumItems::Twenty);
  EXPECT_EQ(d->categoriesFilters, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(d->mediaFilters, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(d->mediaFiltersVisible, std::vector<bool>(5, true));
}

TEST(RecordFromName, TheNameFillsAnEmptyFirstKeywordAndSecondNamesCopyTheFirst) {
  const auto draft = draftEdits::makeDraft("s");
  EXPECT_EQ(draftEdits::recordFromName(*draft, "   ", 3, insight::Color::Orange, "s"), nullptr);
  EXPECT_EQ(draftEdits::recordFromName(*draft, "", 3, insight::Color::Orange, "s"), nullptr);
  auto first = draftEdits::recordFromName(*draft, "Gene therapy", 3, insight::Color::Orange, "s");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->id, 3);
  EXPECT_EQ(first->color, insight::Color::Orange);
  EXPECT_EQ(first->name, "Gene therapy");
  // The name went into the first keyword because that one was empty.
  EXPECT_EQ(first->keywords, (Keywords{"Gene therapy", "", ""}));
  EXPECT_EQ(first->timeWindow, insight::TimeWindow::LastSixMonths);
  EXPECT_EQ(first->mediaFilters.size(), 5u);
  // Made from the first record, whose first keyword is filled by now, so the new name leaves the
  // keywords alone. Its 40 letters are cut to 30.
  auto second = draftEdits::recordFromName(*first, std::string(40, 'x'), 3, insight::Color::Yellow, "s");
  EXPECT_EQ(second->name, std::string(30, 'x'));
  EXPECT_EQ(second->keywords, (Keywords{"Gene therapy", "", ""}));
  EXPECT_EQ(second->color, insight::Color::Yellow);
  EXPECT_NE(second, first);
}

struct DialogKeywordCase {
  const char* what;
  Keywords before;
  int slot;
  std::string typed;
  Keywords after;
  bool logged;
};
void PrintTo(const DialogKeywordCase& c, std::ostream* os) { *os << c.what; }
class DialogKeywordSubmit : public ::testing::TestWithParam<DialogKeywordCase> {};
TEST_P(DialogKeywordSubmit, ChangesOnlyWhatTypingDidNotStore) {
  const auto& c = GetParam();
  auto in = named("n", c.before);
  // typeKeyword stores the text while it is being typed, so submitting that same text finds
  // nothing to change and gives no event.
  const auto ev = draftEdits::submitKeyword(in, c.slot, c.typed);
  EXPECT_EQ(in.keywords, c.after);
  EXPECT_EQ(ev.has_value(), c.logged);
  if (ev) {
    // The wording is the same when empty text removed a keyword: the event then ends after the
    // blank.
    EXPECT_EQ(*ev, "Config: Added KeyWord " + text::utf8::clip(c.typed, 100));
  }
}
// Empty text on slot 1 of the three removes the entry and moves the others up. Unlike in the
// panel, the one remaining keyword stays when its text is emptied, and no name takes its place.
// Slots count from 1, so 0 changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, DialogKeywordSubmit,
    ::testing::Values(DialogKeywordCase{"already stored", {"a", "b", ""}, 2, "b", {"a", "b", ""}, false},
                      DialogKeywordCase{"replace", {"a", "b", ""}, 2, "c", {"a", "c", ""}, true},
                      DialogKeywordCase{"empty removes", {"a", "b", ""}, 1, "", {"b", ""}, true},
                      DialogKeywordCase{"past the end appends", {"a"}, 3, "c", {"a", "c"}, true},
                      DialogKeywordCase{"the only one not emptied", {"a"}, 1, "", {"a"}, false},
                      DialogKeywordCase{"no slot", {"a"}, 0, "x", {"a"}, false},
                      DialogKeywordCase{"cut to 100", {"a"}, 1, std::string(101, 'z'), {std::string(100, 'z')},
                                        true}));

TEST(DialogKeywordTyping, StoresAtOnceWithinTheListOnly) {
  auto in = named("n", {"", "", ""});
  EXPECT_TRUE(draftEdits::typeKeyword(in, 2, std::string(150, 'q')));
  EXPECT_EQ(in.keywords[1], std::string(100, 'q'));
  in.keywords = {"a"};
  // Typing past the end is refused and appends nothing; submitKeyword is what appends in that
  // case.
  EXPECT_FALSE(draftEdits::typeKeyword(in, 3, "x"));
  EXPECT_EQ(in.keywords, (Keywords{"a"}));
}

// label is the name's text as it is shown, and record tells whether a record has been made.
struct CreateCase {
  const char* what;
  Keywords keywords;
  std::string label;
  bool record, enabled;
};
void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.what; }
class CreateState : public ::testing::TestWithParam<CreateCase> {};
TEST_P(CreateState, NeedsAKeywordANameShownAndARecord) {
  const auto& c = GetParam();
  EXPECT_EQ(draftEdits::createEnabled(named("n", c.keywords), c.label, c.record), c.enabled);
}
// The rows that expect false each break one condition and keep the others, so a dropped check
// shows in its own row. The placeholder text counts as no name.
INSTANTIATE_TEST_SUITE_P(
    Table, CreateState,
    ::testing::Values(CreateCase{"ready", {"k", "", ""}, "Name", true, true},
                      CreateCase{"any keyword", {"", "", "k"}, "Name", true, true},
                      CreateCase{"no keyword", {"", "", ""}, "Name", true, false},
                      CreateCase{"placeholder", {"k"}, "Add insight name", true, false},
                      CreateCase{"empty label", {"k"}, "", true, false},
                      // typed text left in the label by the back key, without a record
                      CreateCase{"no record", {"k"}, "Name", false, false}));

TEST(Pulse, RisesByStepsWrapsAtTwoPiAndPeaksAtOne) {
  draftEdits::Pulse p;
  double top = 0;
  // The phase starts at -1 and grows by 0.07. After 104 steps it is 6.28, just under 2 pi; the
  // 105th makes 6.35, which wraps to about 0.067.
  for (int i = 0; i < 105; ++i) {
    p = draftEdits::pulseStep(p.phase);
    top = std::max(top, p.alpha);
    ASSERT_GE(p.phase, -1);
    ASSERT_LT(p.phase, 2 * std::numbers::pi);
    // The sine swings the alpha between 0.2 and 1.0, and the min keeps rounding from lifting it
    // above 1.
    ASSERT_NEAR(p.alpha, std::min(1.0, 0.6 + 0.4 * std::sin(p.phase)), 1e-12);
  }
  EXPECT_NEAR(p.phase, -1 + 105 * 0.07 - 2 * std::numbers::pi, 1e-9);  // wrapped on the 105th
  // The steps need not hit pi / 2 exactly. The nearest lies within 0.035 of it, which costs less
  // than 0.0003 of alpha and stays inside the tolerance.
  EXPECT_NEAR(top, 1.0, 1e-3);
  EXPECT_LE(top, 1.0);
}

}  // namespace
