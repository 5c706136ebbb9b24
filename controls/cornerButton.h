#pragma once
// The translucent button centred on a corner of the visible area, a quarter of it on screen.
#include <string>

#include "platform/display.h"

namespace cornerButton {

struct Button {
  platform::ShapePtr button;
  platform::ImagePtr icon;
  double width() const { return button ? button->width() : 0; }
};

// At the top-left (right false) or top-right corner, in the given layer.
Button make(const platform::GroupPtr& layer, bool right, const std::string& iconFile);
void remove(Button& b);

}  // namespace cornerButton
