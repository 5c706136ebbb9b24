// Words compared without case or accents, and the keywords' words found in a text.
#include "text/words.h"

#include <gtest/gtest.h>

namespace {

// Cuts each range that split gives out of t. The end is exclusive, as substr takes end - begin for
// the length, and both count bytes, so an accented letter in UTF-8 takes two of them.
std::vector<std::string> wordsOf(const std::string& t) {
  std::vector<std::string> out;
  for (const auto& s : text::words::split(t)) out.push_back(t.substr(s.begin, s.end - s.begin));
  return out;
}

TEST(TextWords, SplitsOnBlanksPunctuationAndFaultyBytes) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  // A literal is broken off after an escape where the next character is a hex digit: without the
  // break in "\xff" "byte" the b would be read as part of the escape. The byte 0xff never occurs
  // in UTF-8, and the sign between 3 and 4 has a code point amid the accented Latin letters, yet
  // both must part words.
  const Case cases[] = {
      {"", {}},
      {"  ", {}},
      {"multi-agent", {"multi", "agent"}},
      {"Café's résumé.", {"Café", "s", "résumé"}},
      {"anti\xe2\x80\x94TNF \xe2\x80\x9cquoted\xe2\x80\x9d", {"anti", "TNF", "quoted"}},
      {"\xc2\xabguillemets\xc2\xbb 3\xc3\x97" "4", {"guillemets", "3", "4"}},
      {"bad\xff" "byte", {"bad", "byte"}},
      {"Straße", {"Straße"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wordsOf(c.text), c.words) << c.text;
}

// A folded word may differ in byte length from its source: "Café" has 5 bytes, "cafe" 4. Offsets
// into the folded form therefore don't fit the text. The Greek capital in "Ωmega" stays as it is,
// since only Latin letters are folded.
TEST(TextWords, FoldsCaseAndLatinAccents) {
  const std::pair<std::string, std::string> cases[] = {
      {"Café", "cafe"},  {"CAFÉ", "cafe"},       {"Straße", "strasse"}, {"ŁÓDŹ", "lodz"},
      {"Œuvre", "oeuvre"}, {"ADALIMUMAB", "adalimumab"}, {"Ωmega", "Ωmega"}, {"naïve", "naive"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(text::words::fold(in), out) << in;
}

TEST(TextWords, MarksWholeWordsOfTheKeywords) {
  struct Case {
    std::string text;
    std::vector<std::string> keywords;
    std::vector<std::pair<std::string, std::size_t>> marked;  // word, keyword
  };
  const Case cases[] = {
      {"Biosimilars of adalimumab: ADALIMUMAB biosimilars.",
       {"biosimilars", "Adalimumab"},
       {{"Biosimilars", 0}, {"adalimumab", 1}, {"ADALIMUMAB", 1}, {"biosimilars", 0}}},
      // Whole words only: no part of a longer word.
      {"antibodies antibody-drug antibodyX", {"antibody"}, {{"antibody", 0}}},
      // Each word of a keyword of several words; accents either way.
      {"The cafe study and the Résumé", {"café resume"}, {{"cafe", 0}, {"Résumé", 0}}},
      // A word of two keywords is the first one's.
      {"phase 3 trial", {"trial", "phase trial"}, {{"phase", 1}, {"trial", 0}}},
      {"nothing here", {"--", ""}, {}},
      {"", {"x"}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::size_t>> got;
    // The words are cut from the unfolded text, so the expected ones keep their own case and
    // accents, in the order of the text.
    for (const auto& m : text::words::marks(c.text, c.keywords))
      got.emplace_back(c.text.substr(m.begin, m.end - m.begin), m.keyword);
    EXPECT_EQ(got, c.marked) << c.text;
  }
}

TEST(TextWords, RunsCoverTheTextWithTheMarksApart) {
  using text::words::kNoKeyword;
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::size_t>> runs;
  };
  // The empty keyword still takes index 0, so matches must report 1: an index counts the given
  // list, not just the keywords that can match.
  const std::vector<std::string> keywords = {"", "adalimumab biosimilar"};  // the first slot unmatched
  const Case cases[] = {
      {"", {}},
      {"no marks", {{"no marks", kNoKeyword}}},
      {"Adalimumab", {{"Adalimumab", 1}}},
      {"A biosimilar of adalimumab.", {{"A ", kNoKeyword}, {"biosimilar", 1}, {" of ", kNoKeyword}, {"adalimumab", 1}, {".", kNoKeyword}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::size_t>> got;
    // Compared as a whole list, so the runs must join up to the text with no gap: "A ",
    // "biosimilar", " of ", "adalimumab", ".".
    for (const auto& r : text::words::runs(c.text, keywords)) got.emplace_back(c.text.substr(r.begin, r.end - r.begin), r.keyword);
    EXPECT_EQ(got, c.runs) << c.text;
  }
}

}  // namespace
