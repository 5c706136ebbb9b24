#pragma once
// The story a popup shows: the fields it copies from a tile or from a favourite entry.
#include <string>

#include "platform/json.h"

namespace stories {

struct Story {
  std::string article, link, shorturl;
  int mediaType = 0, categoryType = 0;
  std::string text;
  int id = 0;
  std::string guid, title;
};

// A favourite entry of the story, added at time (seconds since the epoch).
platform::Json toFavourite(const Story& s, long long time);
// The story of a stored favourite entry; a missing or mistyped field reads as empty or 0.
Story fromFavourite(const platform::Json& entry);

}  // namespace stories
