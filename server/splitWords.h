#pragma once
// The words the tokenizer splits into several tokens ("Kaplan–Meier"), which both stores keep
// lists for under their tokens joined by spaces ("kaplan meier").
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvena::server {

// Longer split words get no lists of their own.
constexpr std::size_t kMaxPhraseTokens = 4;

// The split words of the texts: those with lists, counted wherever their tokens stand together
// in a column, and those without yet, found where their tokens stand in one word.
class SplitWords {
 public:
  // A split word with lists, by its name (tokens joined by spaces).
  void know(const std::string& name);
  bool known(const std::string& name) const;
  bool empty() const { return byFirst_.empty(); }

  // Adds the known split words' hits in a column's tokens, at each place where one starts.
  void count(const std::vector<std::string>& column, std::uint32_t weight,
             std::unordered_map<std::string, std::uint32_t>& hits) const;

  // Notes the column's split words that have no lists: tokens with nothing but word characters
  // between them are of one word, as a keyword's words are. `spans` are the tokens' byte ranges.
  void findFresh(const std::string& text, const std::vector<std::string>& column,
                 const std::vector<std::pair<std::size_t, std::size_t>>& spans);

  // The split words found without lists, by name, each with a word of the texts that gives it.
  const std::map<std::string, std::string>& fresh() const { return fresh_; }

 private:
  struct Known {
    std::string name;
    std::vector<std::string> tokens;
  };
  std::unordered_map<std::string, std::vector<Known>> byFirst_;
  std::map<std::string, std::string> fresh_;
};

}  // namespace orvena::server
