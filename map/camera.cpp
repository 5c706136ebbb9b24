#include "map/camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace camera {

Point project(const Camera& c, double layerZ, double distanceZ) {
  return {c.centerX + (0 - c.x) / (layerZ - c.z) * distanceZ, c.centerY + (0 - c.y) / (layerZ - c.z) * distanceZ};
}

Point mapToScreen(Point m, Point layer, double zoom, double rotation) {
  const double a = rotation * std::numbers::pi / 180, cs = std::cos(a), sn = std::sin(a);
  const double x = m.x * zoom, y = m.y * zoom;
  return {layer.x + x * cs - y * sn, layer.y + x * sn + y * cs};
}

Point screenToMap(Point s, Point layer, double zoom, double rotation) {
  const double a = rotation * std::numbers::pi / 180, cs = std::cos(a), sn = std::sin(a);
  const double x = s.x - layer.x, y = s.y - layer.y;
  return {(x * cs + y * sn) / zoom, (-x * sn + y * cs) / zoom};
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

void pan(Camera& c, const Depths& d, const Limits& l, double deltaX, double deltaY) {
  const double k = (d.mainLayerZ - c.z) / d.distanceZ;
  c.x = std::clamp(c.x - deltaX * k, -std::fabs(l.x), std::fabs(l.x));
  c.y = std::clamp(c.y - deltaY * k, -std::fabs(l.y), std::fabs(l.y));
}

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
