#pragma once
// The numbered help hints of the map (topics 4 to 8), one at a time under the help button.
#include <vector>

#include "platform/display.h"
#include "platform/json.h"

namespace mapHints {

struct Hint {
  int topic = 0;
  double pulse = -1, floor = 0, sway = 0, restX = 0;
  platform::ImagePtr image;
};

// Starts the hint timer unless it runs; the first hint comes 5000 ms later.
void start(const platform::ObjectPtr& helpButton);
// Makes the hints again beside the new help button, already faded in.
void rebuild(const platform::ObjectPtr& helpButton);
// Removes every hint, forgets which were shown and stops the timer.
void end();
// A help popup was open: the one this screen opened last makes way for one at the page shown last.
void reopenPopup();
void update();  // the pulse and sway of the frame
// Where the hints beside this help button can be, swaying included, on screen.
platform::Bounds column(const platform::DisplayObject& helpButton);
const std::vector<Hint>& hints();
platform::Json debugState();

}  // namespace mapHints
