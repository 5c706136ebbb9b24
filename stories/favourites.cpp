#include "stories/favourites.h"

namespace favourites {

int find(const platform::Json& list, const std::string& guid) {
  if (!list.is_array()) return -1;
  for (int i = int(list.size()) - 1; i >= 0; --i) {
    const auto& e = list[std::size_t(i)];
    if (e.is_object() && e.contains("guid") && e["guid"].is_string() && e["guid"].get<std::string>() == guid)
      return i;
  }
  return -1;
}

bool holds(const platform::Json& list, const std::string& guid) { return find(list, guid) >= 0; }

bool toggle(platform::Json& list, const stories::Story& s, long long time) {
  if (!list.is_array()) list = platform::Json::array();
  if (const int i = find(list, s.guid); i >= 0) {
    list.erase(std::size_t(i));
    return false;
  }
  list.push_back(stories::toFavourite(s, time));
  return true;
}

}  // namespace favourites
