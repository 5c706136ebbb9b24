#include "controls/shadowText.h"

#include "controls/contrast.h"
#include <algorithm>
#include <cmath>

#include "platform/display.h"

namespace shadowText {

textAndImages::RGB readingCard(textAndImages::RGB paletteColour, double alpha) {
  return contrast::readableShade(paletteColour, alpha, {255, 255, 255}, contrast::kBodyText);
}

platform::GroupPtr make(const platform::GroupPtr& parent, const std::string& text, const std::string& font,
                        double size, int chars, int lines, double cx, double cy, const Style& style) {
  auto shadow = textAndImages::createWrappedText(text, font, size, style.shadow, chars, lines, true, false, parent);
  shadow->setAlpha(style.shadowAlpha);
  shadow->setPosition(cx - shadow->width() / 2, cy - shadow->height() / 2);
  auto light = textAndImages::createWrappedText(text, font, size, {255, 255, 255}, chars, lines, true, false, parent);
  light->setPosition(shadow->x() - style.offset, shadow->y() - style.offset);
  if (style.card) {
    const double padX = 0.6 * size, padY = 0.35 * size;
    double w = shadow->width() + 2 * padX;
    if (style.maxCardWidth > 0) w = std::min(w, style.maxCardWidth);
    auto card = platform::newRoundedRect(parent, cx, cy, w, shadow->height() + 2 * padY, 0.4 * size);
    const auto& c = *style.card;
    card->setFillColor(platform::Color::rgb255(c.r, c.g, c.b, int(std::lround(style.cardAlpha * 255))));
    shadow->toFront();
    light->toFront();
  }
  return light;
}

}  // namespace shadowText
