#include "map/mtouch.h"

#include <cmath>
#include <numbers>

namespace mtouch {

namespace {
constexpr double kDeg = std::numbers::pi / 180;
}

double lengthOf(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

double angleOfPoint(Point p) {
  double a = std::atan2(p.y, p.x) / kDeg;
  if (a < 0) a += 360;
  return a;
}

double angleBetweenPoints(Point a, Point b) { return angleOfPoint({b.x - a.x, b.y - a.y}); }

double smallestAngleDiff(double a, double b) {
  double d = a - b;
  if (d > 180) d -= 360;
  else if (d < -180) d += 360;
  return d;
}

Point rotatePoint(Point p, double degrees) {
  const double c = std::cos(degrees * kDeg), s = std::sin(degrees * kDeg);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

Point rotateAboutPoint(Point p, Point centre, double degrees, bool toWhole) {
  const Point r = rotatePoint({p.x - centre.x, p.y - centre.y}, degrees);
  Point out{centre.x + r.x, centre.y + r.y};
  if (toWhole) out = {std::round(out.x), std::round(out.y)};
  return out;
}

Point Gestures::centre() const {
  if (touches.empty()) return {};
  Point c;
  for (const auto& [id, t] : touches) {
    c.x += t.x;
    c.y += t.y;
  }
  return {c.x / double(touches.size()), c.y / double(touches.size())};
}

void Gestures::refreshPolar(Point c) {
  for (auto& [id, t] : touches) {
    t.prevAngle = t.angle;
    t.prevDistance = t.distance;
    t.angle = angleBetweenPoints(c, {t.x, t.y});
    t.distance = lengthOf(c, {t.x, t.y});
  }
}

void Gestures::clear() {
  touches.clear();
  numTouches = 0;
  isFocus = false;
  accumulatedRotation = 0;
  rotationUnlocked = false;
}

Effect Gestures::transform(Point c, double scale, double twist, bool rotate, ZoomLayer& layer) {
  Effect e;
  // Keep the point under the centre where it is while the layer scales about its own origin;
  // the twist moves the layer even while rotation is still locked.
  const Point p = camera::pivot(layer, prevCentre, c, scale, twist);
  if (rotate && twist != 0) {
    layer.rotation += twist;
    e.tileRotation = -twist;
  }
  layer.zoom *= scale;
  if (layer.zoom < kMinZoom) {
    layer.zoom = kMinZoom;
    reachedLimit = true;
  } else if (layer.zoom > kMaxZoom) {
    layer.zoom = kMaxZoom;
    reachedLimit = true;
  }
  if (!reachedLimit) e.move = Point{p.x - layer.x, p.y - layer.y};
  reachedLimit = false;
  prevCentre = c;
  return e;
}

Effect Gestures::onTouch(Phase phase, int id, double x, double y, bool onMap, ZoomLayer& layer) {
  Effect e;
  switch (phase) {
    case Phase::Began: {
      if (int(touches.size()) < kMaxTouches && !touches.count(id)) {
        ++numTouches;
        isFocus = true;
        e.takeFocus = true;
        touches[id] = Touch{x, y, numTouches};
        prevCentre = centre();
        refreshPolar(prevCentre);
      }
      break;
    }
    case Phase::Moved: {
      if (!isFocus) break;
      auto it = touches.find(id);
      if (it == touches.end()) break;
      it->second.x = x;
      it->second.y = y;
      if (!onMap) break;
      double scale = 1, twist = 0;
      const Point c = centre();
      refreshPolar(prevCentre);
      bool rotate = false;
      if (touches.size() > 1) {
        double sumTwist = 0, sumScale = 0;
        for (const auto& [tid, t] : touches) {
          sumTwist += smallestAngleDiff(t.angle, t.prevAngle);
          sumScale += t.prevDistance > 0 ? t.distance / t.prevDistance : 1;
        }
        twist = sumTwist / double(touches.size());
        scale = sumScale / double(touches.size());
        if (!rotationUnlocked) {
          accumulatedRotation += twist;
          if (accumulatedRotation > kRotationThreshold || accumulatedRotation < -kRotationThreshold)
            rotationUnlocked = true;
        } else {
          rotate = true;
        }
      }
      e = transform(c, scale, twist, rotate, layer);
      break;
    }
    case Phase::Ended:
    case Phase::Cancelled: {
      if (!isFocus || !touches.count(id)) break;
      touches.erase(id);
      --numTouches;
      if (touches.empty()) {
        e.releaseFocus = true;
        clear();
      }
      prevCentre = centre();
      refreshPolar(prevCentre);
      break;
    }
  }
  return e;
}

Effect Gestures::pinch(double cx, double cy, double scale, double rotation, ZoomLayer& layer) {
  // No fingers: the cursor is the centre and stays put; a twist from a touchpad needs no lock.
  const Point saved = prevCentre;
  prevCentre = {cx, cy};
  // Clamp the factor first, so the point under the cursor stays put at the limits too.
  const double old = layer.zoom, wanted = old * (scale > 0 ? scale : 1);
  const double target = wanted < kMinZoom ? kMinZoom : wanted > kMaxZoom ? kMaxZoom : wanted;
  Effect e = transform({cx, cy}, old > 0 ? target / old : 1, rotation, true, layer);
  prevCentre = touches.empty() ? Point{cx, cy} : saved;
  return e;
}

}  // namespace mtouch
