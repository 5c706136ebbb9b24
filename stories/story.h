#pragma once
// The story a popup shows: the fields it copies from a tile or from a favourite entry.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/json.h"

namespace stories {

struct Story {
  std::string article, link, shorturl;
  int mediaType = 0, categoryType = 0;
  std::string text;
  int id = 0;
  std::string guid, title;
  std::vector<std::string> sources;  // the sources that carried it, when more than one did
  // The keywords the story matched and each one's slot in the Insight, for their colours;
  // none for a favourite (its entry keeps what it always kept).
  std::vector<std::string> matchedKeywords;
  std::vector<std::size_t> keywordSlots;
};

// A favourite entry of the story, added at time (seconds since the epoch).
platform::Json toFavourite(const Story& s, long long time);
// The story of a stored favourite entry; a missing or mistyped field reads as empty or 0.
Story fromFavourite(const platform::Json& entry);

}  // namespace stories
