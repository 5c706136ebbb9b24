// Texts the service writes and reads: XML text, plain text from HTML, match expressions and
// percent-decoding.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string_view>

#include "server/htmlText.h"
#include "server/matchExpression.h"
#include "server/searchRequest.h"
#include "server/xmlText.h"
#include "testSupport.h"

namespace orvena::server {
namespace {

// Tables of input and expected output drive the text conversions of the service. Each
// parameterised suite hands one input to one function and compares the whole result, so a stray
// blank or an escape too many fails the case. The XML cases and the round trip belong together:
// the first fix the exact bytes written, the second shows that the app's decoding and parsing undo
// them. The match expression and percent-decoding tests cover what comes in from a query instead
// of what goes out.
struct TextCase {
  const char* input;
  const char* expected;
};

// Test names show the case's letters and digits only.
std::string caseLabel(std::string_view text) {
  // GoogleTest numbers the cases, as no name generator is given, and this label is only printed
  // beside the number, so two equal labels do no harm. The bytes are taken as unsigned because
  // isalnum is undefined for negative values. "C++" gives "C__".
  std::string out;
  for (unsigned char c : text.substr(0, 32)) out += std::isalnum(c) && c < 0x80 ? static_cast<char>(c) : '_';
  return out;
}
void PrintTo(const TextCase& c, std::ostream* os) { *os << caseLabel(c.input); }

class ServerXmlTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ServerXmlTextTest, EscapesMarkupPercentAndFaultyBytes) {
  std::string out;
  appendXmlText(out, GetParam().input);
  EXPECT_EQ(out, GetParam().expected);
}

// A percent sign is written as "%25" because the app percent-decodes the text before it parses the
// XML. Faulty UTF-8 gives one U+FFFD for each faulty byte: the cut "\xE2\x82" gives two, the
// encoded surrogate three. Control characters that XML 1.0 forbids are dropped, while 0x7F is
// allowed and stays. A carriage return is written as a reference, since a parser would turn a raw
// one into a line feed.
INSTANTIATE_TEST_SUITE_P(Cases, ServerXmlTextTest,
                         ::testing::Values(TextCase{"a & b < c > d \"q\"", "a &amp; b &lt; c &gt; d &quot;q&quot;"},
                                           TextCase{"78% of patients", "78%25 of patients"},
                                           TextCase{"%25 stays %25", "%2525 stays %2525"},
                                           TextCase{"bad\xff byte", "bad\xEF\xBF\xBD byte"},
                                           TextCase{"ctl\x01\x02x\x7f", "ctlx\x7f"},
                                           TextCase{"tab\tline\n", "tab\tline\n"},
                                           TextCase{"cr\r", "cr&#13;"},
                                           TextCase{"na\xC3\xAFve \xE2\x82\xAC", "na\xC3\xAFve \xE2\x82\xAC"},
                                           TextCase{"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
                                           TextCase{"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                                           TextCase{"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"}));

// What the app gets back after percent-decoding the whole text and parsing it is the text.
TEST(ServerXmlTextRoundTrip, TheAppReadsBackWhatWasWritten) {
  // The texts contain sequences that look like escapes already. "ends with %2" is written as "ends
  // with %252"; decoding in one pass turns "%25" into "%" and leaves the "2", which gives the text
  // back.
  for (std::string text : {"100% sure & <b>bold</b>", "%41%zz%", "ends with %2", "https://x.example/a%20b?c=1&d=2",
                           "quote \" and apostrophe '", "line\nbreaks\tand tabs", "%%%", "€ and ü"}) {
    // The opening tag is in the string before the call, so this also relies on appendXmlText
    // adding to its target and not replacing it.
    std::string xml = "<a>";
    appendXmlText(xml, text);
    xml += "</a>";
    pugi::xml_document doc;
    ASSERT_TRUE(testing::parseLikeTheApp(xml, doc)) << text;
    EXPECT_EQ(doc.child("a").child_value(), text);
  }
}

class ServerPlainTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ServerPlainTextTest, DropsMarkupKeepsWords) {
  EXPECT_EQ(plainTextFromHtml(GetParam().input), GetParam().expected);
}

// Block tags and line breaks separate words, but inline tags do not, so "<b>Mono</b>clonal" stays
// one word. A "<" followed by a digit or a blank is text, as in "p<0.05", while an unfinished tag
// at the end is dropped. Unknown entities and those without a semicolon stay as written. A
// non-breaking space merges with the blanks around it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerPlainTextTest,
    ::testing::Values(TextCase{"<p>One</p><p>Two</p>", "One Two"},
                      TextCase{"<b>Mono</b>clonal <i>anti</i>bodies", "Monoclonal antibodies"},
                      TextCase{"a &amp; b &lt;c&gt; &#233; &#xE9; &nbsp;x", "a & b <c> \xC3\xA9 \xC3\xA9 x"},
                      TextCase{"p<0.05 and 3 < 4", "p<0.05 and 3 < 4"},
                      TextCase{"<script>var x = '<p>';</script>Text<style>p{}</style>", "Text"},
                      TextCase{"<!-- note -->Visible", "Visible"},
                      TextCase{"  lots \n of\t space ", "lots of space"},
                      TextCase{"<a href=\"https://x.example/?a=1&amp;b=2\">link</a> text", "link text"},
                      TextCase{"unfinished <b", "unfinished"},
                      TextCase{"&unknown; &amp", "&unknown; &amp"},
                      TextCase{"line<br/>break<li>item</li>", "line break item"}));

class ServerReadableTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ServerReadableTextTest, KeepsParagraphsAndLineBreaks) {
  EXPECT_EQ(readableTextFromHtml(GetParam().input), GetParam().expected);
}

// Paragraphs, headings and blocks are set apart by one empty line, list items and <br/> by a
// single line break. Line breaks in the source count as blanks, and empty paragraphs add no lines
// of their own.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerReadableTextTest,
    ::testing::Values(TextCase{"<p>One <b>bold</b>\n word.</p>\n<p>Two &amp; &lt;three&gt;</p>", "One bold word.\n\nTwo & <three>"},
                      TextCase{"<h2>Head</h2><p>Body</p><div>Block</div>", "Head\n\nBody\n\nBlock"},
                      TextCase{"line<br/>break<ul><li>a</li><li>b</li></ul>after", "line\nbreak\n\na\nb\n\nafter"},
                      TextCase{"  <p></p><p>  lead and trail  </p><p></p>  ", "lead and trail"},
                      TextCase{"plain text\nwith a newline", "plain text with a newline"},
                      TextCase{"<b>Mono</b>clonal, p<0.05 &#233;", "Monoclonal, p<0.05 \xC3\xA9"}));

// An empty optional means the keyword holds no word to search for, which differs from an
// expression that is an empty string.
struct ExpressionCase {
  const char* keyword;
  std::optional<std::string> expression;
};
void PrintTo(const ExpressionCase& c, std::ostream* os) { *os << caseLabel(c.keyword); }

class ServerMatchExpressionTest : public ::testing::TestWithParam<ExpressionCase> {};

// Every word is quoted, so no keyword is read as FTS5 syntax.
TEST_P(ServerMatchExpressionTest, QuotesEveryWord) {
  EXPECT_EQ(matchExpression(GetParam().keyword), GetParam().expression);
}

// Punctuation splits words, so "who's" gives two. Repeats are dropped without regard to case and
// the first spelling is kept: "a a A" becomes "a" alone. Letters outside ASCII belong to their
// word, and a faulty byte becomes U+FFFD within it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerMatchExpressionTest,
    ::testing::Values(ExpressionCase{"Monoclonal Antibodies", "\"Monoclonal\" \"Antibodies\""},
                      ExpressionCase{"multi-agent", "\"multi\" \"agent\""},
                      ExpressionCase{"who's", "\"who\" \"s\""}, ExpressionCase{"C++", "\"C\""},
                      ExpressionCase{"\"unbalanced", "\"unbalanced\""}, ExpressionCase{"AND", "\"AND\""},
                      ExpressionCase{"NEAR(a b", "\"NEAR\" \"a\" \"b\""},
                      ExpressionCase{"'); DROP TABLE stories;--", "\"DROP\" \"TABLE\" \"stories\""},
                      ExpressionCase{"title:x*", "\"title\" \"x\""}, ExpressionCase{"a a A", "\"a\""},
                      ExpressionCase{"na\xC3\xAFve", "\"na\xC3\xAFve\""},
                      ExpressionCase{"bad\xff", "\"bad\xEF\xBF\xBD\""}, ExpressionCase{"", std::nullopt},
                      ExpressionCase{"  ,;*^  ", std::nullopt}));

// One pass only: "%2525" becomes "%25" and not "%". Incomplete or invalid escapes stay as they
// are, and so does "+".
TEST(ServerPercentDecode, DecodesOnce) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a%20b", "a b"},   {"a+b", "a b"}, {"%2525", "%25"},      {"%zz", "%zz"}, {"%2", "%2"},
               {"%", "%"},         {"%2c%2C", ",,"}, {"%e2%82%ac", "\xE2\x82\xAC"}};
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in), std::string(c.out)) << c.in;
  // This case stands outside the table because its result holds a zero byte. A C string would end
  // there, so the expected text is built with its length of 2.
  EXPECT_EQ(percentDecode("%00x"), std::string("\0x", 2));
}

}  // namespace
}  // namespace orvena::server
