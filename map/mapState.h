#pragma once
// The map screen's own state for the whole run beside its model (map/mapModel.h): the search,
// the gestures, what the result holds and the screen's chrome. Only the map writes it.
#include <array>
#include <memory>
#include <optional>

#include "controls/cornerButton.h"
#include "map/camera.h"
#include "map/mtouch.h"
#include "platform/display.h"
#include "search/search.h"
#include "shell/seenStories.h"

namespace cloudView {

struct MapState {
  std::shared_ptr<search::Search> search;
  std::array<bool, 5> categoriesPresent{}, mediaPresent{};
  mtouch::Gestures gestures;
  int touchListener = 0, pinchListener = 0;
  std::optional<double> previousFrameTime;
  double frameTime = 0;

  // Which stories each Insight's map has shown, read from its file on first use in a run.
  std::optional<seenStories::Record> seen;

  bool built = false;
  bool builtPortrait = false;  // the orientation the chrome was made for
  platform::ImagePtr backdrop, logo;
  cornerButton::Button back, help;
};

MapState& state();

}  // namespace cloudView
