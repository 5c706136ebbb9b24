// The story reader's content choice and page file, the popup's link encoding and the rules
// of the favourites list.
#include <gtest/gtest.h>

#include "controls/contrast.h"
#include "platform/xml.h"
#include "stories/favourites.h"
#include "stories/linkEncoding.h"
#include "stories/storyReader.h"
#include "stories/tileNews.h"

namespace {

// Parses the XML and asks the reader for its content. Broken XML in a test row is reported here as
// a failure of its own, so it cannot pass for an expected empty result.
std::optional<std::string> choose(const std::string& xml, const std::string& tileDescription = "from the tile") {
  const auto doc = platform::parseXml(xml);
  EXPECT_TRUE(doc) << xml;
  return doc ? storyReader::chooseContent(*doc, tileDescription) : std::nullopt;
}

TEST(StoryReader, ContentIsTheFirstItemsContentElseItsDescriptionElseTheTiles) {
  // An absent value means that no item was found, which differs from an empty text. The tile's
  // description stands in only when an item exists but has neither content nor description; it
  // does not replace a missing item or channel.
  struct Case {
    const char* what;
    const char* xml;
    std::optional<std::string> content;
  } cases[] = {
      {"content wins over description",
       "<rss><channel><item><description>d</description><dodid:content>full</dodid:content></item></channel></rss>",
       "full"},
      {"description when no content", "<rss><channel><item><description>d</description></item></channel></rss>", "d"},
      {"the tile's description when neither", "<rss><channel><item><title>t</title></item></channel></rss>",
       "from the tile"},
      {"the first content of the first item",
       "<x><channel><item><dodid:content>one</dodid:content><dodid:content>two</dodid:content></item>"
       "<item><dodid:content>three</dodid:content></item></channel></x>",
       "one"},
      {"an empty content element is an empty text",
       "<x><channel><item><dodid:content/><description>d</description></item></channel></x>", ""},
      {"entities and CDATA come back as characters",
       "<x><channel><item><dodid:content>&lt;p&gt;A &amp; B<![CDATA[ <b>C</b>]]></dodid:content></item></channel></x>",
       "<p>A & B <b>C</b>"},
      {"the item must be under channel", "<x><item><dodid:content>c</dodid:content></item></x>", std::nullopt},
      {"no channel", "<x><other/></x>", std::nullopt},
      {"a channel without items", "<x><channel><title>t</title></channel></x>", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(choose(c.xml), c.content) << c.what;
}

TEST(StoryReader, OnlyAnAnswerWithStatus200ThatParsesHasContent) {
  // The 404 and 500 rows carry this same good document, so only the status can be the reason they
  // yield nothing.
  const std::string doc = "<rss><channel><item><dodid:content>c</dodid:content></item></channel></rss>";
  struct Case {
    const char* what;
    platform::net::Response r;
    std::optional<std::string> content;
  } cases[] = {
      {"200", {false, 200, doc}, "c"},
      {"404", {false, 404, doc}, std::nullopt},
      {"500", {false, 500, doc}, std::nullopt},
      {"transport error", {true, 0, ""}, std::nullopt},
      {"not XML", {false, 200, "<html><body>oops"}, std::nullopt},
      {"empty", {false, 200, ""}, std::nullopt},
      {"percent-encoded as a whole",
       {false, 200, "%3Crss%3E%3Cchannel%3E%3Citem%3E%3Cdescription%3Ed%3C/description%3E%3C/item%3E%3C/channel%3E%3C/rss%3E"},
       "d"},
      {"a text that breaks when decoded is read as sent",
       {false, 200, "<rss><channel><item><description>50%3C60</description></item></channel></rss>"},
       "50%3C60"},
  };
  // A body may arrive percent-encoded as a whole and is then decoded before parsing. Decoding
  // 50%3C60 would give 50<60, whose bare bracket breaks the XML, so that body is parsed as it was
  // sent and keeps its text.
  for (const auto& c : cases) EXPECT_EQ(storyReader::contentFromResponse(c.r, "tile"), c.content) << c.what;
}

TEST(StoryReader, ThePageIsOneLineWithTheContentUnchanged) {
  // The content goes in without escaping: its tags, ampersand, quotes and own line break all come
  // through. The page adds no line break around it.
  EXPECT_EQ(storyReader::pageText("<p>Hello & \"world\"</p>\nline two"),
            "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" /><title></title>"
            "<meta name=\"viewport\" content=\"width=320; initial-scale=1.0; maximum-scale=1.0; user-scalable=0;\"/>"
            "</head><body><font size=\"5\"><p>Hello & \"world\"</p>\nline two</font></body></html>");
  EXPECT_EQ(storyReader::pageFileName(3), "3.html");
  EXPECT_EQ(storyReader::pageFileName(0), "0.html");
}

TEST(StoryPopupLink, EncodesBracesAmpersandsEqualsPlusAndControlsThenSpacesThenDropsNotSigns) {
  struct Case {
    std::string link, opened;
  } cases[] = {
      {"a/b?x=1&y=2", "a/b?x%3D1%26y%3D2"},
      {"http://h/p?q=a+b c", "http://h/p?q%3Da%2Bb+c"},
      {"{id}", "%7Bid%7D"},
      {std::string("a\tb\nc\x7f\0", 7), "a%09b%0Ac%7F%00"},
      {std::string("x\x01y", 3), "x%01y"},
      {"50% off", "50%+off"},
      {"a\xC2\xAC" "b", "ab"},
      {"caf\xC3\xA9 \xC2\xACok", "caf\xC3\xA9+ok"},
      {"", ""},
  };
  // The order matters. In "a+b c" the plus becomes %2B first and the space becomes + afterwards;
  // the other way round, the new plus would be encoded as well. A percent sign is left alone, and
  // the not sign is dropped as its two UTF-8 bytes, which leaves other accented letters whole.
  for (const auto& c : cases) EXPECT_EQ(linkEncoding::urlencode(c.link), c.opened) << c.link;
}

// Leaves the short link and the text unset, so the tests also see how empty fields are stored.
stories::Story story(const std::string& guid, const std::string& title) {
  stories::Story s;
  s.guid = guid;
  s.title = title;
  s.article = "article of " + title;
  s.link = "http://l/" + guid;
  s.mediaType = 2;
  s.categoryType = 3;
  s.id = 7;
  return s;
}

// Writes each entry as guid@time, so a single comparison checks the order, the stories and their
// times.
std::vector<std::string> guidsAndTimes(const platform::Json& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e["guid"].get<std::string>() + "@" + std::to_string(e["time"].get<long long>()));
  return out;
}

TEST(Favourites, ToggleRemovesTheEntryWithTheGuidOrAppendsANewOne) {
  struct Step {
    const char* guid;
    long long time;
    bool added;
    std::vector<std::string> after;
  };
  // The steps share one list and build on each other. Removing b at 40 keeps a and c in order and
  // stores no time; adding b again at 50 puts it last with the new time.
  const Step steps[] = {
      {"a", 10, true, {"a@10"}},
      {"b", 20, true, {"a@10", "b@20"}},
      {"c", 30, true, {"a@10", "b@20", "c@30"}},
      {"b", 40, false, {"a@10", "c@30"}},
      {"b", 50, true, {"a@10", "c@30", "b@50"}},  // a new entry, at the end, with its new time
      {"a", 60, false, {"c@30", "b@50"}},
  };
  auto list = platform::Json::array();
  for (const auto& s : steps) {
    // The result is true when the story was added and false when it was removed.
    EXPECT_EQ(favourites::toggle(list, story(s.guid, s.guid), s.time), s.added) << s.guid << "@" << s.time;
    EXPECT_EQ(guidsAndTimes(list), s.after) << s.guid << "@" << s.time;
  }
}

TEST(Favourites, AnEntryHoldsExactlyTheStorysFieldsAndTheTimeAndReadsBack) {
  auto list = platform::Json::array();
  favourites::toggle(list, story("g1", "Title"), 1766480825);
  ASSERT_EQ(list.size(), 1u);
  // The whole object is compared, so a field too many or too few fails. The unset short link and
  // text are stored as empty strings, not left out.
  EXPECT_EQ(list[0], platform::Json::parse(R"({"article":"article of Title","link":"http://l/g1","shorturl":"",
      "mediaType":2,"categoryType":3,"text":"","id":7,"guid":"g1","title":"Title","time":1766480825})"));
  const auto back = stories::fromFavourite(list[0]);
  EXPECT_EQ(back.article, "article of Title");
  EXPECT_EQ(back.guid, "g1");
  EXPECT_EQ(back.mediaType, 2);
  EXPECT_EQ(back.id, 7);
  // A stored entry with the same guid twice (an older file): the last one is the one found.
  list.push_back(stories::toFavourite(story("g1", "Again"), 5));
  // The second entry has index 1, so the search prefers the later of two equal guids. A guid that
  // is not there gives -1.
  EXPECT_EQ(favourites::find(list, "g1"), 1);
  EXPECT_EQ(favourites::find(list, "nope"), -1);
  // Mistyped fields read as empty, not as a crash.
  const auto odd = stories::fromFavourite(platform::Json::parse(R"({"guid":5,"mediaType":"x","title":"t"})"));
  // The number 5 is not turned into the text "5"; a value of the wrong type counts as missing.
  EXPECT_EQ(odd.guid, "");
  EXPECT_EQ(odd.mediaType, 0);
  EXPECT_EQ(odd.title, "t");
  // Numbers no int holds read as 0, never through an overflowing conversion.
  const auto huge = stories::fromFavourite(
      platform::Json::parse(R"({"mediaType":2.2e82,"categoryType":4294967301,"id":-1e300})"));
  EXPECT_EQ(huge.mediaType, 0);
  // 4294967301 is 2^32 + 5, so a conversion that cut it to 32 bits would give 5. Zero shows that
  // the range is checked first.
  EXPECT_EQ(huge.categoryType, 0);
  EXPECT_EQ(huge.id, 0);
  // A number written with a decimal point is accepted when its value is whole.
  EXPECT_EQ(stories::fromFavourite(platform::Json::parse(R"({"mediaType":3.0})")).mediaType, 3);
}

}  // namespace

// The tile's "new" mark and its sources line read on the disc, whose darkest shade is #d9edf0.
TEST(TileMarks, ReadAtBodyTextContrastOnTheTile) {
  const textAndImages::RGB white{255, 255, 255}, discDarkest{0xd9, 0xed, 0xf0};
  EXPECT_GE(contrast::ratio(white, tileNews::kNewMarkColour), 4.5);
  // Dark text has its lowest contrast on the darkest background, so passing on this shade covers
  // the lighter parts of the disc as well.
  EXPECT_GE(contrast::ratio(tileNews::kSourcesColour, discDarkest), 4.5);
  EXPECT_GE(contrast::ratio(tileNews::kSourcesColour, white), 4.5);  // and in the popup
}

