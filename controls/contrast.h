#pragma once
// Legibility of text over its background, measured as WCAG 2 contrast ratios.
#include "controls/util.h"

namespace contrast {

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
double luminance(util::RGB c);
// (lighter + 0.05) / (darker + 0.05): 1 for the same colours, 21 for black on white.
double ratio(util::RGB a, util::RGB b);
// What a colour drawn at alpha over another looks like.
util::RGB over(util::RGB top, double alpha, util::RGB below);

// The palette colour darkened, hue kept, until light text reads on it at minRatio or better, also
// when it is drawn at alpha over white (the lightest backdrop there is).
util::RGB readableShade(util::RGB hue, double alpha, util::RGB text, double minRatio);

// The colour darkened, hue kept, until it reads as text on the background at minRatio or better.
util::RGB darkShadeOn(util::RGB hue, util::RGB background, double minRatio);

// Body text needs 4.5:1 (WCAG AA); a little above it so rounding never takes it under.
inline constexpr double kBodyText = 4.6;

}  // namespace contrast
