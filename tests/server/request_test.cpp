// The search request's query keys and the service's local times.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "server/localTime.h"
#include "server/searchRequest.h"

namespace orvena::server {
namespace {

using namespace std::chrono;

// Checks how local times and feed dates are read and written, and how a query string becomes a
// SearchRequest. The time tests share a fixture that sets one time zone for the process and then
// restores the old one; utc() works out the expected moments by plain calendar arithmetic, which
// no zone can change. The query tests run in whatever zone the machine has, so they compare dates
// with what parseLocalDateTime gives. There a good query fills p.request, and a malformed one
// leaves it empty and puts the reason in p.error.
std::int64_t utc(year_month_day d, int h, int m, int s) {
  return (sys_days{d}.time_since_epoch().count()) * 86400LL + h * 3600 + m * 60 + s;
}

// Central European time, with its summer time: offsets +1 and +2 and both kinds of change.
class ServerLocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text behind getenv's pointer may change with the next setenv, so it is copied before
    // that call.
    const char* old = std::getenv("TZ");
    saved_ = old ? std::optional<std::string>(old) : std::nullopt;
    // In this notation the sign counts westward, so CET-1 is one hour ahead of UTC. Summer time
    // runs from the last Sunday of March at 02:00, the default hour, to the last Sunday of October
    // at 03:00.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library take up the changed variable; without it, conversions could go on using
    // the old zone.
    tzset();
  }
  void TearDown() override {
    // An unset TZ and an empty one mean different things, so a variable that was not there is
    // removed rather than set to nothing.
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(ServerLocalTimeTest, ReadsTheAppsFormWithAndWithoutLeadingZeros) {
  std::int64_t summer = utc(2026y / 6 / 23, 7, 7, 5);  // 09:07:05 at +2
  EXPECT_EQ(parseLocalDateTime("2026-6-23T9:7:5"), summer);
  EXPECT_EQ(parseLocalDateTime("2026-06-23T09:07:05"), summer);
  // Winter time is one hour ahead, so local midnight is 23:00 UTC on the day before.
  EXPECT_EQ(parseLocalDateTime("2026-1-5T0:0:0"), utc(2026y / 1 / 4, 23, 0, 0));
  EXPECT_EQ(parseLocalDateTime("2028-2-29T23:59:59"), utc(2028y / 2 / 29, 22, 59, 59));
}

TEST_F(ServerLocalTimeTest, RejectsEverythingElse) {
  // Most of these miss the accepted form by one detail: a field out of range, a day the month
  // lacks (2026 is no leap year), a space at either end, a zone, a fraction or a small t.
  for (const char* bad : {"", "2026-6-23", "2026-6-23T9:7", "2026-13-1T0:0:0", "2026-0-1T0:0:0",
                          "2026-2-29T0:0:0", "2026-6-31T0:0:0", "2026-6-23T24:0:0", "2026-6-23T9:60:0",
                          "2026-6-23T9:7:60", "2026-6-23T9:7:5Z", " 2026-6-23T9:7:5", "2026-6-23T9:7:5 ",
                          "2026/6/23T9:7:5", "x", "2026-6-23T9:7:5.5", "99999999-1-1T0:0:0",
                          "-2026-1-1T0:0:0", "0-1-1T0:0:0", "2026-6-23t9:7:5"})
    EXPECT_EQ(parseLocalDateTime(bad), std::nullopt) << bad;
}

TEST_F(ServerLocalTimeTest, ChangesOfOffset) {
  // 02:30 on 25 October 2026 comes twice; the earlier moment counts. Both print as 02:30.
  EXPECT_EQ(parseLocalDateTime("2026-10-25T2:30:0"), utc(2026y / 10 / 25, 0, 30, 0));
  // Summer time ends at 01:00 UTC that day. Half an hour before, 00:30 + 2 hours gives 02:30; half
  // an hour after, 01:30 + 1 hour gives 02:30 again.
  EXPECT_EQ(formatLocalDateTime(utc(2026y / 10 / 25, 0, 30, 0)), "2026-10-25T02:30:00");
  EXPECT_EQ(formatLocalDateTime(utc(2026y / 10 / 25, 1, 30, 0)), "2026-10-25T02:30:00");
  // 02:30 on 29 March 2026 never shows; it reads with the winter offset.
  EXPECT_EQ(parseLocalDateTime("2026-3-29T2:30:0"), utc(2026y / 3 / 29, 1, 30, 0));
}

TEST_F(ServerLocalTimeTest, FormatsWithLeadingZerosInLocalTime) {
  EXPECT_EQ(formatLocalDateTime(utc(2026y / 6 / 23, 7, 7, 5)), "2026-06-23T09:07:05");
  // The hour added for winter time carries over into the next day, month and year.
  EXPECT_EQ(formatLocalDateTime(utc(2026y / 12 / 31, 23, 30, 0)), "2027-01-01T00:30:00");
  // Reading back what was written gives the same moment, but only outside the repeated hour of
  // October: there 01:30 UTC would come back as 00:30. The last value lies two hours after the
  // change to summer time.
  for (std::int64_t t : {utc(2026y / 1 / 1, 0, 0, 0), utc(2026y / 7 / 15, 12, 34, 56), utc(2027y / 3 / 28, 3, 0, 0)})
    EXPECT_EQ(parseLocalDateTime(formatLocalDateTime(t)), t);
}

TEST_F(ServerLocalTimeTest, DaysBeforeCountLocalCalendarDays) {
  // Arguments after now are the days to go back, then the local hour and minute wanted on that
  // day.
  std::int64_t now = utc(2026y / 12 / 23, 10, 0, 0);  // 11:00 local
  EXPECT_EQ(localTimeDaysBefore(now, 0, 9, 15), utc(2026y / 12 / 23, 8, 15, 0));
  EXPECT_EQ(localTimeDaysBefore(now, 3, 9, 15), utc(2026y / 12 / 20, 8, 15, 0));
  // 180 days before 23 December is 26 June, whose midnight at +2 is 22:00 UTC on the 25th. Taking
  // off 180 times 24 hours would miss by the hour between winter and summer time.
  EXPECT_EQ(localTimeDaysBefore(now, 180, 0, 0), utc(2026y / 6 / 25, 22, 0, 0));  // summer time then
  // 23:30 UTC on 31 December is already 1 January locally.
  EXPECT_EQ(localTimeDaysBefore(utc(2026y / 12 / 31, 23, 30, 0), 1, 12, 0), utc(2026y / 12 / 31, 11, 0, 0));
}

TEST_F(ServerLocalTimeTest, FeedDates) {
  std::int64_t t = utc(2025y / 6 / 10, 4, 0, 0);
  // The same moment in many forms: named and numeric zones, a two-digit year without seconds, a
  // fraction that is dropped, spaces around it. In the last, 01:30 at -02:30 is 04:00 UTC.
  for (const char* text : {"Tue, 10 Jun 2025 04:00:00 GMT", "10 Jun 2025 06:00:00 +0200", "Tue, 10 Jun 2025 00:00:00 EDT",
                           "Tue, 10 Jun 25 04:00 UT", "2025-06-10T04:00:00Z", "2025-06-10T06:00:00+02:00",
                           "2025-06-10T04:00:00.123Z", " 2025-06-10T01:30:00-02:30 "})
    EXPECT_EQ(parseFeedDate(text), t) << text;
  EXPECT_EQ(parseFeedDate("2025-06-10T06:00:00"), t);  // no zone: local time
  // In the last two, adding 23:59 to the final minutes of 9999 gives a moment in the year 10000.
  for (const char* bad : {"", "yesterday", "Tue, 32 Jun 2025 04:00:00 GMT", "Tue, 10 Jux 2025 04:00:00 GMT",
                          "2025-06-10T04:00:00+2", "2025-06-10", "10 Jun 2025 04:00:00 XYZ",
                          // zones no clock has, and moments a zone pushes out of years 1 to 9999
                          "10 Jun 2025 04:00:00 +2400", "10 Jun 2025 04:00:00 -9999", "10 Jun 2025 04:00:00 +0160",
                          "2025-06-10T04:00:00+24:00", "2025-06-10T04:00:00-05:60", "31 Dec 9999 23:59:00 -2359",
                          "9999-12-31T23:59:00-23:59"})
    EXPECT_EQ(parseFeedDate(bad), std::nullopt) << bad;
}

TEST(ServerSearchQuery, TheAppsRequest) {
  auto p = parseSearchQuery(
      "number_of_results=20&ordering=mostrelevant&qa=Monoclonal%20Antibodies&qb=biosimilars"
      "&categories=news%2cscience%2cpatient%2cresources%2cjobs&mediatypes=twitter%2cweb"
      "&date_from=2026%2d6%2d23T00%3a00%3a00&date_to=2026%2d12%2d23T9%3a7%3a5");
  // Stops here on failure, since the next line dereferences the request.
  ASSERT_TRUE(p.request) << p.error;
  const SearchRequest& r = *p.request;
  EXPECT_EQ(r.count, 20);
  EXPECT_EQ(r.ordering, Ordering::MostRelevant);
  EXPECT_EQ(r.keywords, (std::vector<std::string>{"Monoclonal Antibodies", "biosimilars"}));
  // The five names together give the same mask as no filter at all.
  EXPECT_EQ(r.categories, kAllKinds);
  EXPECT_EQ(r.mediaTypes, kindBit(MediaType::Twitter) | kindBit(MediaType::Web));
  // This test does not set a zone, so a fixed number of seconds would hold only on some machines.
  EXPECT_EQ(r.from, parseLocalDateTime("2026-6-23T00:00:00"));
  EXPECT_EQ(r.to, parseLocalDateTime("2026-12-23T9:7:5"));
}

// A client may send the same URI with its escapes in another form (RFC 3986, 6.2.2): upper-case
// hex, an unreserved character unescaped, a reserved one as it is.
TEST(ServerSearchQuery, EquivalentEscapesReadTheSame) {
  // The query has to be split at & and = and each piece decoded once. A bare + in the third form
  // is a space while %2B is a plus sign, so C%2B%2B+x reads as C++ x. The last form escapes
  // letters of the keys too: q%61 is qa.
  const char* forms[] = {
      "number_of_results=20&qa=C%2b%2b%20x&categories=news%2cjobs&date_from=2026%2d6%2d23T00%3a00%3a00"
      "&date_to=2026%2d12%2d23T9%3a7%3a5",
      "number_of_results=20&qa=C%2B%2B%20x&categories=news%2Cjobs&date_from=2026-6-23T00%3A00%3A00"
      "&date_to=2026-12-23T9%3A7%3A5",
      "number_of_results=20&qa=C%2B%2B+x&categories=news,jobs&date_from=2026-6-23T00:00:00&date_to=2026-12-23T9:7:5",
      "%6Eumber_of_results=%32%30&q%61=%43%2B%2B%20%78&categories=%6Eews%2C%6Aobs"
      "&date_from=%32026-6-23T00:00:00&date_to=2026-12-23T9:7:5",
  };
  for (const char* q : forms) {
    SCOPED_TRACE(q);
    auto p = parseSearchQuery(q);
    ASSERT_TRUE(p.request) << p.error;
    EXPECT_EQ(p.request->count, 20);
    EXPECT_EQ(p.request->keywords, std::vector<std::string>{"C++ x"});
    EXPECT_EQ(p.request->categories, kindBit(Category::News) | kindBit(Category::Jobs));
    EXPECT_EQ(p.request->from, parseLocalDateTime("2026-6-23T00:00:00"));
    EXPECT_EQ(p.request->to, parseLocalDateTime("2026-12-23T9:7:5"));
  }
}

TEST(ServerSearchQuery, Defaults) {
  auto p = parseSearchQuery("");
  ASSERT_TRUE(p.request);
  EXPECT_EQ(p.request->count, kDefaultResultCount);
  EXPECT_EQ(p.request->ordering, Ordering::MostRelevant);
  EXPECT_TRUE(p.request->keywords.empty());
  EXPECT_EQ(p.request->categories, kAllKinds);
  EXPECT_EQ(p.request->mediaTypes, kAllKinds);
  EXPECT_FALSE(p.request->from);
  EXPECT_FALSE(p.request->to);
}

TEST(ServerSearchQuery, Fields) {
  struct Case {
    const char* query;
    int count;
    Ordering ordering;
    std::vector<std::string> keywords;
    std::uint8_t categories;
  };
  const std::uint8_t news = kindBit(Category::News), jobs = kindBit(Category::Jobs);
  // Counts above 100 are cut to 100, even one too big for 64 bits. Keywords close up when a key
  // between them is absent, but an empty one is kept; of a repeated key the first counts. Decoding
  // happens once, so %2525 gives %25. Category names lose spaces and case, and unknown ones are
  // skipped. An empty list means all kinds, while a list of unknown names only gives 0, which lets
  // none through.
  const Case cases[] = {
      {"number_of_results=5", 5, Ordering::MostRelevant, {}, kAllKinds},
      {"number_of_results=0", 0, Ordering::MostRelevant, {}, kAllKinds},
      {"number_of_results=150", 100, Ordering::MostRelevant, {}, kAllKinds},
      {"number_of_results=99999999999999999999", 100, Ordering::MostRelevant, {}, kAllKinds},
      {"number_of_results=007", 7, Ordering::MostRelevant, {}, kAllKinds},
      {"ordering=mostrecent", 20, Ordering::MostRecent, {}, kAllKinds},
      {"ordering=MostRecent", 20, Ordering::MostRecent, {}, kAllKinds},
      {"ordering=", 20, Ordering::MostRelevant, {}, kAllKinds},
      {"qa=a&qc=c", 20, Ordering::MostRelevant, {"a", "c"}, kAllKinds},
      {"qa=first&qa=second", 20, Ordering::MostRelevant, {"first"}, kAllKinds},
      {"qa=&qb=%2525", 20, Ordering::MostRelevant, {"", "%25"}, kAllKinds},
      {"qa=C%2b%2b", 20, Ordering::MostRelevant, {"C++"}, kAllKinds},
      {"categories=news%2cjobs", 20, Ordering::MostRelevant, {}, static_cast<std::uint8_t>(news | jobs)},
      {"categories=", 20, Ordering::MostRelevant, {}, kAllKinds},
      {"categories=%20News%20,,unknown", 20, Ordering::MostRelevant, {}, news},
      {"categories=unknown", 20, Ordering::MostRelevant, {}, 0},
      {"unknown_key=1&qa=x", 20, Ordering::MostRelevant, {"x"}, kAllKinds},
  };
  for (const auto& c : cases) {
    auto p = parseSearchQuery(c.query);
    ASSERT_TRUE(p.request) << c.query << ": " << p.error;
    EXPECT_EQ(p.request->count, c.count) << c.query;
    EXPECT_EQ(p.request->ordering, c.ordering) << c.query;
    EXPECT_EQ(p.request->keywords, c.keywords) << c.query;
    EXPECT_EQ(p.request->categories, c.categories) << c.query;
  }
}

TEST(ServerSearchQuery, MutedEntries) {
  struct Case {
    const char* query;
    std::vector<std::string> muted;
  };
  // Commas separate entries whether escaped or not, so the last value reads as ",--, ,x" and only
  // x holds a word.
  const Case cases[] = {
      {"qa=x", {}},
      {"muted=", {}},
      {"muted=gossip", {"gossip"}},
      {"muted=celebrity%2crumour%20mill", {"celebrity", "rumour mill"}},
      // Entries without a word are dropped; a second muted key does not count.
      {"muted=%2c--%2c%20,x&muted=y", {"x"}},
  };
  for (const auto& c : cases) {
    auto p = parseSearchQuery(c.query);
    ASSERT_TRUE(p.request) << c.query << ": " << p.error;
    EXPECT_EQ(p.request->muted, c.muted) << c.query;
  }
}

TEST(ServerSearchQuery, MalformedValuesAreOneLineErrors) {
  struct Case {
    // Unlike an empty ordering or category list, an empty count is an error. The escapes %2b5 and
    // %205 decode to a 5 behind a plus sign and a 5 behind a space, and neither counts as a
    // number.
    const char* query;
    const char* names;  // the key the reason names
  } cases[] = {{"number_of_results=-1", "number_of_results"}, {"number_of_results=abc", "number_of_results"},
               {"number_of_results=1e3", "number_of_results"}, {"number_of_results=", "number_of_results"},
               {"number_of_results=%2b5", "number_of_results"}, {"number_of_results=%205", "number_of_results"},
               {"ordering=random", "ordering"},                 {"date_from=yesterday", "date_from"},
               {"date_to=2026%2d6%2d31T0%3a0%3a0", "date_to"},  {"date_from=2026-6-23", "date_from"},
               {"date_to=2026-6-23T9:7:5%0a", "date_to"}};
  for (const auto& c : cases) {
    auto p = parseSearchQuery(c.query);
    EXPECT_FALSE(p.request) << c.query;
    EXPECT_NE(p.error.find(c.names), std::string::npos) << c.query << ": " << p.error;
    // The last case ends its value in a line break, which must not reach the message.
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << c.query;
  }
}

}  // namespace
}  // namespace orvena::server
