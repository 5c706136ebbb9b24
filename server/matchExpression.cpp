#include "server/matchExpression.h"

#include <cctype>
#include <unordered_set>

#include "server/xmlText.h"

namespace orvena::server {
namespace {

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool isWordByte(unsigned char c) { return c >= 0x80 || std::isalnum(c); }

std::vector<std::string> keywordWords(std::string_view keyword) {
  std::string text = validUtf8(keyword);
  std::vector<std::string> words;
  std::unordered_set<std::string> seen;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !isWordByte(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && isWordByte(static_cast<unsigned char>(text[i]))) ++i;
    if (i == start) continue;
    std::string word = text.substr(start, i - start);
    std::string key = asciiLower(word);
    if (!seen.insert(std::move(key)).second) continue;
    words.push_back(std::move(word));
  }
  return words;
}

std::optional<std::string> matchExpression(std::string_view keyword) {
  std::vector<std::string> words = keywordWords(keyword);
  if (words.empty()) return std::nullopt;
  std::string expr;
  for (const auto& w : words) {
    if (!expr.empty()) expr += ' ';
    // Words hold no double quote (it separates words), so quoting needs no escape.
    expr += '"';
    expr += w;
    expr += '"';
  }
  return expr;
}

}  // namespace orvena::server
