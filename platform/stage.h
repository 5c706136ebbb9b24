#pragma once
// The content area letterboxed into the window: 768x1024 in portrait, 1024x768 in landscape.
#include "platform/display.h"

namespace platform::stage {

struct Metrics {
  double contentWidth = 1024, contentHeight = 768;  // logical size of the content area
  double originX = 0, originY = 0;                  // screen origin: <= 0 when letterboxed
  double contentScaleX = 1, contentScaleY = 1;      // content units per device pixel
  int windowWidth = 1024, windowHeight = 768;       // device pixels
  double viewableWidth() const { return contentWidth; }
  double viewableHeight() const { return contentHeight; }
};

const Metrics& metrics();
GroupPtr root();  // the stage group: every drawn object lies under it
// Device pixels per content unit at which "@2x" pictures are used.
inline constexpr double kHighResThreshold = 2.0;

}  // namespace platform::stage
