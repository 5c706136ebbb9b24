#pragma once
// Parses "k=v&k2=v2" answers of the OAuth services; no percent-decoding.
#include <map>
#include <string>
#include <vector>

namespace sharing {

std::map<std::string, std::string> responseToTable(const std::string& text, const std::string& eq,
                                                   const std::string& sep);
// With a single separator: the pieces that follow each separator.
std::vector<std::string> responseToList(const std::string& text, const std::string& sep);

}  // namespace sharing
