/*
 * Does the map's geometry on plain values: placing layers by depth, converting between screen and
 * map points, and moving the camera within limits. A glide gives one step per call, in screen
 * distance as pan expects its deltas.
 */
#include "map/camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace camera {

// Nearer layers shift more. With camera x 10, z 0, layer 250 and distance 200, the shift is -10 /
// 250 * 200 = -8, so x is 504. layerZ must differ from the camera's z.
Point project(const Camera& c, double layerZ, double distanceZ) {
  return {c.centerX + (0 - c.x) / (layerZ - c.z) * distanceZ, c.centerY + (0 - c.y) / (layerZ - c.z) * distanceZ};
}

namespace {
constexpr double kDeg = std::numbers::pi / 180;
}

Point mapToScreen(const LayerView& v, Point m) {
  const double a = v.rotation * kDeg, cs = std::cos(a), sn = std::sin(a);
  const double x = m.x * v.zoom, y = m.y * v.zoom;
  return {v.x + x * cs - y * sn, v.y + x * sn + y * cs};
}

// Undoes mapToScreen in reverse order: origin, rotation, then zoom, which must not be 0.
Point screenToMap(const LayerView& v, Point s) {
  const double a = v.rotation * kDeg, cs = std::cos(a), sn = std::sin(a);
  const double x = s.x - v.x, y = s.y - v.y;
  return {(x * cs + y * sn) / v.zoom, (-x * sn + y * cs) / v.zoom};
}

Point pivot(const LayerView& v, Point from, Point to, double scale, double twist) {
  // Follow the move, scale about to, then turn about to.
  Point p{v.x + (to.x - from.x), v.y + (to.y - from.y)};
  // With the origin at 0, to.x 100 and scale 2, the origin goes to -100, and map x 100 still lands
  // on 100.
  p = {to.x + (p.x - to.x) * scale, to.y + (p.y - to.y) * scale};
  const double dx = p.x - to.x, dy = p.y - to.y, cs = std::cos(twist * kDeg), sn = std::sin(twist * kDeg);
  return {to.x + (dx * cs - dy * sn), to.y + (dx * sn + dy * cs)};
}

Point easeTowards(Point from, Point target) {
  return {from.x + (target.x - from.x) * kMainLayerEase, from.y + (target.y - from.y) * kMainLayerEase};
}

Limits panLimits(const Camera& c, const Depths& d, const PanView& v) {
  const double far = d.backgroundLayerZ - c.z;
  Limits l{far * (v.backgroundWidth / 2 - c.centerX + v.minVisX) / d.distanceZ / 5 * v.zoomX,
           far * (v.backgroundHeight / 2 - c.centerY + v.minVisY) / d.distanceZ / 4.5 * v.zoomY};
  if (v.portrait) {
    std::swap(l.x, l.y);
    l.x *= 2.2;
    l.y *= 2.2;
  }
  return l;
}

// k is the inverse of project's factor: at 250 / 200 a delta of 8 moves the camera by -10, which
// shifts the layer by 8. The absolute values keep clamp's bounds in order when a limit is
// negative.
void pan(Camera& c, const Depths& d, const Limits& l, double deltaX, double deltaY) {
  const double k = (d.mainLayerZ - c.z) / d.distanceZ;
  c.x = std::clamp(c.x - deltaX * k, -std::fabs(l.x), std::fabs(l.x));
  c.y = std::clamp(c.y - deltaY * k, -std::fabs(l.y), std::fabs(l.y));
}

// The step opposes the distance left: 70 gives -10 and leaves 60. A remainder under 3 drops to 0,
// which ends the endless sevenths, and moving clears once both axes are done.
Point glideStep(Glide& g, bool instaSnap) {
  Point step = instaSnap ? Point{-g.toX, -g.toY} : Point{-g.toX / 7, -g.toY / 7};
  auto advance = [](double& left, double s) {
    left += s;
    if ((left > 0 && left < 3) || (left < 0 && left > -3)) left = 0;
  };
  advance(g.toX, step.x);
  advance(g.toY, step.y);
  if (std::fabs(g.toX) <= 1 && std::fabs(g.toY) <= 1) g.moving = false;
  return step;
}

}  // namespace camera
