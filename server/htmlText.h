#pragma once
// Plain text from HTML fragments, for the index and for summaries.
#include <string>
#include <string_view>

namespace orvena::server {

// Drops tags, comments and the bodies of script and style elements, turns character
// references into characters, and collapses white space to single blanks (block-level tags
// count as white space). A "<" that cannot open a tag ("p<0.05") is kept as text.
std::string plainTextFromHtml(std::string_view html);

// The same text for reading: paragraphs, headings and blocks end with a blank line ("\n\n"),
// <br> and list items with a line break; inside them white space still collapses.
std::string readableTextFromHtml(std::string_view html);

}  // namespace orvena::server
