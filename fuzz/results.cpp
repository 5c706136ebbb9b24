// A search service's answer as the app reads it: percent-decoded, parsed as XML, then the
// items' fields and the story text chosen from them.
#include <cstdint>
#include <string>

#include "fuzzCheck.h"
#include "platform/date.h"
#include "platform/net.h"
#include "platform/xml.h"
#include "search/searchResponse.h"
#include "search/storyFields.h"
#include "stories/storyReader.h"
#include "text/utf8.h"

namespace {

void walk(const platform::XmlNode& n, int depth) {
  if (n.value) platform::DateTime::parseStamp(*n.value);
  for (const auto& c : n.children) walk(c, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto doc = platform::parseXml(platform::net::percentDecode(text));
  if (doc) {
    walk(*doc, 0);
    storyReader::chooseContent(*doc, "the tile's description");
  }
  const auto content = storyReader::contentFromResponse({false, 200, text}, "the tile's description");
  // The reader takes a text that only parses as sent, as sent.
  if (content) FUZZ_CHECK(doc.has_value() || platform::parseXml(text).has_value());
  FUZZ_CHECK(!storyReader::contentFromResponse({false, 404, text}, "d"));
  // The keywords a server names and its count of muted stories: bounded, drawable, never negative.
  const auto results = search::parseResponse(text);
  if (const auto left = search::mutedLeftOut(results)) FUZZ_CHECK(*left >= 0);
  for (const auto* item : search::resultItems(results)) {
    search::StoryFields f;
    search::getTileNewsInfoFromXML(f, *item);
    FUZZ_CHECK(f.matchedKeywords.size() <= search::kMaxMatchedKeywords);
    for (const auto& k : f.matchedKeywords)
      FUZZ_CHECK(!k.empty() && k.size() <= search::kMaxKeywordBytes && text::utf8::isValid(k) && k.find('\n') == std::string::npos);
  }
  return 0;
}
