// A feed file as ingest reads it: RSS, Atom or JSON lines, item by item.
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzzCheck.h"
#include "server/feeds.h"
#include "server/localTime.h"

namespace {
bool webLink(const std::string& l) {
  std::string head = l.substr(0, 8);
  for (char& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return (head.rfind("http://", 0) == 0 && l.size() > 7) || (head == "https://" && l.size() > 8);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvena::server;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const std::int64_t now = 1'780'000'000;
  readFeed(in, FeedDefaults{Category::News, MediaType::Web}, now, [](FeedItem&& item) {
    if (!item.story) return;
    const auto& s = *item.story;
    FUZZ_CHECK(webLink(s.link));
    if (s.published) {
      const std::string stamp = formatLocalDateTime(*s.published);
      FUZZ_CHECK(stamp.size() == 19);  // four-digit years only: 0001 to 9999
    }
  });
  return 0;
}
