// One tile per story: links and headlines as every source writes them, and the groups they make.
#include <gtest/gtest.h>

#include "search/syndication.h"

namespace {

// Stories that several sources carry are folded into one group, tested from the parts up: links
// and headlines are brought to a comparable form, a source name is taken from the link's host, and
// groupStories puts these to use on whole lists. Link rows compare two results with each other and
// leave the exact form open, while headline rows fix it. Group rows name stories by their index in
// the input, so the order of a row's stories matters.
struct LinkCase {
  const char* label;
  std::string a, b;
  bool same;
};

class Links : public testing::TestWithParam<LinkCase> {};

TEST_P(Links, NameTheSamePageWhateverTheSourceAddedToThem) {
  const auto& c = GetParam();
  // The row's flag is compared with the outcome, so pairs that must stay apart are tested as
  // strictly as pairs that must meet. A failure prints both forms.
  EXPECT_EQ(syndication::normalisedLink(c.a) == syndication::normalisedLink(c.b), c.same)
      << syndication::normalisedLink(c.a) << " | " << syndication::normalisedLink(c.b);
}

// The removals have to work together. In `/a/?utm_source=x#top` the fragment and the tracking
// parameter go first, which uncovers the slash after a, and that goes too. Taking a parameter out
// of the middle must leave `id=3&page=2` with a single separator. Case is folded in the scheme and
// host but counts in the path, and http and https remain different pages.
INSTANTIATE_TEST_SUITE_P(
    Cases, Links,
    testing::Values(
        LinkCase{"schemeAndHostCase", "HTTPS://News.Example/a/Story", "https://news.example/a/Story", true},
        LinkCase{"pathCaseCounts", "https://news.example/a/Story", "https://news.example/a/story", false},
        LinkCase{"www", "https://www.news.example/a", "https://news.example/a", true},
        LinkCase{"wwwOnlyAtTheFront", "https://news.www.example/a", "https://news.example/a", false},
        LinkCase{"utmParameters", "https://news.example/a?utm_source=feed&utm_medium=rss", "https://news.example/a", true},
        LinkCase{"clickIds", "https://news.example/a?fbclid=x1&gclid=y2", "https://news.example/a", true},
        LinkCase{"otherParametersKeptInOrder", "https://news.example/a?id=3&utm_campaign=z&page=2",
                 "https://news.example/a?id=3&page=2", true},
        LinkCase{"otherParametersDiffer", "https://news.example/a?id=3", "https://news.example/a?id=4", false},
        LinkCase{"trailingSlash", "https://news.example/a/", "https://news.example/a", true},
        LinkCase{"bareHostAndSlash", "https://news.example/", "https://NEWS.example", true},
        LinkCase{"fragment", "https://news.example/a#comments", "https://news.example/a", true},
        LinkCase{"fragmentAfterTracking", "https://news.example/a/?utm_source=x#top", "https://www.news.example/a", true},
        LinkCase{"otherHost", "https://news.example/a", "https://other.example/a", false},
        LinkCase{"otherScheme", "http://news.example/a", "https://news.example/a", false},
        LinkCase{"surroundingBlanks", "  https://news.example/a \n", "https://news.example/a", true}),
    [](const auto& i) { return std::string(i.param.label); });

struct HeadlineCase {
  const char* label;
  std::string in, out;
};

class Headlines : public testing::TestWithParam<HeadlineCase> {};

TEST_P(Headlines, FoldCaseBlanksAndPunctuation) {
  EXPECT_EQ(syndication::normalisedHeadline(GetParam().in), GetParam().out);
}

// Most punctuation acts as a blank, and a run of blanks shrinks to one: "trial", a blank, a long
// dash, a blank and "results" end up with one blank between the words. Apostrophes, straight or
// curly, vanish without leaving a blank, so the letters around them join. Letters of more than one
// byte are not taken for punctuation. A headline made only of punctuation becomes empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, Headlines,
    testing::Values(HeadlineCase{"case", "FDA Approves Biosimilar", "fda approves biosimilar"},
                    HeadlineCase{"blanks", "  FDA\tapproves \n biosimilar  ", "fda approves biosimilar"},
                    HeadlineCase{"punctuation", "FDA approves biosimilar: a first!", "fda approves biosimilar a first"},
                    HeadlineCase{"dashesPartWords", "Phase-3 trial \xE2\x80\x94 results", "phase 3 trial results"},
                    HeadlineCase{"apostrophesJoin", "Pfizer's deal, Pfizer\xE2\x80\x99s deal", "pfizers deal pfizers deal"},
                    HeadlineCase{"quotes", "\xE2\x80\x9CUndruggable\xE2\x80\x9D no more", "undruggable no more"},
                    HeadlineCase{"accentedLettersStay", "Essai cl\xC3\xADnico", "essai cl\xC3\xADnico"},
                    HeadlineCase{"onlyPunctuation", " ... ", ""}),
    [](const auto& i) { return std::string(i.param.label); });

TEST(Sources, AreTheLinksHostsWithoutWww) {
  EXPECT_EQ(syndication::sourceName("https://www.PharmaLedger.example/news/a?utm_source=x"), "pharmaledger.example");
  EXPECT_EQ(syndication::sourceName("https://chirp.example"), "chirp.example");
  // Text that is not a link has no source. The group row with empty links relies on this and
  // expects an empty source list.
  EXPECT_EQ(syndication::sourceName("not a link"), "");
  EXPECT_EQ(syndication::sourceName(""), "");
}

// The headline goes into `text`. Fields not set here keep their defaults.
search::StoryFields story(std::string link, std::string title, std::string updated) {
  search::StoryFields f;
  f.link = std::move(link);
  f.text = std::move(title);
  f.updated = std::move(updated);
  return f;
}

// Sources and label are expected for the first group only; later groups are checked by their
// members alone.
struct GroupCase {
  const char* label;
  std::vector<search::StoryFields> stories;
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::string> firstSources;
  std::string firstLabel;
};

class Groups : public testing::TestWithParam<GroupCase> {};

TEST_P(Groups, HoldEachStoryOnceWithItsSources) {
  const auto& c = GetParam();
  const auto g = syndication::groupStories(c.stories);
  std::vector<std::vector<std::size_t>> members;
  for (const auto& x : g) members.push_back(x.members);
  EXPECT_EQ(members, c.groups);
  // Stops the test before g[0] is read, so a row needs at least one story.
  ASSERT_FALSE(g.empty());
  EXPECT_EQ(g[0].sources, c.firstSources);
  // The label is empty for fewer than two sources and otherwise gives their number, as in "3
  // sources".
  EXPECT_EQ(syndication::sourcesLabel(g[0]), c.firstLabel);
}

// The distances matter, not the dates: from kMon it is 14.5 hours to kMonLate, 23 hours to
// kTueMorning and 49 hours to kWed. Moving one stamp can change which headlines count as close in
// time.
const std::string kMon = "2026-12-21T09:00:00Z", kMonLate = "2026-12-21T23:30:00Z", kTueMorning = "2026-12-22T08:00:00Z",
                  kWed = "2026-12-23T10:00:00Z";

// Equal links join stories however far apart their stamps are; equal headlines join them only when
// the stamps are close, and never without stamps. Joining carries over: in
// joinedThroughAThirdStory, 0 and 2 share a headline and 2 and 3 share a link, so 0 and 3 end up
// together though they have neither in common. That group has three members but two sources, since
// c.example counts once. Empty links and headlines are not treated as equal.
INSTANTIATE_TEST_SUITE_P(
    Cases, Groups,
    testing::Values(
        GroupCase{"allDifferent",
                  {story("https://a.example/1", "One", kMon), story("https://b.example/2", "Two", kMon)},
                  {{0}, {1}},
                  {"a.example"},
                  ""},
        GroupCase{"sameLinkThreeWays",
                  {story("https://www.a.example/s/", "Biosimilar approved", kMon), story("https://b.example/x", "Other", kMon),
                   story("https://a.example/s?utm_source=rss", "Biosimilar approved in EU", kWed),
                   story("HTTPS://A.example/s#top", "Biosimilar approval", kMon)},
                  {{0, 2, 3}, {1}},
                  {"a.example"},
                  ""},
        GroupCase{"sameHeadlineWithinADay",
                  {story("https://a.example/1", "FDA approves biosimilar", kMon),
                   story("https://b.example/9", "FDA Approves Biosimilar!", kMonLate),
                   story("https://www.c.example/4", "fda approves  biosimilar", kTueMorning)},
                  {{0, 1, 2}},
                  {"a.example", "b.example", "c.example"},
                  "3 sources"},
        GroupCase{"sameHeadlineDaysApart",
                  {story("https://a.example/1", "Weekly pipeline roundup", kMon),
                   story("https://b.example/9", "Weekly pipeline roundup", kWed)},
                  {{0}, {1}},
                  {"a.example"},
                  ""},
        GroupCase{"sameHeadlineWithoutStamps",
                  {story("https://a.example/1", "Weekly pipeline roundup", ""),
                   story("https://b.example/9", "Weekly pipeline roundup", "")},
                  {{0}, {1}},
                  {"a.example"},
                  ""},
        GroupCase{"emptyLinksAndHeadlinesJoinNothing",
                  {story("", "", kMon), story("", "", kMon)},
                  {{0}, {1}},
                  {},
                  ""},
        GroupCase{"joinedThroughAThirdStory",
                  {story("https://a.example/1", "Gene therapy wins approval", kMon),
                   story("https://b.example/x", "Unrelated", kMon),
                   story("https://c.example/7", "Gene therapy wins approval", kMonLate),
                   story("https://c.example/7?utm_medium=social", "Gene therapy: approval won", kWed)},
                  {{0, 2, 3}, {1}},
                  {"a.example", "c.example"},
                  "2 sources"},
        GroupCase{"oneSourceTwiceIsOneSource",
                  {story("https://a.example/1?utm_source=x", "Trial halted", kMon), story("https://a.example/1", "Trial halted", kMon)},
                  {{0, 1}},
                  {"a.example"},
                  ""},
        GroupCase{"groupsInTheOrderOfTheirFirstStory",
                  {story("https://a.example/1", "First", kMon), story("https://b.example/2", "Second", kMon),
                   story("https://c.example/3", "Second", kMon), story("https://d.example/1", "First", kMon)},
                  {{0, 3}, {1, 2}},
                  {"a.example", "d.example"},
                  "2 sources"}),
    [](const auto& i) { return std::string(i.param.label); });

}  // namespace
