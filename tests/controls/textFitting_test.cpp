// Wrapping by character count, splitting, and clipping by measured width, as tables.
#include <gtest/gtest.h>

#include <ostream>

#include "controls/textAndImages.h"
#include "tests/platform/label.h"

namespace {

// The width is a number of bytes, not of characters or pixels, and want holds the whole result
// with a line feed at each break.
struct WrapCase {
  const char* text;
  int width;
  const char* want;
};
void PrintTo(const WrapCase& c, std::ostream* os) { *os << testing_support::label(c.text) << " at " << c.width; }
class WrapText : public ::testing::TestWithParam<WrapCase> {};
// A break at a blank or hyphen replaces that character with the line feed. Only a stretch without
// either is cut hard, and line feeds already in the text stay.
TEST_P(WrapText, BreaksAtSpacesHyphensAndLineFeedsOrHard) {
  const auto& c = GetParam();
  EXPECT_EQ(textAndImages::wrapText(c.text, c.width), c.want);
}
// For "two words" at 4, the blank after "two" gives the first break; "words" has five letters and
// no place to break, so it is cut into "word" and "s". In the rows with three-byte characters at
// width 4 a second one would make six bytes, so each gets a line of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, WrapText,
    ::testing::Values(WrapCase{"", 20, ""}, WrapCase{"short", 20, "short"},
                      WrapCase{"Monoclonal antibodies", 20, "Monoclonal\nantibodies"},  // the last line overflows by one
                      WrapCase{"exactly twenty chars", 20, "exactly twenty chars"},
                      WrapCase{"abcdefgh", 5, "abcde\nfgh"}, WrapCase{"abcdef", 5, "abcde\nf"},
                      WrapCase{"well-known fact", 8, "well\nknown\nfact"},  // the hyphen at the wrap is dropped
                      WrapCase{"ab cd", 2, "ab\ncd"}, WrapCase{"a b c d e f", 3, "a b\nc d\ne f"},
                      WrapCase{"two words", 4, "two\nword\ns"},
                      WrapCase{"a\nb", 20, "a\nb"}, WrapCase{"first line\nsecond", 6, "first\nline\nsecond"},
                      WrapCase{"line\n", 20, "line\n"}, WrapCase{"\n\n", 5, "\n\n"},
                      // lengths count bytes: each of these characters is two
                      WrapCase{"\xc3\xa9\xc3\xa9\xc3\xa9", 4, "\xc3\xa9\xc3\xa9\n\xc3\xa9"},
                      // A hard break never splits a character; one wider than the line stays whole.
                      WrapCase{"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 4, "\xe6\x97\xa5\n\xe6\x9c\xac\n\xe8\xaa\x9e"},
                      WrapCase{"a\xc3\xa9\xc3\xa9", 2, "a\n\xc3\xa9\n\xc3\xa9"}, WrapCase{"\xc3\xa9" "a", 1, "\xc3\xa9\na"},
                      WrapCase{"\xc3\xa9\xc3\xa9\xc3\xa9", 3, "\xc3\xa9\n\xc3\xa9\n\xc3\xa9"}));

// The separator may be longer than one character and is taken literally, so "." and "%" have no
// special meaning.
struct ExplodeCase {
  const char* text;
  const char* sep;
  std::vector<std::string> want;
};
void PrintTo(const ExplodeCase& c, std::ostream* os) { *os << testing_support::label(c.text) << " at " << testing_support::label(c.sep); }
class Explode : public ::testing::TestWithParam<ExplodeCase> {};
TEST_P(Explode, CutsAtEveryOccurrenceOfThePlainSeparator) {
  const auto& c = GetParam();
  const auto got = textAndImages::explode(c.text, c.sep);
  // Explode may return no value, so this has to stop the test before the result is dereferenced.
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, c.want);
}
// There is always one piece more than there are separators, and empty pieces are kept: "a," gives
// "a" and "", and an empty text gives one empty piece rather than none.
INSTANTIATE_TEST_SUITE_P(Table, Explode,
                         ::testing::Values(ExplodeCase{"a,,b", ",", {"a", "", "b"}}, ExplodeCase{"a,", ",", {"a", ""}},
                                           ExplodeCase{",", ",", {"", ""}}, ExplodeCase{"", ",", {""}},
                                           ExplodeCase{"abc", ",", {"abc"}},
                                           ExplodeCase{"a::b::", "::", {"a", "b", ""}},
                                           ExplodeCase{"a.b*c", ".", {"a", "b*c"}},  // not a pattern
                                           ExplodeCase{"x%y%", "%", {"x", "y", ""}},
                                           ExplodeCase{"l1\nl2\n", "\n", {"l1", "l2", ""}}));

// An empty separator would match everywhere, so the call reports that it has no result instead of
// returning a list.
TEST(Explode, AnEmptySeparatorGivesNone) { EXPECT_FALSE(textAndImages::explode("a,b", "")); }

// Every printable character 10 units wide, except "W" at 30.
textAndImages::FontInfos tenEach() {
  // The tables start at the blank, code 32, hence the index 'W' - 32. Round widths let the
  // expected cuts be worked out by hand.
  textAndImages::FontInfos f;
  f.size = 10;
  f.listCharsWidths.fill(10);
  f.listCharsHeights.fill(12);
  f.listCharsWidths['W' - 32] = 30;
  return f;
}

// Here max is in the units of the font table, not in characters. With keepEnd the text is cut from
// the front and its tail survives.
struct ClipCase {
  const char* text;
  double max;
  bool keepEnd;
  const char* want;
};
void PrintTo(const ClipCase& c, std::ostream* os) {
  *os << testing_support::label(c.text) << " to " << c.max << (c.keepEnd ? " keeping the end" : "");
}
class WrapString : public ::testing::TestWithParam<ClipCase> {};
TEST_P(WrapString, ClipsByMeasuredWidth) {
  const auto& c = GetParam();
  EXPECT_EQ(textAndImages::wrapString(c.text, c.max, tenEach(), c.keepEnd), c.want);
}
// A text is left whole only if it is narrower than max, and a cut one must be narrower too:
// "abcde" measures 50, so at 50 it drops to "abcd" with 40. In "aWb" at 35 the "a" takes 10 and
// the "W" would bring it to 40, so only "a" stays. A multi-byte character counts 10 once, however
// many bytes it has, which is why two of the three fit into 25.
INSTANTIATE_TEST_SUITE_P(
    Table, WrapString,
    ::testing::Values(ClipCase{"abc", 100, false, "abc"}, ClipCase{"abc", 100, true, "abc"},
                      ClipCase{"", 10, false, ""},
                      ClipCase{"abcde", 50, false, "abcd"},  // exactly as wide loses one character
                      ClipCase{"abcde", 50, true, "bcde"},
                      ClipCase{"abcdefghij", 35, false, "abc"}, ClipCase{"abcdefghij", 35, true, "hij"},
                      ClipCase{"aWb", 35, false, "a"}, ClipCase{"bWa", 35, true, "a"},
                      ClipCase{"a\tb", 35, false, "a\tb"},  // a tab measures as a blank
                      // a multi-byte character is measured by its lead byte and never cut in two
                      ClipCase{"a\xc3\xa9", 15, false, "a"}, ClipCase{"\xc3\xa9" "a", 15, true, "a"},
                      ClipCase{"\xc3\xa9\xc3\xa9\xc3\xa9", 25, false, "\xc3\xa9\xc3\xa9"},
                      ClipCase{"\xc3\xa9\xc3\xa9\xc3\xa9", 25, true, "\xc3\xa9\xc3\xa9"},
                      ClipCase{"\xe2\x82\xac\xe2\x82\xac", 15, false, "\xe2\x82\xac"}));

}  // namespace
