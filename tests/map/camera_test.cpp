// The camera: projection of both layers, pan limits, map-screen round trips and the glide to a tile.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <utility>

#include "map/camera.h"

namespace {

using camera::Camera;
using camera::Point;

const camera::Depths kDepths;

TEST(Camera, AtTheStartBothLayersSitAtTheScreenCentre) {
  const Camera c;
  // The second argument is the layer's depth. A camera offset reaches the screen scaled by 200 /
  // depth, so with no offset both layers land on the centre whatever their depth.
  const auto bg = camera::project(c, 2000, 200), main = camera::project(c, 250, 200);
  EXPECT_EQ(bg.x, 512);
  EXPECT_EQ(bg.y, 384);
  EXPECT_EQ(main.x, 512);
  EXPECT_EQ(main.y, 384);
}

TEST(Camera, ADragOfAHundredMovesTheTileTargetAHundredAndTheBackdropAnEighth) {
  Camera c;
  // The camera moves against the drag, and by more than the finger: 100 * 250 / 200 = 125 to the
  // left. The near layer then shifts 125 * 200 / 250 = 100 and the backdrop 125 * 200 / 2000 =
  // 12.5.
  camera::pan(c, kDepths, {1024, 853.3}, 100, 0);
  EXPECT_DOUBLE_EQ(c.x, -125);
  EXPECT_DOUBLE_EQ(camera::project(c, 250, 200).x - 512, 100);
  EXPECT_DOUBLE_EQ(camera::project(c, 2000, 200).x - 512, 12.5);
}

struct LimitCase {
  const char* label;
  camera::PanView view;
  double x, y;
};

class PanLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(PanLimits, FollowTheBackdropAndTheZoom) {
  const auto& c = GetParam();
  Camera cam;
  // The centre has to match the orientation of the view: half of 1024 x 768, or of 768 x 1024 in
  // portrait.
  cam.centerX = c.view.portrait ? 384 : 512;
  cam.centerY = c.view.portrait ? 512 : 384;
  const auto l = camera::panLimits(cam, kDepths, c.view);
  EXPECT_NEAR(l.x, c.x, 0.05);
  EXPECT_NEAR(l.y, c.y, 0.05);
}

// Zoom scales both limits, as in 1024 * 1.33 = 1361.9. The -32 of the letterboxed case takes 64
// off x and leaves y alone. Expected values are rounded to a tenth, hence the 0.05 tolerance.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanLimits,
    testing::Values(LimitCase{"landscape", {2048, 1536, 0, 0, 1, 1, false}, 1024, 853.3},
                    LimitCase{"portrait", {1536, 2048, 0, 0, 1, 1, true}, 2503.1, 1689.6},
                    LimitCase{"landscapeZoomedIn", {2048, 1536, 0, 0, 1.33, 1.33, false}, 1361.9, 1134.9},
                    LimitCase{"landscapeLetterboxed", {2048, 1536, -32, 0, 1, 1, false}, 960, 853.3}),
    [](const auto& i) { return std::string(i.param.label); });

TEST(Camera, ALongDragStopsAtTheLimitWithTheTileLayerEightTenthsOfItAway) {
  Camera c;
  const auto l = camera::panLimits(c, kDepths, {});
  // Each drag asks for 62.5 camera units, 6250 in all, so the clamp at 1024 is reached long before
  // the loop ends. On screen that is 1024 * 0.8 = 819.2.
  for (int i = 0; i < 100; ++i) camera::pan(c, kDepths, l, 50, 0);
  EXPECT_DOUBLE_EQ(c.x, -1024);
  EXPECT_NEAR(camera::project(c, 250, 200).x - 512, 819.2, 1e-9);
}

// One layer view per zoom x rotation x pivot: the layer's origin sits at the pivot's layer point,
// the fingers' centre at its screen point.
struct ViewCase {
  double zoom, rotation;
  Point layer, fingers;
};

class LayerViews : public testing::TestWithParam<std::tuple<double, double, std::pair<Point, Point>>> {
 protected:
  ViewCase view() const {
    const auto& [zoom, rotation, pivot] = GetParam();
    return {zoom, rotation, pivot.first, pivot.second};
  }
};

TEST_P(LayerViews, MapToScreenAndBackIsTheIdentityAndTheLayerOriginStaysPut) {
  const auto c = view();
  const camera::LayerView v{c.layer.x, c.layer.y, c.zoom, c.rotation};
  const auto origin = camera::mapToScreen(v, {0, 0});
  EXPECT_DOUBLE_EQ(origin.x, c.layer.x);
  EXPECT_DOUBLE_EQ(origin.y, c.layer.y);
  // Both directions are checked, since a wrong order of rotation and scaling could otherwise hide
  // in one of them.
  for (const Point p : {Point{0, 0}, Point{152, -3}, Point{-600.25, 420}}) {
    const auto back = camera::screenToMap(v, camera::mapToScreen(v, p));
    EXPECT_NEAR(back.x, p.x, 1e-9);
    EXPECT_NEAR(back.y, p.y, 1e-9);
    const auto screen = camera::mapToScreen(v, camera::screenToMap(v, p));
    EXPECT_NEAR(screen.x, p.x, 1e-9);
    EXPECT_NEAR(screen.y, p.y, 1e-9);
  }
}

TEST_P(LayerViews, APinchKeepsTheMapPointUnderTheFingersUnderThem) {
  const auto c = view();
  const camera::LayerView v{c.layer.x, c.layer.y, c.zoom, c.rotation};
  const Point moved{c.fingers.x + 15, c.fingers.y - 9};
  // Taken before the gesture: this map point has to be found again at `to` once the layer has its
  // new origin, zoom and rotation.
  const auto under = camera::screenToMap(v, c.fingers);
  for (const double scale : {0.8, 1.0, 1.25})
    for (const double twist : {0.0, 12.0, -170.0})
      for (const Point to : {c.fingers, moved}) {
        // `pivot` returns only the new origin. The caller has to apply the same scale and twist to
        // the view itself, or the point slips from under the fingers.
        const auto origin = camera::pivot(v, c.fingers, to, scale, twist);
        const camera::LayerView next{origin.x, origin.y, v.zoom * scale, v.rotation + twist};
        const auto now = camera::mapToScreen(next, under);
        EXPECT_NEAR(now.x, to.x, 1e-9) << "scale " << scale << " twist " << twist;
        EXPECT_NEAR(now.y, to.y, 1e-9) << "scale " << scale << " twist " << twist;
      }
}

// Three zooms, three rotations and three pivots make 27 views, each run through both tests above.
INSTANTIATE_TEST_SUITE_P(ZoomRotationPivot, LayerViews,
                         testing::Combine(testing::Values(0.57, 1.0, 1.33), testing::Values(0.0, 37.0, -170.0),
                                          testing::Values(std::pair{Point{512, 384}, Point{512, 384}},
                                                          std::pair{Point{512, 384}, Point{800, 120}},
                                                          std::pair{Point{-40, 900.5}, Point{0, 0}})));

TEST(Camera, TheMainLayerEasesThirtyPercentPerProjection) {
  Point p{0, 0};
  p = camera::easeTowards(p, {100, -50});
  EXPECT_DOUBLE_EQ(p.x, 30);
  EXPECT_DOUBLE_EQ(p.y, -15);
}

TEST(Camera, AGlideToATile350RightTakes31FramesAndDropsTheLastFewUnits) {
  camera::Glide g{350, 0, true};
  double moved = 0;
  int frames = 0;
  // The cap of 100 ends the loop if a glide does not stop by itself.
  while (g.moving && frames < 100) {
    moved += camera::glideStep(g, false).x;
    ++frames;
  }
  EXPECT_EQ(frames, 31);
  // Steps carry the opposite sign to the target, hence the minus. About 3 of the 350 units are
  // left unmoved, yet the remaining distance is set to 0 so that the glide ends.
  EXPECT_NEAR(-moved, 347, 1.0);
  EXPECT_EQ(g.toX, 0);
}

TEST(Camera, InstaSnapMovesTheWholeWayInOneStep) {
  camera::Glide g{-120, 45, true};
  const auto s = camera::glideStep(g, true);
  EXPECT_EQ(s.x, 120);
  EXPECT_EQ(s.y, -45);
  EXPECT_FALSE(g.moving);
}

}  // namespace
