#pragma once
// The menu picture over the whole visible area (turned in portrait), fitted to the display.
#include <string>

#include "platform/display.h"

#include "controls/textAndImages.h"

namespace backdrop {
// The darkest tone of the picture's gradient (images/mainMenu.svg) outside its corner shading:
// text drawn straight on the backdrop is made to read on it.
inline constexpr textAndImages::RGB kDarkTone{0x5b, 0x95, 0xa9};

platform::ImagePtr make(const platform::GroupPtr& layer, const std::string& file = "images/mainMenu.png");
}
