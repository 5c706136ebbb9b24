#pragma once
// The two pull-out tabs at the left edge of the map: which categories and media types the result
// holds, and a tap on one hides or shows its stories.
#include <array>
#include <string>

#include "platform/display.h"
#include "platform/json.h"

namespace filterTabs {

enum class Family { Categories, Media };

struct Icon {
  int kind = 0;  // an insight::Category or insight::Media number
  bool drawn = false, tappable = false;
  platform::ShapePtr slot;
  platform::ImagePtr image;
  platform::TextPtr label;
};

struct Tab {
  Family family = Family::Categories;
  platform::GroupPtr group;  // x is the tab's left edge in landscape, its centre in portrait
  platform::ObjectPtr background;
  platform::ImagePtr arrow;
  std::array<Icon, 5> icons;
  double deltaX = 1, oldX = 0, oldY = 0;
  bool opening = false, closing = false, opened = false;
  double xLimit = 0, xOut = 0;
};

// One frame of a tab's slide; labelStep is how much the labels' opacity moves per frame.
// Returns true while the tab moves.
bool slideStep(Tab& t, double labelStep);
// Whether a swipe of dx, dy starts a slide of a tab that is out (opened) or in.
enum class Swipe { None, Open, Close };
Swipe swipeFor(double dx, double dy, bool opened);

// Where the kinds are published for a screen reader, after the map's stories and its back control.
inline constexpr const char* kAccessibleKey = "mapFilters";

// Both tabs in overlayLayer, for the current orientation.
void build();
void remove();
Tab* tab(Family f);  // null while not built
// After each result: present kinds drawn and shown, the others dimmed.
void updatePresence(const std::array<bool, 5>& categoriesPresent, const std::array<bool, 5>& mediaPresent);
void update();  // the slides of the frame
platform::Json debugState();

}  // namespace filterTabs
