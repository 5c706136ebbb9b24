#include "stories/story.h"

#include <cstdint>
#include <limits>

namespace stories {

platform::Json toFavourite(const Story& s, long long time) {
  return {{"article", s.article}, {"link", s.link},   {"shorturl", s.shorturl},
          {"mediaType", s.mediaType}, {"categoryType", s.categoryType}, {"text", s.text},
          {"id", s.id},           {"guid", s.guid},   {"title", s.title},
          {"time", time}};
}

namespace {
std::string str(const platform::Json& e, const char* key) {
  const auto it = e.find(key);
  return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// A number no int can hold reads as 0 too: converting it would be undefined.
int num(const platform::Json& e, const char* key) {
  const auto it = e.find(key);
  if (it == e.end()) return 0;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    return v <= std::uint64_t(std::numeric_limits<int>::max()) ? int(v) : 0;
  }
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() ? int(v) : 0;
  }
  if (it->is_number_float()) {
    const double v = it->get<double>();
    return v > double(std::numeric_limits<int>::min()) - 1 && v < double(std::numeric_limits<int>::max()) + 1 ? int(v)
                                                                                                              : 0;
  }
  return 0;
}
}  // namespace

Story fromFavourite(const platform::Json& e) {
  Story s;
  if (!e.is_object()) return s;
  s.article = str(e, "article");
  s.link = str(e, "link");
  s.shorturl = str(e, "shorturl");
  s.mediaType = num(e, "mediaType");
  s.categoryType = num(e, "categoryType");
  s.text = str(e, "text");
  s.id = num(e, "id");
  s.guid = str(e, "guid");
  s.title = str(e, "title");
  return s;
}

}  // namespace stories
