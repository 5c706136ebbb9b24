#include "controls/cornerButton.h"

#include "shell/run.h"

namespace cornerButton {

Button make(const platform::GroupPtr& layer, bool right, const std::string& iconFile) {
  const bool portrait = shell::screen().isPortrait.value_or(false);
  const double cx = right ? shell::screen().maxVisX : shell::screen().minVisX, cy = shell::screen().minVisY;
  Button b;
  if (portrait) {
    b.button = platform::newRoundedRect(layer, cx, cy, 160, 160, 20);
    b.button->setStrokeWidth(5);
  } else {
    b.button = platform::newCircle(layer, cx, cy, 70);
    b.button->setStrokeWidth(3);
  }
  b.button->setFillColor({1, 1, 1, 64.0 / 255.0});
  b.button->setStrokeColor({1, 1, 1, 1});
  const double w = b.button->width(), h = b.button->height();
  const double k = portrait ? 0.3 : 0.25;
  const double dx = (portrait ? 0.225 : 0.18) * w, dy = (portrait ? 0.225 : 0.2) * h;
  b.icon = platform::newImage(layer, iconFile, w * k, h * k);
  b.icon->setPosition(right ? cx - dx : cx + dx, cy + dy);
  return b;
}

void remove(Button& b) {
  if (b.button) b.button->removeSelf();
  if (b.icon) b.icon->removeSelf();
  b = {};
}

}  // namespace cornerButton
