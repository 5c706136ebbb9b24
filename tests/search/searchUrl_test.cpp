// The search request, byte for byte, from an Insight and the moment it is sent.
#include <gtest/gtest.h>

#include "search/searchUrl.h"

namespace {

// Request paths are built from an Insight, a start stamp and the moment of sending, then compared
// as one string, so a change in key order, escaping or an empty key shows up. A row goes through
// make, which turns its plain numbers into an Insight, and on to buildSearchPath. Both stamps are
// fixed for the table, so the rows differ only by what the Insight adds. A last test looks at the
// end stamp unescaped and at the host in front.
struct UrlCase {
  const char* label;
  std::vector<std::string> keywords;
  std::vector<int> categories, media;
  int numItems;
  const char* expected;  // after the fixed path and first two keys
  std::vector<std::string> muted = {};
};

insight::Insight make(const UrlCase& c) {
  insight::Insight in;
  in.keywords = c.keywords;
  // Filters are added in the order of the row's list, which lets a row ask for 5 before 1 and
  // still expect news before jobs.
  for (int v : c.categories) in.addCategoriesFilter(v);
  for (int v : c.media) in.addMediaFilter(v);
  // The rows use 0, 1 and 2 here, yet the expected path has number_of_results=20 for each of them.
  in.numItems = static_cast<insight::NumItems>(c.numItems);
  in.mutedWords = c.muted;
  return in;
}

class SearchUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(SearchUrl, IsBuiltByteForByte) {
  const auto& c = GetParam();
  // Single-digit parts make missing padding visible: the end stamp must read T9:7:5, not
  // T09:07:05. The start stamp is passed as finished text and only escaped.
  const platform::DateTime now{2013, 3, 5, 9, 7, 5};
  EXPECT_EQ(search::buildSearchPath(make(c), "2013-2-5T00:00:00", now),
            std::string("/search/single/entry/?number_of_results=20&ordering=mostrelevant") + c.expected);
}

// In the muted rows a comma inside a word turns into a blank, so the commas left in the list only
// separate words. A word that is empty or blank after that is dropped, which is why a lone comma
// sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchUrl,
    testing::Values(
        UrlCase{"twoKeywordsAllCategoriesTwitterAndWeb", {"monoclonal antibodies", "biosimilars"}, {1, 2, 3, 4, 5}, {4, 5},
                2,
                "&qa=monoclonal%20antibodies&qb=biosimilars&categories=news%2cscience%2cpatient%2cresources%2cjobs"
                "&mediatypes=twitter%2cweb&date_from=2013%2d2%2d5T00%3a00%3a00&date_to=2013%2d3%2d5T9%3a7%3a5"},
        UrlCase{"noKeywordsNoFiltersKeepsEmptyKeys", {}, {}, {}, 0,
                "&categories=&mediatypes=&date_from=2013%2d2%2d5T00%3a00%3a00&date_to=2013%2d3%2d5T9%3a7%3a5"},
        UrlCase{"enumerationOrderNotListOrder", {"a"}, {5, 1}, {5, 1, 2, 3, 4}, 1,
                "&qa=a&categories=news%2cjobs&mediatypes=podcasts%2cblogs%2cyoutube%2ctwitter%2cweb"
                "&date_from=2013%2d2%2d5T00%3a00%3a00&date_to=2013%2d3%2d5T9%3a7%3a5"},
        UrlCase{"aFourthKeywordIsNeverSent", {"k1", "k-2", "k 3", "k4"}, {2}, {3}, 0,
                "&qa=k1&qb=k%2d2&qc=k%203&categories=science&mediatypes=youtube"
                "&date_from=2013%2d2%2d5T00%3a00%3a00&date_to=2013%2d3%2d5T9%3a7%3a5"},
        UrlCase{"bytesOutsideAsciiEscapedOneByOne", {"caf\xc3\xa9_x"}, {1}, {1}, 2,
                "&qa=caf%c3%a9_x&categories=news&mediatypes=podcasts"
                "&date_from=2013%2d2%2d5T00%3a00%3a00&date_to=2013%2d3%2d5T9%3a7%3a5"},
        // Muted words come last, only when there are some; a comma inside one goes as a blank.
        UrlCase{"mutedWordsLastJoinedByAnEscapedComma", {"a"}, {1}, {1}, 2,
                "&qa=a&categories=news&mediatypes=podcasts"
                "&date_from=2013%2d2%2d5T00%3a00%3a00&date_to=2013%2d3%2d5T9%3a7%3a5"
                "&muted=celebrity%20gossip%2ca%20b%2ccaf%c3%a9",
                {"celebrity gossip", "a,b", "", " ", "caf\xc3\xa9"}},
        UrlCase{"onlyEmptyMutedWordsSendNoKey", {"a"}, {1}, {1}, 2,
                "&qa=a&categories=news&mediatypes=podcasts"
                "&date_from=2013%2d2%2d5T00%3a00%3a00&date_to=2013%2d3%2d5T9%3a7%3a5",
                {"", ","}}),
    [](const auto& i) { return std::string(i.param.label); });

TEST(SearchUrl, DateToDropsLeadingZerosAndTheHostComesFirst) {
  EXPECT_EQ(search::formatDateTo({2026, 12, 23, 0, 0, 9}), "2026-12-23T0:0:9");
  insight::Insight in;
  const auto url = search::buildSearchUrl("127.0.0.1:8642", in, "", {2026, 1, 2, 3, 4, 5});
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // the URL begins with this text.
  EXPECT_EQ(url.rfind("http://127.0.0.1:8642/search/single/entry/?number_of_results=20&", 0), 0u) << url;
}

}  // namespace
