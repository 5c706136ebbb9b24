// Dates: six-number construction with roll-over, calendar months, time stamps.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/date.h"
#include "tests/platform/label.h"

namespace {

using platform::DateTime;

// Checks date arithmetic through tables of cases, each naming an input and the calendar day
// expected from it. Construction, month shifts and stamp parsing share one rule: a day the month
// lacks runs on into the following month instead of being cut back or refused. Plain tests add
// steps in days and seconds, the trip through epoch seconds, and ordering.
struct Ymd {
  int y, m, d;
};
// Compares the calendar day only; a wrong hour, minute or second passes unnoticed here.
void expectDay(const DateTime& t, Ymd e) {
  EXPECT_EQ(t.year, e.y);
  EXPECT_EQ(t.month, e.m);
  EXPECT_EQ(t.day, e.d);
}

struct MakeCase {
  int y, m, d;
  Ymd want;
};
// GoogleTest finds PrintTo by argument type, so it has to stay in the namespace of the case type.
// Without it a failing parameter would be shown as raw bytes.
void PrintTo(const MakeCase& c, std::ostream* os) { *os << c.y << "-" << c.m << "-" << c.d; }
class Make : public ::testing::TestWithParam<MakeCase> {};
TEST_P(Make, ImpossibleDaysRollOver) {
  const auto& c = GetParam();
  expectDay(DateTime::make(c.y, c.m, c.d), c.want);
}
// The surplus is counted from the end of the month: 31 February 2013 is three days past the 28th,
// so 3 March, but in leap year 2012 only two past the 29th, so 2 March. Day 0 is the last day of
// the month before, and month 0 the December before.
INSTANTIATE_TEST_SUITE_P(Table, Make,
                         ::testing::Values(MakeCase{2013, 3, 5, {2013, 3, 5}}, MakeCase{2013, 2, 29, {2013, 3, 1}},
                                           MakeCase{2012, 2, 29, {2012, 2, 29}}, MakeCase{2013, 2, 31, {2013, 3, 3}},
                                           MakeCase{2012, 2, 31, {2012, 3, 2}}, MakeCase{2013, 13, 1, {2014, 1, 1}},
                                           MakeCase{2013, 1, 0, {2012, 12, 31}}, MakeCase{2013, 0, 15, {2012, 12, 15}},
                                           MakeCase{2013, 4, 31, {2013, 5, 1}}));

struct MonthCase {
  Ymd from;
  int months;
  Ymd want;
};
void PrintTo(const MonthCase& c, std::ostream* os) {
  *os << c.from.y << "-" << c.from.m << "-" << c.from.d << (c.months < 0 ? " minus " : " plus ") << std::abs(c.months);
}
class AddMonths : public ::testing::TestWithParam<MonthCase> {};
// The month moves first and the day is fitted afterwards: 31 August minus 6 is 31 February, which
// becomes 3 March. A shift back can therefore end in the month it started from, as 31 May minus 1
// gives 1 May.
TEST_P(AddMonths, KeepsTheDayAndRollsOverWhatTheMonthLacks) {
  const auto& c = GetParam();
  expectDay(DateTime::make(c.from.y, c.from.m, c.from.d).addMonths(c.months), c.want);
}
INSTANTIATE_TEST_SUITE_P(
    Table, AddMonths,
    ::testing::Values(MonthCase{{2013, 3, 31}, -1, {2013, 3, 3}},   // no 31 February: 3 March
                      MonthCase{{2012, 3, 31}, -1, {2012, 3, 2}},   // leap year: 2 March
                      MonthCase{{2013, 3, 15}, -1, {2013, 2, 15}}, MonthCase{{2013, 2, 15}, -3, {2012, 11, 15}},
                      MonthCase{{2013, 8, 31}, -6, {2013, 3, 3}}, MonthCase{{2013, 1, 10}, -12, {2012, 1, 10}},
                      MonthCase{{2013, 1, 10}, -13, {2011, 12, 10}}, MonthCase{{2013, 12, 31}, 2, {2014, 3, 3}},
                      MonthCase{{2013, 5, 31}, -1, {2013, 5, 1}}));

TEST(Date, DaysAndSecondsCrossMonthAndYear) {
  expectDay(DateTime::make(2013, 1, 3).addDays(-7), {2012, 12, 27});
  expectDay(DateTime::make(2012, 2, 28).addDays(1), {2012, 2, 29});
  expectDay(DateTime::make(2013, 2, 28).addDays(1), {2013, 3, 1});
  const DateTime t = DateTime::make(2013, 12, 31, 23, 59, 59).addSeconds(2);
  EXPECT_EQ(t, (DateTime{2014, 1, 1, 0, 0, 1}));
  // A moment before 1970 has a negative count of seconds, where division that rounds towards zero
  // would give the wrong day or hour.
  EXPECT_EQ(DateTime::fromEpochSeconds(DateTime::make(1969, 12, 31, 12).toEpochSeconds()),
            (DateTime{1969, 12, 31, 12, 0, 0}));
}

TEST(Date, ComparesInCalendarOrder) {
  EXPECT_LT(DateTime::make(2013, 3, 5), DateTime::make(2013, 3, 5, 0, 0, 1));
  EXPECT_LT(DateTime::make(2012, 12, 31, 23, 59, 59), DateTime::make(2013, 1, 1));
  // The day numbers alone, 28 against 1, would order these the other way, so the month has to be
  // compared first.
  EXPECT_LT(DateTime::make(2013, 2, 28), DateTime::make(2013, 10, 1));
  EXPECT_EQ(DateTime::make(2013, 2, 29), DateTime::make(2013, 3, 1));
}

struct StampCase {
  const char* text;
  bool found;
  // Ignored when found is false, which is why those rows leave it empty.
  DateTime want;
};
void PrintTo(const StampCase& c, std::ostream* os) { *os << testing_support::label(c.text); }
class Stamp : public ::testing::TestWithParam<StampCase> {};
TEST_P(Stamp, ReadsTheFirstStampAsLocalTime) {
  const auto& c = GetParam();
  const auto t = DateTime::parseStamp(c.text);
  // Stops here on a mismatch, so a stamp wrongly found is not also compared with an empty date.
  ASSERT_EQ(t.has_value(), c.found);
  if (t) {
    EXPECT_EQ(*t, c.want);
  }
}
// The T and the seconds are required, while leading zeros are not. A fraction of a second is
// dropped, text around the stamp is skipped, and an impossible day rolls over as in make.
INSTANTIATE_TEST_SUITE_P(
    Table, Stamp,
    ::testing::Values(StampCase{"2013-03-05T09:07:05Z", true, {2013, 3, 5, 9, 7, 5}},
                      StampCase{"2013-3-5T9:7:5+02:00", true, {2013, 3, 5, 9, 7, 5}},  // offset ignored
                      StampCase{"2013-3-5T00:00:00", true, {2013, 3, 5, 0, 0, 0}},
                      StampCase{"published 2012-12-27T23:59:59.250 and 2013-01-01T00:00:00", true,
                                {2012, 12, 27, 23, 59, 59}},
                      StampCase{"2013-02-29T10:00:00", true, {2013, 3, 1, 10, 0, 0}},
                      StampCase{"2013-03-05 09:07:05", false, {}}, StampCase{"2013-03-05T09:07", false, {}},
                      StampCase{"Tue, 05 Mar 2013 09:07:05 GMT", false, {}}, StampCase{"", false, {}},
                      StampCase{"T09:07:05", false, {}}));

}  // namespace
