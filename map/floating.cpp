#include "map/floating.h"

#include <cmath>
#include <numbers>

namespace floating {

Offset offsetAt(double a) {
  const double r = a * std::numbers::pi / 180;
  Offset o{-8 * std::sin(r), 8 * std::cos(r) + 8};
  if (a >= 180 && a <= 540) o.dy = -o.dy;
  return o;
}

double speedFor(double k, double itemsSpeedMotion) {
  if (k <= 0) return 0;
  double s = 1.2 / (1.6 * k);
  if (s < 1) s = 0;
  if (s > 3) s = 3 - (s - 3);
  if (s < 0) s = 0;
  return s * s * s * itemsSpeedMotion;
}

Offset step(double& angle, double k, double itemsSpeedMotion) {
  const Offset o = offsetAt(angle);
  if (angle >= 720) angle = 0;
  angle += speedFor(k, itemsSpeedMotion);
  return o;
}

}  // namespace floating
