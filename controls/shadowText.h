#pragma once
// A wrapped text block over a darker shadow copy of itself, the pair centred on a point.
#include <optional>
#include <string>

#include "controls/textAndImages.h"

namespace shadowText {

struct Style {
  textAndImages::RGB shadow{60, 60, 60};
  double shadowAlpha = 0.6;
  double offset = 1;  // the light text sits this far left of and above its shadow
  // A rounded card behind the pair, so the light text reads on pale backdrops.
  std::optional<textAndImages::RGB> card{};
  double cardAlpha = 1;
  double maxCardWidth = 0;  // 0: as wide as the text needs
};

// The card's colour for light text over any backdrop: the palette colour darkened to reach
// body-text contrast at the given alpha.
textAndImages::RGB readingCard(textAndImages::RGB paletteColour, double alpha);

// Returns the white block; its shadow lies just behind it in the same parent.
platform::GroupPtr make(const platform::GroupPtr& parent, const std::string& text, const std::string& font,
                        double size, int chars, int lines, double cx, double cy, const Style& style);

}  // namespace shadowText
