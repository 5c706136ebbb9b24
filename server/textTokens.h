#pragma once
// The full-text index's own tokenizer (porter over unicode61, diacritics removed), for the
// postings the SQLite index keeps beside it: both must see exactly the same tokens.
#include <sqlite3.h>

#include <functional>
#include <string_view>

namespace orvena::server {

// The FTS5 extension interface of a connection; null when FTS5 is missing.
fts5_api* fts5Api(sqlite3* db);

class TextTokens {
 public:
  // The tokenizer registered on `db`, which must outlive this. Throws IndexError.
  explicit TextTokens(sqlite3* db);
  ~TextTokens();
  TextTokens(const TextTokens&) = delete;
  TextTokens& operator=(const TextTokens&) = delete;

  // Calls `token` for each token of `text`, in order; `query` tokenizes as a match
  // expression's phrase is, otherwise as a stored column is. Throws IndexError.
  void tokenize(std::string_view text, bool query, const std::function<void(std::string_view)>& token) const;
  // The same, with each token's byte range in `text`.
  using SpanToken = std::function<void(std::string_view token, std::size_t start, std::size_t end)>;
  void tokenizeSpans(std::string_view text, bool query, const SpanToken& token) const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace orvena::server
