// The user's state files as the app reads them: the first byte picks the file, the rest is
// its text.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzzCheck.h"
#include "insights/insight.h"
#include "platform/json.h"
#include "text/utf8.h"
#include "shell/seenStories.h"
#include "shell/settings.h"
#include "stories/story.h"

namespace {

void eye(const std::string& text) {
  insight::Insight in;
  const bool read = insight::deserialize(text, in);
  for (const auto* s : {&in.name, &in.server}) FUZZ_CHECK(text::utf8::isValid(*s));
  for (const auto& k : in.keywords) FUZZ_CHECK(text::utf8::isValid(k));
  for (const auto& w : in.mutedWords) FUZZ_CHECK(text::utf8::isValid(w));
  // What is read, once written, reads back the same whole.
  const std::string written = insight::serialize(in);
  insight::Insight again;
  FUZZ_CHECK(insight::deserialize(written, again) || !read);
  if (read) FUZZ_CHECK(insight::serialize(again) == written);
  FUZZ_CHECK(std::count(written.begin(), written.end(), '\n') ==
             long(8 + in.keywords.size() + in.categoriesFilters.size() + in.mediaFilters.size() +
                  (in.mutedWords.empty() ? 0 : 2 + in.mutedWords.size())));
}

void ids(const std::string& text) {
  const auto p = settings::parseIds(text);
  FUZZ_CHECK(p.ids.size() <= std::size_t(insight::kMaxInsights));
  auto sorted = p.ids;
  std::sort(sorted.begin(), sorted.end());
  FUZZ_CHECK(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
  for (int id : p.ids) FUZZ_CHECK(id > 0);
  if (p.complete) FUZZ_CHECK(settings::parseIds(settings::serializeIds(p.ids)).ids == p.ids);
}

void json(const std::string& text) {
  auto j = platform::parseJson(text);
  if (!j) return;
  // A document that parses can be copied and written: nothing nests deep enough to overflow.
  platform::Json copy = *j;
  const std::string out = copy.dump();
  FUZZ_CHECK(platform::parseJson(out).has_value());
  if (copy.is_array())
    for (const auto& e : copy) stories::fromFavourite(e);
  // The seen stories: what is read stays within its bound and reads back the same.
  const auto seen = seenStories::Record::fromJson(copy);
  const platform::Json kept = seen.toJson();
  for (const auto& [insight, list] : kept.items()) FUZZ_CHECK(list.size() <= seenStories::kMaxPerInsight);
  FUZZ_CHECK(seenStories::Record::fromJson(kept).toJson() == kept);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: eye(text); break;
    case 1: ids(text); break;
    default: json(text); break;
  }
  return 0;
}
