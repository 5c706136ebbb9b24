#pragma once
// The map as a screen reader reads it: a list of the shown stories, ring by ring from the
// centre, each with its headline and what the picture tells a sighted reader (ring, category,
// media, matched keywords, new, read); pressing one opens the story.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/display.h"

namespace accessibleMap {

struct Tile {
  std::string key;  // the story's guid, else the tile's id: what keeps the node across updates
  std::string headline;
  int ring = 0;   // 1 is the innermost; 0 until placed
  int order = 0;  // in the result
  int categoryType = 0, mediaType = 0;
  std::vector<std::string> matched;  // the Insight's keywords the story matched
  bool isNew = false;                // not shown on this Insight's map before
  std::vector<std::string> sources;  // where the story was syndicated, when more than one
  bool read = false;
  std::weak_ptr<const platform::DisplayObject> shownBy;
  std::function<void()> open;
  std::function<void()> show;  // brings the tile into view, as the keyboard's focus comes to it
};

// What is read after a tile's headline: "Ring 1 of 3. News. Web. Matched: a, b. 2 sources: A,
// B. New. Read."
std::string description(const Tile& tile, int rings);

// The list node: named after the Insight, its items ring by ring, result order within a ring;
// note, when there is one, closes its description (the stories muted words left out).
platform::accessibility::Node list(std::vector<Tile> tiles, const std::string& insightName,
                                   const std::string& note = "");

// The key under which the map publishes its list.
inline constexpr const char* kKey = "map";

}  // namespace accessibleMap
