// The per-tile scale by distance from the screen centre, and the level it picks, per orientation.
#include <gtest/gtest.h>

#include "map/fisheye.h"
#include "map/floating.h"

namespace {

// The first field is the distance at which the scale reaches its ring's minimum: 512 here, 256 in
// the default settings.
fisheye::Settings portrait() {
  return {512, 0.65, 0.55, 0.45, 1.2, 0.55, 0.65};
}

// An empty s takes the default settings. The label ends up in the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct ScaleCase {
  const char* label;
  fisheye::Settings s;
  int ring;
  double d, scale;
  const char* lod;
};

class Fisheye : public testing::TestWithParam<ScaleCase> {};

TEST_P(Fisheye, GivesTheScaleAndLevelOfTheTable) {
  const auto& c = GetParam();
  const auto r = fisheye::scaleAt(c.s, c.ring, c.d);
  EXPECT_NEAR(r.scale, c.scale, 5e-5);
  EXPECT_STREQ(levelOfDetail::name(r.lod), c.lod);
}

// The scale falls linearly to the ring's minimum and stays there: ring 2 at 200 gives 0.35 + 0.3 *
// 56 / 256 = 0.4156. The level follows ring and distance, not scale alone: ring 1 at 0.45 is large
// at 256 but small at 300.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fisheye,
    testing::Values(ScaleCase{"ring1At300IsItsMinimum", {}, 1, 300, 0.45, "small"},
                    ScaleCase{"ring1At250IsLarge", {}, 1, 250, 0.45 + 0.2 * (6.0 / 256), "large"},
                    ScaleCase{"ring1AtTheEdgeOfS", {}, 1, 256, 0.45, "large"},
                    ScaleCase{"ring2At200IsMedium", {}, 2, 200, 0.4156, "medium"},
                    ScaleCase{"ring2LargeUpTo170", {}, 2, 170, 0.35 + 0.3 * (86.0 / 256), "large"},
                    ScaleCase{"ring2SmallPastS", {}, 2, 256.1, 0.35, "small"},
                    ScaleCase{"ring3LargeUpTo128", {}, 3, 127, 0.25 + 0.4 * (129.0 / 256), "large"},
                    ScaleCase{"ring3MediumUpTo192", {}, 3, 190, 0.25 + 0.4 * (66.0 / 256), "medium"},
                    ScaleCase{"ring4SmallPast192", {}, 4, 200, 0.3375, "small"},
                    ScaleCase{"everyRingMeetsAtTheCentre", {}, 2, 0, 0.65, "large"},
                    ScaleCase{"portraitCentre", portrait(), 3, 0, 1.65, "large"},
                    ScaleCase{"portraitRing2LargeTo465", portrait(), 2, 465, 0.55 + 1.1 * (47.0 / 512), "large"},
                    ScaleCase{"portraitRing3MediumTo469", portrait(), 3, 469, 0.45 + 1.2 * (43.0 / 512), "medium"},
                    ScaleCase{"portraitRing3Small", portrait(), 3, 480, 0.525, "small"}),
    [](const auto& i) { return std::string(i.param.label); });

// The path is two circles of radius 8, centred 8 above and 8 below the home point, which both pass
// through at 180 and 540.
TEST(Floating, TheFigureOfEightTouchesTheHomePointAndSwapsCirclesAt180And540) {
  struct {
    double a, dx, dy;
  } cases[] = {{0, 0, 16}, {90, -8, 8}, {180, 0, 0}, {270, 8, -8}, {360, 0, -16}, {540, 0, 0}, {630, 8, 8}};
  for (const auto& c : cases) {
    const auto o = floating::offsetAt(c.a);
    EXPECT_NEAR(o.dx, c.dx, 1e-9) << c.a;
    EXPECT_NEAR(o.dy, c.dy, 1e-9) << c.a;
  }
}

// At 0.25 and 0.45 the speed is 0.05 times the cube of 0.75 / k, so 0.05 * 27 = 1.35; at 0.2 the
// factor is 2.25 instead.
TEST(Floating, SpeedByScale) {
  struct {
    double k, degreesPerFrame;
  } cases[] = {{0.25, 1.35}, {0.45, 0.2315}, {0.75, 0}, {1.65, 0}, {0.125, 0}, {0.2, 0.05 * 2.25 * 2.25 * 2.25}};
  for (const auto& c : cases) EXPECT_NEAR(floating::speedFor(c.k, 0.05), c.degreesPerFrame, 5e-4) << c.k;
}

// The offset is taken before the phase advances: 720 still gives dy 16, as 0 does, and the phase
// then becomes 1.35, not 721.35.
TEST(Floating, AtSevenHundredTwentyThePhaseStartsAgainAfterThatFramesOffset) {
  double a = 720;
  const auto o = floating::step(a, 0.25, 0.05);
  EXPECT_NEAR(o.dy, 16, 1e-9);
  EXPECT_NEAR(a, 1.35, 1e-9);
}

}  // namespace
