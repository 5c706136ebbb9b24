#pragma once
// The menu picture over the whole visible area (turned in portrait), fitted to the display.
#include <string>

#include "platform/display.h"

namespace backdrop {
platform::ImagePtr make(const platform::GroupPtr& layer, const std::string& file = "images/mainMenu.png");
}
