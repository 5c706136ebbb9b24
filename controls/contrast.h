#pragma once
// Legibility of text over its background, measured as WCAG 2 contrast ratios.
#include <cstddef>

#include "controls/textAndImages.h"

namespace contrast {

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
double luminance(textAndImages::RGB c);
// (lighter + 0.05) / (darker + 0.05): 1 for the same colours, 21 for black on white.
double ratio(textAndImages::RGB a, textAndImages::RGB b);
// What a colour drawn at alpha over another looks like.
textAndImages::RGB over(textAndImages::RGB top, double alpha, textAndImages::RGB below);

// The palette colour darkened, hue kept, until light text reads on it at minRatio or better, also
// when it is drawn at alpha over white (the lightest backdrop there is).
textAndImages::RGB readableShade(textAndImages::RGB hue, double alpha, textAndImages::RGB text, double minRatio);

// The colour darkened, hue kept, until it reads as text on the background at minRatio or better.
textAndImages::RGB darkShadeOn(textAndImages::RGB hue, textAndImages::RGB background, double minRatio);

// A keyword's own colour, by its slot in the Insight (0, 1, 2; later slots take the colours
// again), shaded to read as text on the background at kBodyText or better.
textAndImages::RGB keywordColour(std::size_t slot, textAndImages::RGB background);

// Body text needs 4.5:1 (WCAG AA); a little above it so rounding never takes it under.
inline constexpr double kBodyText = 4.6;

}  // namespace contrast
