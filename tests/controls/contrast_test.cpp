// WCAG contrast ratios and the darkened palette shades that reach them.
#include <gtest/gtest.h>

#include "controls/contrast.h"

namespace {

struct RatioCase {
  textAndImages::RGB a, b;
  double expected;
};

TEST(Contrast, RatiosOfKnownPairs) {
  const RatioCase cases[] = {{{0, 0, 0}, {255, 255, 255}, 21.0},
                             {{255, 255, 255}, {255, 255, 255}, 1.0},
                             {{118, 118, 118}, {255, 255, 255}, 4.54},  // the lightest grey that passes AA on white
                             {{255, 255, 255}, {154, 204, 212}, 1.76},  // white on the edition's popup colour
                             {{61, 61, 61}, {255, 255, 255}, 10.86}};
  for (const auto& c : cases) {
    EXPECT_NEAR(contrast::ratio(c.a, c.b), c.expected, 0.01);
    EXPECT_DOUBLE_EQ(contrast::ratio(c.a, c.b), contrast::ratio(c.b, c.a));
  }
}

TEST(Contrast, ReadableShadeReachesTheRatioOverWhiteAndKeepsTheHue) {
  const struct {
    textAndImages::RGB hue;
    double alpha;
  } cases[] = {{{154, 204, 212}, 230 / 255.0}, {{54, 96, 121}, 0.9}, {{255, 255, 255}, 1}, {{0, 160, 170}, 0.75}};
  for (const auto& c : cases) {
    const auto s = contrast::readableShade(c.hue, c.alpha, {255, 255, 255}, contrast::kBodyText);
    EXPECT_GE(contrast::ratio(contrast::over(s, c.alpha, {255, 255, 255}), {255, 255, 255}), contrast::kBodyText);
    // One factor for all three channels, within rounding.
    if (c.hue.r > 0) {
      EXPECT_NEAR(double(s.r) / c.hue.r, double(s.g) / c.hue.g, 0.02);
    }
  }
  // Already dark enough: unchanged.
  const textAndImages::RGB dark{20, 40, 60};
  const auto same = contrast::readableShade(dark, 1, {255, 255, 255}, contrast::kBodyText);
  EXPECT_EQ(same.r, dark.r);
  EXPECT_EQ(same.b, dark.b);
}

}  // namespace
