#include "controls/contrast.h"

#include <cmath>

namespace contrast {

namespace {
double linear(int v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
}  // namespace

double luminance(textAndImages::RGB c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

double ratio(textAndImages::RGB a, textAndImages::RGB b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

textAndImages::RGB over(textAndImages::RGB top, double alpha, textAndImages::RGB below) {
  auto mix = [alpha](int t, int b) { return int(std::lround(alpha * t + (1 - alpha) * b)); };
  return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b)};
}

textAndImages::RGB readableShade(textAndImages::RGB hue, double alpha, textAndImages::RGB text, double minRatio) {
  // Scaling all three channels alike keeps the hue; a translucent shade never gets past what
  // its alpha lets through, so the darkest one is the answer then.
  textAndImages::RGB shade = hue;
  for (int percent = 100; percent >= 0; --percent) {
    shade = {hue.r * percent / 100, hue.g * percent / 100, hue.b * percent / 100};
    if (ratio(over(shade, alpha, {255, 255, 255}), text) >= minRatio) break;
  }
  return shade;
}

textAndImages::RGB darkShadeOn(textAndImages::RGB hue, textAndImages::RGB background, double minRatio) {
  textAndImages::RGB shade = hue;
  for (int percent = 100; percent >= 0; --percent) {
    shade = {hue.r * percent / 100, hue.g * percent / 100, hue.b * percent / 100};
    if (ratio(shade, background) >= minRatio) break;
  }
  return shade;
}

textAndImages::RGB keywordColour(std::size_t slot, textAndImages::RGB background) {
  // Blue, orange and magenta: apart from each other and from the body text's black.
  static constexpr textAndImages::RGB kHues[] = {{0, 130, 210}, {235, 120, 0}, {200, 40, 160}};
  return darkShadeOn(kHues[slot % 3], background, kBodyText);
}

}  // namespace contrast
