#include "server/textTokens.h"

#include <climits>

#include "server/storyStore.h"

namespace orvena::server {
namespace {

// FTS5 keeps at most this many bytes of a token.
constexpr int kMaxTokenBytes = 32768;

int onToken(void* ctx, int flags, const char* token, int bytes, int, int) {
  // No tokenizer here makes synonyms; a colocated token would not count as one more.
  if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
  auto& f = *static_cast<const std::function<void(std::string_view)>*>(ctx);
  f(std::string_view(token, static_cast<size_t>(bytes < kMaxTokenBytes ? bytes : kMaxTokenBytes)));
  return SQLITE_OK;
}

int onSpanToken(void* ctx, int flags, const char* token, int bytes, int start, int end) {
  if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
  auto& f = *static_cast<const TextTokens::SpanToken*>(ctx);
  f(std::string_view(token, static_cast<size_t>(bytes < kMaxTokenBytes ? bytes : kMaxTokenBytes)),
    static_cast<std::size_t>(start), static_cast<std::size_t>(end));
  return SQLITE_OK;
}

}  // namespace

fts5_api* fts5Api(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &s, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(s, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(s);
  }
  sqlite3_finalize(s);
  return api;
}

struct TextTokens::Impl {
  fts5_tokenizer api{};
  Fts5Tokenizer* tokenizer = nullptr;
};

TextTokens::TextTokens(sqlite3* db) : impl_(new Impl) {
  fts5_api* fts = fts5Api(db);
  void* userData = nullptr;
  // The index's tokenize option: 'porter unicode61 remove_diacritics 2'.
  const char* args[] = {"unicode61", "remove_diacritics", "2"};
  if (!fts || fts->xFindTokenizer(fts, "porter", &userData, &impl_->api) != SQLITE_OK ||
      impl_->api.xCreate(userData, args, 3, &impl_->tokenizer) != SQLITE_OK) {
    delete impl_;
    throw IndexError("cannot load the full-text tokenizer");
  }
}

TextTokens::~TextTokens() {
  impl_->api.xDelete(impl_->tokenizer);
  delete impl_;
}

void TextTokens::tokenize(std::string_view text, bool query,
                          const std::function<void(std::string_view)>& token) const {
  if (text.size() > static_cast<size_t>(INT_MAX)) throw IndexError("text too long to index");
  int rc = impl_->api.xTokenize(impl_->tokenizer, const_cast<std::function<void(std::string_view)>*>(&token),
                                query ? FTS5_TOKENIZE_QUERY : FTS5_TOKENIZE_DOCUMENT, text.data(),
                                static_cast<int>(text.size()), onToken);
  if (rc != SQLITE_OK) throw IndexError("cannot tokenize a text");
}

void TextTokens::tokenizeSpans(std::string_view text, bool query, const SpanToken& token) const {
  if (text.size() > static_cast<size_t>(INT_MAX)) throw IndexError("text too long to index");
  int rc = impl_->api.xTokenize(impl_->tokenizer, const_cast<SpanToken*>(&token),
                                query ? FTS5_TOKENIZE_QUERY : FTS5_TOKENIZE_DOCUMENT, text.data(),
                                static_cast<int>(text.size()), onSpanToken);
  if (rc != SQLITE_OK) throw IndexError("cannot tokenize a text");
}

}  // namespace orvena::server
