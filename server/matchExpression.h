#pragma once
// Full-text match expressions built from the app's keywords.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvena::server {

// Whether a byte belongs to a word: ASCII letters and digits, and any byte of a non-ASCII
// character.
bool isWordByte(unsigned char c);

// The words of a keyword: runs of ASCII letters and digits and of non-ASCII characters;
// every other character separates words, so "multi-agent" gives multi and agent and
// "'); DROP TABLE stories;--" gives drop, table and stories. Repeats (ignoring ASCII case)
// are dropped.
std::vector<std::string> keywordWords(std::string_view keyword);

// An FTS5 expression that matches the stories holding every word of the keyword: each word
// in double quotes, so that no input is ever read as query syntax (AND, NEAR, column
// filters, prefixes). None when the keyword has no word.
std::optional<std::string> matchExpression(std::string_view keyword);

}  // namespace orvena::server
