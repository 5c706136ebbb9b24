#include "controls/sliderNotches.h"

#include <algorithm>
#include <cmath>

namespace sliderNotches {

double sizeStep(int numNotches) { return numNotches >= 2 ? 100.0 / (numNotches - 1) : 0.0; }

double snap(double value, double step) {
  if (step <= 0) return value;
  const double r = std::fmod(value, step);
  const double below = value - r;
  return r < step / 2 ? below : below + step;
}

double initialValue(std::optional<int> step, int numNotches) {
  if (!step) return numNotches <= 1 ? 50.0 : 0.0;
  if (numNotches <= 1) return *step;
  const double s = sizeStep(numNotches);
  return std::clamp(snap(std::floor(*step * s), s), 0.0, 100.0);
}

double valueAt(double hx, double lower, double size, double step) {
  if (size <= 0) return 0;
  hx = std::clamp(hx, lower, lower + size);
  double v = std::floor((hx - lower) * 100.0 / size);
  if (step > 0) v = snap(v, step);
  return std::clamp(v, 0.0, 100.0);
}

double handleX(double value, double lower, double size) { return lower + size * value / 100.0; }

double reported(double value, double step) { return step > 0 ? std::floor(value / step) : value; }

}  // namespace sliderNotches
