// Story fields from result items, the answer's parse rules and the time-window test.
#include <gtest/gtest.h>

#include "platform/xml.h"
#include "search/searchResponse.h"
#include "search/storyFields.h"

namespace {

// Short XML snippets are parsed and read back as category, media type, story fields, matched
// keywords and their slots, while whole answers are read for their items and the count of muted
// stories. Reading is separate from parsing: the readers take nodes of a tree that parseXml or
// parseResponse has already built. This helper wraps a snippet in one item element. A snippet that
// does not parse is recorded as a failure and gives an empty node, so the test can go on without
// dereferencing nothing.
platform::XmlNode item(const std::string& inner) {
  auto n = platform::parseXml("<item>" + inner + "</item>");
  EXPECT_TRUE(n) << inner;
  return n.value_or(platform::XmlNode{});
}

std::string categories(std::initializer_list<const char*> descs) {
  std::string s = "<dodid:categories>";
  // The first piece is made a std::string because two C strings cannot be added. The descriptions
  // go in unescaped, so they must not contain markup.
  for (const char* d : descs) s += std::string("<dodid:category><dodid:description>") + d + "</dodid:description></dodid:category>";
  return s + "</dodid:categories>";
}

// A 0 in category or media means that nothing was recognised.
struct KindCase {
  const char* label;
  std::string xml;
  int category, media;
};

class ItemKinds : public testing::TestWithParam<KindCase> {};

TEST_P(ItemKinds, AreReadByPlainLowerCaseSubstrings) {
  const auto i = item(GetParam().xml);
  EXPECT_EQ(search::getCategoryTypeFromXML(i), GetParam().category);
  EXPECT_EQ(search::getMediaTypeFromXML(i), GetParam().media);
}

// Two orders are at work. Across category elements the first that matches wins, so jobs before
// news gives 5; within one description the lower number wins, so "patient news" gives 1. Matching
// is by substring, so "webcast" counts as web, but the whole word is needed: "blog" gives 0 where
// "blogs" gives 2. Text in a sibling of the description, such as x, is not looked at.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemKinds,
    testing::Values(
        KindCase{"lifeScience", categories({"life science"}) + "<dodid:mediatype><dodid:description>blogs</dodid:description></dodid:mediatype>", 2, 2},
        KindCase{"capitalisedIsNotRecognised", categories({"Life Science"}) + "<dodid:mediatype><dodid:description>blog</dodid:description></dodid:mediatype>", 0, 0},
        KindCase{"firstMatchingCategoryElementDecides", categories({"jobs", "news"}) + "<dodid:mediatype><dodid:description>webcast</dodid:description></dodid:mediatype>", 5, 5},
        KindCase{"enumerationOrderBreaksTies", categories({"patient news"}) + "<dodid:mediatype><dodid:description>youtube twitter</dodid:description></dodid:mediatype>", 1, 3},
        KindCase{"unmatchedFirstElementIsSkipped", categories({"other", "resources"}) + "<dodid:mediatype><x>web</x><dodid:description>podcasts</dodid:description></dodid:mediatype>", 4, 1},
        KindCase{"missingContainersGiveNothing", "<title>t</title>", 0, 0},
        KindCase{"categoryWithoutDescriptionOrText", "<dodid:categories><dodid:category/><dodid:category><dodid:description/></dodid:category></dodid:categories><dodid:mediatype><dodid:description/></dodid:mediatype>", 0, 0}),
    [](const auto& i) { return std::string(i.param.label); });

TEST(ItemFields, LineFeedsBecomeSpacesExceptInTheDescriptionAndMissingFieldsKeepDefaults) {
  search::StoryFields f;
  // Set beforehand to tell a field left alone from one overwritten with an empty text.
  f.link = "keep";
  search::getTileNewsInfoFromXML(
      f, item("<title>one\ntwo\nthree</title><description>a\nb</description><guid>http://g/\n1</guid>"
              "<atom:updated>2013-03-05T09:07:05Z</atom:updated><dodid:qascore>0.87</dodid:qascore>"
              "<dodid:shorturl></dodid:shorturl><link/>"));
  EXPECT_EQ(f.text, "one two three");
  EXPECT_EQ(f.description, "a\nb");
  EXPECT_EQ(f.guid, "http://g/ 1");
  EXPECT_EQ(f.updated, "2013-03-05T09:07:05Z");
  EXPECT_EQ(f.link, "keep");  // an element without text keeps the default
  EXPECT_EQ(f.shorturl, "");
  // An assertion that stops the test, because the next line dereferences the optional.
  ASSERT_TRUE(f.qaScore);
  EXPECT_DOUBLE_EQ(*f.qaScore, 0.87);
}

TEST(ItemFields, MatchedKeywordsAsTheServerNamesThem) {
  // The element is left open here; each row that uses it adds its keywords and the closing tag.
  const std::string open = "<why:matched xmlns:why=\"urn:orvena:why\">";
  struct Case {
    std::string xml;
    std::vector<std::string> keywords;
  } cases[] = {
      {"<title>t</title>", {}},  // a server that does not name them
      {open + "<why:keyword>biosimilars</why:keyword><why:keyword>Adalimumab</why:keyword></why:matched>",
       {"biosimilars", "Adalimumab"}},
      // Empty ones and other elements are skipped; line feeds and faulty bytes made safe to draw.
      {open + "<why:keyword/><other>x</other><why:keyword>a\nb\xff</why:keyword></why:matched>", {"a b\xef\xbf\xbd"}},
  };
  // In the last row the byte 0xff, which is not valid UTF-8, becomes U+FFFD (ef bf bd) and the
  // line feed a blank. The item must parse with that byte in it, or the helper records a failure.
  // The empty keyword leaves no entry behind.
  for (const auto& c : cases) {
    search::StoryFields f;
    search::getTileNewsInfoFromXML(f, item(c.xml));
    EXPECT_EQ(f.matchedKeywords, c.keywords) << c.xml;
  }
  // A hostile server cannot make a tile name more than a few, or very long ones.
  std::string many = open;
  // Fifty keywords of 1000 bytes go past both limits at once. They are made of one-byte letters,
  // so the cut can fall exactly on kMaxKeywordBytes.
  for (int i = 0; i < 50; ++i) many += "<why:keyword>" + std::string(1000, 'k') + "</why:keyword>";
  search::StoryFields f;
  search::getTileNewsInfoFromXML(f, item(many + "</why:matched>"));
  ASSERT_EQ(f.matchedKeywords.size(), search::kMaxMatchedKeywords);
  EXPECT_EQ(f.matchedKeywords[0].size(), search::kMaxKeywordBytes);
}

TEST(ItemFields, EachMatchedKeywordFindsItsSlotInTheInsight) {
  const std::vector<std::string> insight = {"Biosimilars", "adalimumab", "Caf\xc3\xa9 study"};
  struct Case {
    std::vector<std::string> matched;
    std::vector<std::size_t> slots;
  } cases[] = {
      {{}, {}},
      {{"adalimumab", "Biosimilars"}, {1, 0}},
      {{"BIOSIMILARS", "cafe STUDY"}, {0, 2}},  // as the server wrote them back, case and accents aside
      {{"unknown", "adalimumab"}, {0, 1}},      // not the Insight's: its own place
  };
  // A slot is an index into the Insight's list when the keyword is found there, and otherwise the
  // keyword's own index in the matched list. With "unknown" and "adalimumab", the 0 is the first
  // one's own place and the 1 is where the Insight has the second.
  for (const auto& c : cases) EXPECT_EQ(search::keywordSlots(c.matched, insight), c.slots);
}

TEST(ResponseParse, TheCountOfStoriesLeftOutForMutedWords) {
  // No count and a count of zero are different results. Negative numbers, numbers too large for an
  // int, words, and an element outside the channel all give no count, and so does an answer that
  // is not XML.
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"<rss><channel><title>x</title><item/></channel></rss>", std::nullopt},
      {"<rss><channel><why:muted xmlns:why=\"urn:orvena:why\">3</why:muted><item/></channel></rss>", 3},
      {"<rss><channel><why:muted>0</why:muted></channel></rss>", 0},
      {"<rss><channel><why:muted>-1</why:muted></channel></rss>", std::nullopt},
      {"<rss><channel><why:muted>99999999999999</why:muted></channel></rss>", std::nullopt},
      {"<rss><channel><why:muted>many</why:muted></channel></rss>", std::nullopt},
      {"<rss><why:muted>2</why:muted><channel/></rss>", std::nullopt},
      {"not xml", std::nullopt},
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(search::mutedLeftOut(search::parseResponse(text)), count) << text;
}

TEST(ItemFields, ScoresThatAreNotNumbersGiveNone) {
  // The C library's number parsing would accept "nan" and "inf" and would read 0.5 from "0.5x", so
  // a successful conversion alone is not enough.
  for (const char* s : {"n/a", "", "0.5x", "nan", "inf"}) EXPECT_FALSE(search::parseScore(s)) << s;
  EXPECT_EQ(search::parseScore(" 2 "), 2.0);
  EXPECT_EQ(search::parseScore("-0.25"), -0.25);
}

TEST(ItemFields, TimeWindowCountsBothEndsAndNoStampIsOutside) {
  // The rows sit on the edges: a stamp equal to either end is inside, one second beyond either end
  // is outside. Stamps may lack padding and may carry a zone suffix.
  const platform::DateTime from{2013, 2, 5, 0, 0, 0}, now{2013, 3, 5, 9, 7, 5};
  struct {
    const char* stamp;
    bool inside;
  } cases[] = {{"2013-02-05T00:00:00", true}, {"2013-3-5T9:7:5+02:00", true}, {"2013-03-05T09:07:06Z", false},
               {"2013-02-04T23:59:59", false}, {"", false}, {"yesterday", false}};
  for (const auto& c : cases) EXPECT_EQ(search::inTimeWindow(c.stamp, from, now), c.inside) << c.stamp;
  // Without a start the answer is no; a missing bound does not mean an open window.
  EXPECT_FALSE(search::inTimeWindow("2013-03-01T00:00:00", std::nullopt, now));
}

// An items value of 0 stands both for text that is not XML and for XML without a channel of items.
struct ParseCase {
  const char* label;
  std::string text;
  std::size_t items;
};

class ResponseParse : public testing::TestWithParam<ParseCase> {};

TEST_P(ResponseParse, GivesTheItemsOfTheChannel) {
  EXPECT_EQ(search::resultItems(search::parseResponse(GetParam().text)).size(), GetParam().items);
}

// An answer may arrive percent-encoded as a whole, so it is decoded before parsing. Decoding can
// also do harm: %3c inside a link becomes a bare `<` and the XML no longer parses. In that case
// the text is read as it was sent, and both items are still found.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResponseParse,
    testing::Values(
        ParseCase{"plain", "<rss><channel><title>x</title><item/><item/></channel></rss>", 2},
        ParseCase{"markupPercentEscaped", "%3crss%3e%3cchannel%3e%3citem/%3e%3c/channel%3e%3c/rss%3e", 1},
        ParseCase{"decodingBreaksItSoItIsReadAsSent",
                  "<rss><channel><item><link>http://x/?q=a%3cb</link></item><item/></channel></rss>", 2},
        ParseCase{"noChannel", "<rss><item/></rss>", 0},
        ParseCase{"htmlErrorPage", "<html><body><h1>502 Bad Gateway</h1></body></html>", 0},
        ParseCase{"notXmlAtAll", "Bad Gateway", 0},
        ParseCase{"empty", "", 0}),
    [](const auto& i) { return std::string(i.param.label); });

TEST(ResponseParse, EscapesInElementTextsArriveDecoded) {
  // Here decoding leaves the XML well formed, so the decoded text is the one that is read and %20
  // reaches the link as a blank.
  const auto doc = search::parseResponse("<rss><channel><item><link>http://x/a%20b</link></item></channel></rss>");
  const auto items = search::resultItems(doc);
  ASSERT_EQ(items.size(), 1u);
  search::StoryFields f;
  search::getTileNewsInfoFromXML(f, *items[0]);
  EXPECT_EQ(f.link, "http://x/a b");
}

}  // namespace
