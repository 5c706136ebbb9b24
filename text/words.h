#pragma once
// Words of a text as a reader sees them, compared without regard to case or accents: the
// keywords a story matched, found again in its text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace text::words {

// A word of the text: [begin, end) in bytes.
struct Span {
  std::size_t begin = 0, end = 0;
};
// Runs of ASCII letters and digits and of non-ASCII letters; blanks, punctuation (ASCII,
// Latin-1's, general punctuation, arrows and symbols) and faulty bytes separate them.
std::vector<Span> split(std::string_view text);
// The word in lower case, Latin letters without their accents ("Café" and "CAFE" both give
// "cafe", "Straße" gives "strasse"); other characters as they are.
std::string fold(std::string_view word);

// A word of the text that is a word of one of the keywords: which one (its index).
struct Mark {
  std::size_t begin = 0, end = 0;
  std::size_t keyword = 0;
};
// Every whole word of the text that, folded, equals a folded word of a keyword, in text
// order; a word of two keywords is the first one's.
std::vector<Mark> marks(std::string_view text, const std::vector<std::string>& keywords);

// The text cut into runs that together cover it: each mark a run of its own, with its keyword;
// the text between marks in runs without one (kNoKeyword).
inline constexpr std::size_t kNoKeyword = static_cast<std::size_t>(-1);
std::vector<Mark> runs(std::string_view text, const std::vector<std::string>& keywords);

}  // namespace text::words
