// UTF-8 from outside: replacing what is not text, and cutting only between characters.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "text/utf8.h"
#include "tests/platform/label.h"

namespace {

using namespace text;

struct ValidCase {
  std::string in, out;
};
void PrintTo(const ValidCase& c, std::ostream* os) { *os << testing_support::label(c.in); }
class Utf8Valid : public ::testing::TestWithParam<ValidCase> {};
TEST_P(Utf8Valid, ReplacesEveryByteThatIsNoCharacter) {
  const auto& c = GetParam();
  EXPECT_EQ(utf8::valid(c.in), c.out);
  EXPECT_TRUE(utf8::isValid(utf8::valid(c.in)));
  EXPECT_EQ(utf8::isValid(c.in), c.in == c.out);
}
const std::string R = "\xEF\xBF\xBD";
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Valid,
    ::testing::Values(ValidCase{"", ""}, ValidCase{"plain", "plain"},
                      ValidCase{"caf\xC3\xA9 \xE5\x8C\x96 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE5\x8C\x96 \xF0\x9F\x98\x80"},
                      ValidCase{"\xff\xfeJunk\x80", R + R + "Junk" + R},
                      ValidCase{"cut \xE5\x8C", "cut " + R + R},            // truncated character
                      ValidCase{"\xC0\xAF", R + R},                         // overlong "/"
                      ValidCase{"\xED\xA0\x80", R + R + R},                 // surrogate
                      ValidCase{"\xF4\x90\x80\x80", R + R + R + R},         // past U+10FFFF
                      ValidCase{"\xC3\xA9\xA9", "\xC3\xA9" + R},            // stray continuation
                      ValidCase{std::string("nul\0ok", 6), std::string("nul\0ok", 6)}));

TEST(Utf8, ClippingMovesBackToTheLastWholeCharacter) {
  const std::string t = "a\xC3\xA9\xE5\x8C\x96\xF0\x9F\x98\x80";  // 1, 2, 3 and 4 bytes
  const std::pair<std::size_t, std::string> cases[] = {
      {0, ""},         {1, "a"},          {2, "a"},
      {3, "a\xC3\xA9"}, {5, "a\xC3\xA9"}, {6, "a\xC3\xA9\xE5\x8C\x96"},
      {9, "a\xC3\xA9\xE5\x8C\x96"},       {10, t}, {99, t}};
  for (const auto& [n, want] : cases) EXPECT_EQ(utf8::clip(t, n), want) << n;
  // Broken text is cut by bytes: nothing to keep whole.
  EXPECT_EQ(utf8::clip("\x80\x80\x80\x80", 2), "\x80\x80");
}

struct CutCase {
  const char* text;
  std::size_t max;
  const char* want;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << testing_support::label(c.text) << " to " << c.max; }
class Utf8Clip : public ::testing::TestWithParam<CutCase> {};
TEST_P(Utf8Clip, KeepsWholeCharactersWithinTheLimit) {
  const auto& c = GetParam();
  EXPECT_EQ(utf8::clip(c.text, c.max), c.want);
}
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Clip,
    ::testing::Values(CutCase{"0123456789012345678901234567890", 30, "012345678901234567890123456789"},
                      CutCase{"012345678901234567890123456789", 30, "012345678901234567890123456789"},
                      CutCase{"", 30, ""}, CutCase{"abc", 0, ""},
                      // a two-byte letter across the limit is dropped whole
                      CutCase{"0123456789012345678901234567\xc3\xa9\xc3\xa9", 30,
                              "0123456789012345678901234567\xc3\xa9"},
                      CutCase{"01234567890123456789012345678\xc3\xa9", 30, "01234567890123456789012345678"},
                      // three- and four-byte characters
                      CutCase{"ab\xe2\x82\xac", 4, "ab"}, CutCase{"ab\xe2\x82\xac", 5, "ab\xe2\x82\xac"},
                      CutCase{"\xf0\x9f\x92\x8a\xf0\x9f\x92\x8a", 7, "\xf0\x9f\x92\x8a"},
                      CutCase{"\xf0\x9f\x98\x80", 3, ""}, CutCase{"a\xe2\x82\xac" "b", 4, "a\xe2\x82\xac"}));

struct CharCase {
  char32_t codePoint;
  std::string bytes;
};
void PrintTo(const CharCase& c, std::ostream* os) { *os << "U+" << std::hex << std::uint32_t(c.codePoint); }
class Utf8Char : public ::testing::TestWithParam<CharCase> {};
TEST_P(Utf8Char, EncodesToItsBytesAndDecodesBack) {
  const auto& c = GetParam();
  std::string out = "x";
  utf8::append(out, c.codePoint);
  EXPECT_EQ(out, "x" + c.bytes);
  char32_t back = 0;
  EXPECT_EQ(utf8::decode(out, 1, back), c.bytes.size());
  EXPECT_EQ(back, c.codePoint);
}
INSTANTIATE_TEST_SUITE_P(Table, Utf8Char,
                         ::testing::Values(CharCase{0x41, "A"}, CharCase{0x7F, "\x7F"}, CharCase{0x80, "\xC2\x80"},
                                           CharCase{0xE9, "\xC3\xA9"}, CharCase{0x7FF, "\xDF\xBF"},
                                           CharCase{0x800, "\xE0\xA0\x80"}, CharCase{0x20AC, "\xE2\x82\xAC"},
                                           CharCase{0xFFFD, "\xEF\xBF\xBD"}, CharCase{0x10000, "\xF0\x90\x80\x80"},
                                           CharCase{0x1F600, "\xF0\x9F\x98\x80"},
                                           CharCase{0x10FFFF, "\xF4\x8F\xBF\xBF"}));

TEST(Utf8, WhatIsNoCharacterIsWrittenAsTheReplacementAndReadAsNothing) {
  for (const char32_t none : {char32_t(0), char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000)}) {
    std::string out;
    utf8::append(out, none);
    EXPECT_EQ(out, "\xEF\xBF\xBD") << std::hex << std::uint32_t(none);
  }
  char32_t cp = 0;
  for (const std::string bad : {"\x80", "\xC0\xAF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"})
    EXPECT_EQ(utf8::decode(bad, 0, cp), 0u) << testing_support::label(bad);
}

TEST(Utf8, OneLineTurnsControlCharactersIntoBlanks) {
  EXPECT_EQ(utf8::oneLine("a\nb\r\tc\x7f\x01" "d"), "a b  c  d");
  EXPECT_EQ(utf8::oneLine("caf\xC3\xA9"), "caf\xC3\xA9");
}

}  // namespace
