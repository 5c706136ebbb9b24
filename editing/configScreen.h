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
  std::function<void()> updateTilesNews;  // re-select the shown tiles
  std::function<bool()> tilesFading;      // any tile still fading in or out
};

// The panel for the current Insight, closed; none without a current Insight.
// The caller inserts it into its top layer.
platform::GroupPtr create(Host host = {});
// `removeAll`: every control goes, an open text input is cleared, the panel leaves the scene.
void removeAll();
platform::GroupPtr panel();

void createInsightName(const std::string& text, bool fromEnd);
void createInsightImage();
void togglePages();

// One frame of the slide that the map's flags ask for; a search deferred by a filter change is
// asked for once the panel has closed.
void slide();
// Where the panel stands open and closed (its centre's y), for the current screen.
double openY();
double closedY();

platform::Json debugState();

}  // namespace configScreen
