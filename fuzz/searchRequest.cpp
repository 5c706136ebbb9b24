// The query string of a search request, as the service reads it.
#include <cstdint>
#include <string>

#include "fuzzCheck.h"
#include "server/matchExpression.h"
#include "server/searchRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string query(reinterpret_cast<const char*>(data), size);
  const auto parsed = orvena::server::parseSearchQuery(query);
  if (!parsed.request) {
    FUZZ_CHECK(!parsed.error.empty() && parsed.error.find('\n') == std::string::npos);
    return 0;
  }
  const auto& r = *parsed.request;
  FUZZ_CHECK(r.count >= 0 && r.count <= orvena::server::kMaxResultCount);
  FUZZ_CHECK(r.keywords.size() <= 3);
  for (const auto& k : r.keywords) orvena::server::matchExpression(k);
  // Every muted entry kept has a word to match.
  for (const auto& m : r.muted) FUZZ_CHECK(orvena::server::matchExpression(m).has_value());
  return 0;
}
