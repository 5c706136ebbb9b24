// URL escaping and percent-decoding: what passes, what is encoded, and which "%" survive.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/net.h"
#include "tests/platform/label.h"

namespace {

// Two tables of input and expected output drive the escaper and the decoder, each through one
// parameterised test body, and a closing round trip ties the two directions together. Case serves
// both tables: `in` is raw text for Escape and percent-encoded text for Decode. Its members are C
// strings, so a row cannot hold a zero byte.
struct Case {
  const char* in;
  const char* out;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing row would be shown as the raw bytes of two pointers.
void PrintTo(const Case& c, std::ostream* os) { *os << testing_support::label(c.in); }
class Escape : public ::testing::TestWithParam<Case> {};
TEST_P(Escape, EncodesAllButLettersDigitsAndUnderscore) {
  EXPECT_EQ(platform::net::escape(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Table, Escape,
                         ::testing::Values(Case{"", ""}, Case{"AZaz09_", "AZaz09_"},
                                           Case{"Monoclonal Antibodies", "Monoclonal%20Antibodies"},
                                           Case{"news,science", "news%2cscience"},
                                           Case{"-.~*'()", "%2d%2e%7e%2a%27%28%29"},
                                           Case{"2013-3-5T00:00:00", "2013%2d3%2d5T00%3a00%3a00"},
                                           Case{"a+b=c&d/e?f#g%", "a%2bb%3dc%26d%2fe%3ff%23g%25"},
                                           // UTF-8 is escaped byte by byte, in lower-case hex
                                           Case{"caf\xc3\xa9", "caf%c3%a9"}, Case{"\n\t", "%0a%09"}));

class Decode : public ::testing::TestWithParam<Case> {};
TEST_P(Decode, ReplacesOnlyPercentAndTwoHexDigits) {
  EXPECT_EQ(platform::net::percentDecode(GetParam().in), GetParam().out);
}
// A plus sign stays a plus, unlike in form encoding, where it stands for a blank.
INSTANTIATE_TEST_SUITE_P(Table, Decode,
                         ::testing::Values(Case{"", ""}, Case{"a%20b", "a b"}, Case{"%2c%2C", ",,"},
                                           Case{"%c3%A9", "\xc3\xa9"},
                                           Case{"100%", "100%"},         // at the very end
                                           Case{"5%2", "5%2"},           // one digit only
                                           Case{"50% off", "50% off"},   // not hex
                                           Case{"%zz%g1%1g", "%zz%g1%1g"},
                                           Case{"%%41", "%A"},           // the first % stays
                                           Case{"%2541", "%41"},         // decoded once, not twice
                                           Case{"a+b", "a+b"}, Case{"%2B", "+"}));

TEST(Decode, EscapedTextComesBackWhole) {
  std::string all;
  // The counter is an int because a char could never reach 256 and the loop would not end. Zero is
  // left out, which gives 255 different bytes, the percent sign among them.
  for (int c = 1; c < 256; ++c) all += char(c);
  EXPECT_EQ(platform::net::percentDecode(platform::net::escape(all)), all);
}

}  // namespace
