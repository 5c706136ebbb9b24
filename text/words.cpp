/*
 * Finds keywords in a text by comparing folded words. Text and keywords go through the same
 * splitting and folding, so both sides agree on what a word is. The folded form serves only as a
 * lookup key; the spans reported stay byte offsets into the original text. Marks come out in order
 * and without overlap, which lets the gaps between them be filled in one pass.
 */
#include "text/words.h"

#include <unordered_map>

#include "text/utf8.h"

namespace text::words {
namespace {

// U+00C0 to U+017F folded: lower case, without accents; "" for the two signs among them.
constexpr const char* kLatin[] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",  // U+00C0
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "ss",  // U+00D0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",  // U+00E0
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y",  // U+00F0
    "a", "a", "a", "a", "a", "a", "c", "c", "c", "c", "c", "c", "c", "c", "d", "d",  // U+0100
    "d", "d", "e", "e", "e", "e", "e", "e", "e", "e", "e", "e", "g", "g", "g", "g",  // U+0110
    "g", "g", "g", "g", "h", "h", "h", "h", "i", "i", "i", "i", "i", "i", "i", "i",  // U+0120
    "i", "i", "ij", "ij", "j", "j", "k", "k", "k", "l", "l", "l", "l", "l", "l", "l",  // U+0130
    "l", "l", "l", "n", "n", "n", "n", "n", "n", "n", "n", "n", "o", "o", "o", "o",  // U+0140
    "o", "o", "oe", "oe", "r", "r", "r", "r", "r", "r", "s", "s", "s", "s", "s", "s",  // U+0150
    "s", "s", "t", "t", "t", "t", "t", "t", "u", "u", "u", "u", "u", "u", "u", "u",  // U+0160
    "u", "u", "u", "u", "w", "w", "y", "y", "y", "z", "z", "z", "z", "z", "z", "s",  // U+0170
};

// From U+00C0 on, a character counts as part of a word unless it is excluded here, so a script
// written without blanks forms one long word.
bool isWordCharacter(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, arrows, symbols
  if (c >= 0x3000 && c <= 0x303F) return false;
  if (c >= 0xFE30 && c <= 0xFE4F) return false;
  if (c >= 0xFF00 && c <= 0xFF0F) return false;
  return c != 0xFEFF && c != 0xFFFD;
}

}  // namespace

std::vector<Span> split(std::string_view text) {
  std::vector<Span> out;
  bool in = false;
  std::size_t start = 0, pos = 0;
  while (pos < text.size()) {
    char32_t c = 0;
    std::size_t n = utf8::decode(text, pos, c);
    const bool word = n > 0 && isWordCharacter(c);
    // A faulty byte separates words, and the position must still move past it or the loop would
    // never end.
    if (n == 0) n = 1;
    if (word && !in) start = pos;
    if (!word && in) out.push_back({start, pos});
    in = word;
    pos += n;
  }
  // A word that reaches the end of the text has no separator after it to close it.
  if (in) out.push_back({start, text.size()});
  return out;
}

std::string fold(std::string_view word) {
  std::string out;
  // Folding never lengthens a word: the characters in the table take two bytes and give at most
  // two letters.
  out.reserve(word.size());
  for (std::size_t pos = 0; pos < word.size();) {
    char32_t c = 0;
    std::size_t n = utf8::decode(word, pos, c);
    if (n == 0) {
      out += word[pos++];
      continue;
    }
    if (c < 0x80)
      out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
    else if (c >= 0xC0 && c < 0x180)
      out += kLatin[c - 0xC0];
    else
      out.append(word.substr(pos, n));
    pos += n;
  }
  return out;
}

std::vector<Mark> marks(std::string_view text, const std::vector<std::string>& keywords) {
  // Folded word to keyword index. Each word of a longer keyword counts by itself, and emplace
  // keeps an existing entry: with "New York" and "York", "york" stays at index 0.
  std::unordered_map<std::string, std::size_t> wanted;
  for (std::size_t k = 0; k < keywords.size(); ++k)
    for (const Span& s : split(keywords[k])) wanted.emplace(fold(std::string_view(keywords[k]).substr(s.begin, s.end - s.begin)), k);
  std::vector<Mark> out;
  if (wanted.empty()) return out;
  for (const Span& s : split(text)) {
    auto it = wanted.find(fold(text.substr(s.begin, s.end - s.begin)));
    if (it != wanted.end()) out.push_back({s.begin, s.end, it->second});
  }
  return out;
}

std::vector<Mark> runs(std::string_view text, const std::vector<std::string>& keywords) {
  std::vector<Mark> out;
  // End of the part covered so far. For "a cat" and the keyword "cat", [0, 2) comes out without a
  // keyword, then [2, 5) with index 0.
  std::size_t at = 0;
  for (const Mark& m : marks(text, keywords)) {
    if (m.begin > at) out.push_back({at, m.begin, kNoKeyword});
    out.push_back(m);
    at = m.end;
  }
  if (at < text.size()) out.push_back({at, text.size(), kNoKeyword});
  return out;
}

}  // namespace text::words
