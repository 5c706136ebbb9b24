// The form-encoded answers of the OAuth services (request and access tokens) as the Twitter
// and LinkedIn clients read them.
#include <cstdint>
#include <string>

#include "fuzzCheck.h"
#include "sharing/oAuthLI.h"
#include "sharing/responseToTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto table = sharing::responseToTable(text, "=", "&");
  if (text.size() > sharing::kMaxFormBytes) FUZZ_CHECK(table.empty());
  for (const auto& [k, v] : table) {
    // Decoding never lengthens, and a value escaped for signing decodes back to itself.
    FUZZ_CHECK(k.size() + v.size() < text.size());
    FUZZ_CHECK(sharing::responseToTable("v=" + oAuthLI::encodeParameter(v), "=", "&")["v"] == v ||
               v.size() * 3 + 2 > sharing::kMaxFormBytes);
  }
  return 0;
}
