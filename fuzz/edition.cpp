// An edition file laid over the built-in edition, as the app reads it at start-up.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzzCheck.h"
#include "platform/json.h"
#include "shell/edition.h"

namespace {

const platform::Json& builtIn() {
  static const platform::Json j = [] {
    std::ifstream in(ORVENA_BUILT_IN_EDITION);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return platform::parseJson(text).value_or(platform::Json::object());
  }();
  return j;
}

bool oneLine(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto overlay = platform::parseJson(text);
  if (!overlay) return 0;
  for (const char* platformName : {"desktop", "ios"}) {
    const auto e = edition::fromJson(builtIn(), &*overlay, platformName);
    FUZZ_CHECK(e.probeTimeoutMs >= 1 && e.probeTimeoutMs <= 3000);
    for (const auto* c : {&e.popupColour, &e.titleColor})
      for (int v : {c->r, c->g, c->b, c->a}) FUZZ_CHECK(v >= 0 && v <= 255);
    for (const auto& d : e.defaultInsights) {
      FUZZ_CHECK(insight::code(d.color) >= 0 && insight::code(d.color) < insight::kNumColors);
      FUZZ_CHECK(insight::code(d.timeWindow) >= 0 && insight::code(d.timeWindow) < insight::kNumTimeWindows);
      FUZZ_CHECK(insight::code(d.numItems) >= 0 && insight::code(d.numItems) < insight::kNumNumItems);
      FUZZ_CHECK(d.keywords.size() <= 3);
      FUZZ_CHECK(oneLine(d.name));
      for (const auto& k : d.keywords) FUZZ_CHECK(oneLine(k));
      for (int c : d.categoriesFilters) FUZZ_CHECK(c >= 1 && c <= insight::kNumCategories);
      for (int m : d.mediaFilters) FUZZ_CHECK(m >= 1 && m <= insight::kNumMedia);
    }
  }
  return 0;
}
