#include "server/splitWords.h"

#include <algorithm>

#include "server/matchExpression.h"

namespace orvena::server {

void SplitWords::know(const std::string& name) {
  std::vector<std::string> parts;
  for (std::size_t at = 0, next; at <= name.size(); at = next + 1) {
    next = std::min(name.find(' ', at), name.size());
    parts.push_back(name.substr(at, next - at));
  }
  byFirst_[parts[0]].push_back(Known{name, std::move(parts)});
}

bool SplitWords::known(const std::string& name) const {
  auto it = byFirst_.find(name.substr(0, name.find(' ')));
  return it != byFirst_.end() &&
         std::any_of(it->second.begin(), it->second.end(), [&](const Known& k) { return k.name == name; });
}

void SplitWords::count(const std::vector<std::string>& column, std::uint32_t weight,
                       std::unordered_map<std::string, std::uint32_t>& hits) const {
  if (byFirst_.empty()) return;
  for (std::size_t i = 0; i < column.size(); ++i) {
    auto it = byFirst_.find(column[i]);
    if (it == byFirst_.end()) continue;
    for (const Known& k : it->second)
      if (i + k.tokens.size() <= column.size() &&
          std::equal(k.tokens.begin() + 1, k.tokens.end(), column.begin() + static_cast<std::ptrdiff_t>(i) + 1))
        hits[k.name] += weight;
  }
}

void SplitWords::findFresh(const std::string& text, const std::vector<std::string>& column,
                           const std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  auto oneWord = [&](std::size_t prev, std::size_t next) {
    for (std::size_t i = spans[prev].second; i < spans[next].first; ++i)
      if (!isWordByte(static_cast<unsigned char>(text[i]))) return false;
    return true;
  };
  for (std::size_t i = 0; i < column.size();) {
    std::size_t j = i + 1;
    while (j < column.size() && oneWord(j - 1, j)) ++j;
    if (j - i >= 2 && j - i <= kMaxPhraseTokens) {
      std::string name = column[i];
      for (std::size_t t = i + 1; t < j; ++t) name += ' ' + column[t];
      if (!known(name) && !fresh_.count(name))
        fresh_.emplace(std::move(name), text.substr(spans[i].first, spans[j - 1].second - spans[i].first));
    }
    i = j;
  }
}

}  // namespace orvena::server
