// Fingers to pan, pinch and twist: the geometry helpers and the gesture rules.
#include <gtest/gtest.h>

#include <cmath>

#include "map/mtouch.h"

namespace {

using mtouch::Gestures;
using mtouch::Phase;
using mtouch::ZoomLayer;

// Angles run from 0 up towards 360, with positive y at 90. The difference is the first angle minus
// the second, wrapped to the short way round: 350 - 10 = 340 becomes -20.
TEST(MtouchGeometry, AnglesAndRotations) {
  struct {
    mtouch::Point p;
    double angle;
  } angles[] = {{{1, 0}, 0}, {{0, 1}, 90}, {{-1, 0}, 180}, {{0, -1}, 270}, {{1, -1}, 315}};
  for (const auto& c : angles) EXPECT_NEAR(mtouch::angleOfPoint(c.p), c.angle, 1e-9) << c.angle;
  EXPECT_NEAR(mtouch::smallestAngleDiff(350, 10), -20, 1e-9);
  EXPECT_NEAR(mtouch::smallestAngleDiff(10, 350), 20, 1e-9);
  EXPECT_NEAR(mtouch::smallestAngleDiff(100, 30), 70, 1e-9);
  const auto r = mtouch::rotateAboutPoint({12, 5}, {10, 5}, 90, true);
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.y, 7);
  EXPECT_NEAR(mtouch::lengthOf({0, 0}, {3, 4}), 5, 1e-12);
}

// The movement is only reported; the caller adds it to the layer's position.
TEST(Mtouch, OneFingerReportsItsOwnMovement) {
  Gestures g;
  ZoomLayer z{512, 384};
  g.onTouch(Phase::Began, 1, 100, 100, true, z);
  const auto e = g.onTouch(Phase::Moved, 1, 140, 110, true, z);
  ASSERT_TRUE(e.move);
  EXPECT_NEAR(e.move->x, 40, 1e-9);
  EXPECT_NEAR(e.move->y, 10, 1e-9);
  EXPECT_EQ(z.zoom, 1);
}

TEST(Mtouch, APinchPastTheLimitStopsAtItAndReportsNoMove) {
  Gestures g;
  ZoomLayer z{512, 384};
  g.onTouch(Phase::Began, 1, 400, 300, true, z);
  g.onTouch(Phase::Began, 2, 600, 300, true, z);
  // One finger's move widens the pair from 200 to 300: the mean ratio over both fingers is 1.5.
  const auto e = g.onTouch(Phase::Moved, 2, 700, 300, true, z);
  // Unclamped, the zoom would be 1 * 1.5. It lands on the limit itself, hence the exact
  // comparison.
  EXPECT_EQ(z.zoom, 1.33);
  EXPECT_FALSE(e.move);
  EXPECT_FALSE(g.reachedLimit);  // the flag lasts one move
}

// The pair widens from 100 to 120, a zoom of 1.2 and within the limit, while its centre moves from
// 350 to 360. The layer point has to be read before the move, because onTouch changes the zoom in
// z.
TEST(Mtouch, APinchKeepsThePointUnderTheFingersCentre) {
  Gestures g;
  ZoomLayer z{512, 384};
  g.onTouch(Phase::Began, 1, 300, 200, true, z);
  g.onTouch(Phase::Began, 2, 400, 200, true, z);
  // The layer point that lay under the old centre lies under the new centre after the move.
  const auto under = camera::screenToMap(z, {350, 200});
  const auto e = g.onTouch(Phase::Moved, 2, 420, 200, true, z);
  ASSERT_TRUE(e.move);
  // z already holds the new zoom and rotation but still the old position, so the reported move is
  // added here as the caller would do it.
  const auto now = camera::mapToScreen({z.x + e.move->x, z.y + e.move->y, z.zoom, z.rotation}, under);
  EXPECT_NEAR(now.x, 360, 1e-9);
  EXPECT_NEAR(now.y, 200, 1e-9);
}

TEST(Mtouch, TwistOpensTheLockPastFiveDegreesAndOnlyThenRotates) {
  Gestures g;
  ZoomLayer z{512, 384};
  const double cx = 500, cy = 400, r = 100;
  // The two fingers sit at opposite ends of a diameter, so turning both by the same angle leaves
  // their centre and distance as they were once a step is complete.
  auto at = [&](double deg, int id) {
    const double a = deg * 3.14159265358979323846 / 180, s = id == 1 ? -1 : 1;
    return mtouch::Point{cx + s * r * std::cos(a), cy + s * r * std::sin(a)};
  };
  auto p1 = at(0, 1), p2 = at(0, 2);
  g.onTouch(Phase::Began, 1, p1.x, p1.y, true, z);
  g.onTouch(Phase::Began, 2, p2.x, p2.y, true, z);
  // Both fingers turn 4 degrees per step; each finger's move is its own event, so a step is two moves.
  std::vector<double> rotations;
  // Each event returns only its own share of the tiles' turn, so the shares are summed. The total
  // is the opposite of the layer's rotation, which keeps the tiles upright.
  double tileTurn = 0;
  for (int step = 1; step <= 3; ++step) {
    for (int id : {1, 2}) {
      const auto p = at(4.0 * step, id);
      tileTurn += g.onTouch(Phase::Moved, id, p.x, p.y, true, z).tileRotation;
    }
    rotations.push_back(z.rotation);
  }
  // After the first step the pair has turned 4 degrees, still inside the lock; by the third it has
  // turned 12.
  EXPECT_EQ(rotations[0], 0);
  EXPECT_GT(std::fabs(rotations[2]), 0);
  EXPECT_NEAR(tileTurn, -z.rotation, 1e-9);
  EXPECT_TRUE(g.rotationUnlocked);
}

// Three fingers are tracked at most. The fourth neither moves the map nor counts, and lifting it
// must not lower the count either.
TEST(Mtouch, AFourthFingerChangesNothingAndLiftingOneOfTwoPansOnWithoutAJump) {
  Gestures g;
  ZoomLayer z{512, 384};
  g.onTouch(Phase::Began, 1, 100, 100, true, z);
  g.onTouch(Phase::Began, 2, 200, 100, true, z);
  g.onTouch(Phase::Began, 3, 150, 200, true, z);
  g.onTouch(Phase::Began, 4, 300, 300, true, z);
  EXPECT_EQ(g.numTouches, 3);
  EXPECT_FALSE(g.onTouch(Phase::Moved, 4, 350, 350, true, z).move);
  g.onTouch(Phase::Ended, 4, 350, 350, true, z);
  EXPECT_EQ(g.numTouches, 3);
  g.onTouch(Phase::Ended, 3, 150, 200, true, z);
  g.onTouch(Phase::Ended, 2, 200, 100, true, z);
  // Finger 1 is measured from its own last position, (100, 100), giving 5 and 3. Measuring from
  // the old two-finger centre at x 150 would make the map jump.
  const auto e = g.onTouch(Phase::Moved, 1, 105, 103, true, z);
  ASSERT_TRUE(e.move);
  EXPECT_NEAR(e.move->x, 5, 1e-9);
  EXPECT_NEAR(e.move->y, 3, 1e-9);
  // Focus is released when the last finger lifts.
  const auto end = g.onTouch(Phase::Ended, 1, 105, 103, true, z);
  EXPECT_TRUE(end.releaseFocus);
  EXPECT_EQ(g.numTouches, 0);
}

// With the fifth argument false no move comes back, yet the finger still enters the count.
TEST(Mtouch, AwayFromTheMapFingersAreOnlyCounted) {
  Gestures g;
  ZoomLayer z{0, 0};
  g.onTouch(Phase::Began, 1, 100, 100, false, z);
  EXPECT_FALSE(g.onTouch(Phase::Moved, 1, 200, 100, false, z).move);
  EXPECT_EQ(g.numTouches, 1);
}

// The pinch takes a zoom factor and a turn in one call and, like onTouch, leaves the position to
// the caller through the reported move.
TEST(Mtouch, AWheelPinchZoomsAndTurnsAboutTheCursorAndStopsAtTheLimits) {
  Gestures g;
  ZoomLayer z{512, 384};
  const auto under = camera::screenToMap(z, {800, 300});
  const auto e = g.pinch(800, 300, 1.2, 15, z);
  ASSERT_TRUE(e.move);
  EXPECT_NEAR(z.zoom, 1.2, 1e-12);
  const auto now = camera::mapToScreen({z.x + e.move->x, z.y + e.move->y, z.zoom, z.rotation}, under);
  EXPECT_NEAR(now.x, 800, 1e-9);
  EXPECT_NEAR(now.y, 300, 1e-9);
  // Ten halvings from 1.2 would leave about 0.001, far below the minimum, so the zoom must rest
  // exactly on kMinZoom.
  for (int i = 0; i < 10; ++i) g.pinch(800, 300, 0.5, 0, z);
  EXPECT_EQ(z.zoom, mtouch::kMinZoom);
}

}  // namespace
