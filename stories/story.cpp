#include "stories/story.h"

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
int num(const platform::Json& e, const char* key) {
  const auto it = e.find(key);
  return it != e.end() && it->is_number() ? it->get<int>() : 0;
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
