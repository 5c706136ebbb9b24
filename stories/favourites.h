#pragma once
// The rules of the favourites list: oldest first, one entry per guid.
#include <string>

#include "platform/json.h"
#include "stories/story.h"

namespace favourites {

// Index of the entry with this guid, looking from the last entry back; -1 when none.
int find(const platform::Json& list, const std::string& guid);
bool holds(const platform::Json& list, const std::string& guid);
// Removes the story's entry when there is one, else appends a new entry made at time.
// True when the story became a favourite.
bool toggle(platform::Json& list, const stories::Story& s, long long time);

}  // namespace favourites
