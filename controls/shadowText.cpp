#include "controls/shadowText.h"

namespace shadowText {

platform::GroupPtr make(const platform::GroupPtr& parent, const std::string& text, const std::string& font,
                        double size, int chars, int lines, double cx, double cy, const Style& style) {
  auto shadow = textAndImages::createWrappedText(text, font, size, style.shadow, chars, lines, true, false, parent);
  shadow->setAlpha(style.shadowAlpha);
  shadow->setPosition(cx - shadow->width() / 2, cy - shadow->height() / 2);
  auto light = textAndImages::createWrappedText(text, font, size, {255, 255, 255}, chars, lines, true, false, parent);
  light->setPosition(shadow->x() - style.offset, shadow->y() - style.offset);
  return light;
}

}  // namespace shadowText
