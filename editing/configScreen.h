#pragma once
// The configure panel of the current Insight: it hangs above the map with its tab showing and
// slides down over it to edit the name, colour, keywords, time window, result count and filters.
#include <functional>
#include <memory>

#include "platform/display.h"
#include "platform/json.h"

namespace configScreen {

// What the panel asks of the map beneath it.
struct Host {
  std::function<void()> updateTilesNews;   // re-select the shown tiles
  std::function<bool()> tilesFading;       // any tile still fading in or out
  std::function<bool()> searchBusy;        // a search is out, or the tiles fade for one
  std::function<bool()> storyOpen;         // a story is open over the map
  std::function<void()> requireNewSearch;  // the Insight changed: search it again
  std::function<void()> forgetResults;     // the Insight went: its stored answer with it
};

// The panel's slide. The map asks it before it takes a gesture or a tap; it outlives a rebuild
// of the panel for a turn.
struct Slide {
  bool opened = false, opening = false, closing = false;
  bool requery = false;  // a filter changed while open: search again once closed
};
const Slide& slideState();
// The screen under the panel was left: the panel counts as closed.
void markClosed();

// The panel for the current Insight, closed; none without a current Insight.
// The caller inserts it into its top layer.
platform::GroupPtr create(Host host = {});
// `removeAll`: every control goes, an open text input is cleared, the panel leaves the scene.
void removeAll();
platform::GroupPtr panel();

void createInsightName(const std::string& text, bool fromEnd);
void createInsightImage();
void togglePages();

// One frame of the slide that the tab or a drag asked for; a search deferred by a filter change is
// asked for once the panel has closed.
void slide();
// Where the panel stands open and closed (its centre's y), for the current screen.
double openY();
double closedY();

platform::Json debugState();

}  // namespace configScreen
