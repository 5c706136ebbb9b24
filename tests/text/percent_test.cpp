// Percent-encoding: which bytes each encoder keeps, the hex case, and which "%" decoding keeps.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/platform/label.h"
#include "text/percent.h"

namespace {

using text::percent::HexCase;

struct EncodeCase {
  const char* in;
  const char* unreservedUpper;  // the signer's encoding
  const char* wordLower;        // the search request's encoding
};
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << testing_support::label(c.in); }
class PercentEncode : public ::testing::TestWithParam<EncodeCase> {};
TEST_P(PercentEncode, EscapesEveryByteTheEncoderDoesNotKeep) {
  const auto& c = GetParam();
  EXPECT_EQ(text::percent::encode(c.in, text::percent::unreserved, HexCase::upper), c.unreservedUpper);
  EXPECT_EQ(text::percent::encode(c.in, text::percent::wordCharacter, HexCase::lower), c.wordLower);
}
INSTANTIATE_TEST_SUITE_P(
    Table, PercentEncode,
    ::testing::Values(EncodeCase{"", "", ""}, EncodeCase{"AZaz09_", "AZaz09_", "AZaz09_"},
                      EncodeCase{"-.~", "-.~", "%2d%2e%7e"},
                      EncodeCase{"Monoclonal Antibodies", "Monoclonal%20Antibodies", "Monoclonal%20Antibodies"},
                      EncodeCase{"a+b=c&d/e?f#g%", "a%2Bb%3Dc%26d%2Fe%3Ff%23g%25", "a%2bb%3dc%26d%2fe%3ff%23g%25"},
                      EncodeCase{"*'()", "%2A%27%28%29", "%2a%27%28%29"},
                      // UTF-8 byte by byte
                      EncodeCase{"caf\xc3\xa9", "caf%C3%A9", "caf%c3%a9"},
                      EncodeCase{"\n\t\x7f\xff", "%0A%09%7F%FF", "%0a%09%7f%ff"}));

struct DecodeCase {
  const char* in;
  const char* out;
  const char* plusIsBlank;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << testing_support::label(c.in); }
class PercentDecode : public ::testing::TestWithParam<DecodeCase> {};
TEST_P(PercentDecode, ReplacesOnlyPercentAndTwoHexDigits) {
  const auto& c = GetParam();
  EXPECT_EQ(text::percent::decode(c.in), c.out);
  EXPECT_EQ(text::percent::decode(c.in, true), c.plusIsBlank);
}
INSTANTIATE_TEST_SUITE_P(
    Table, PercentDecode,
    ::testing::Values(DecodeCase{"", "", ""}, DecodeCase{"a%20b", "a b", "a b"}, DecodeCase{"%2c%2C", ",,", ",,"},
                      DecodeCase{"%c3%A9", "\xc3\xa9", "\xc3\xa9"},
                      DecodeCase{"100%", "100%", "100%"},  // at the very end
                      DecodeCase{"5%2", "5%2", "5%2"},     // one digit only
                      DecodeCase{"%zz%g1%1g", "%zz%g1%1g", "%zz%g1%1g"},
                      DecodeCase{"%%41", "%A", "%A"},      // the first % stays
                      DecodeCase{"%2541", "%41", "%41"},   // decoded once, not twice
                      DecodeCase{"a+b%2B", "a+b+", "a b+"}));

TEST(PercentDecode, EncodedTextComesBackWhole) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += char(c);
  for (const auto hex : {HexCase::lower, HexCase::upper}) {
    EXPECT_EQ(text::percent::decode(text::percent::encode(all, text::percent::unreserved, hex), true), all);
    EXPECT_EQ(text::percent::decode(text::percent::encode(all, text::percent::wordCharacter, hex)), all);
  }
}

}  // namespace
