#include "map/ringLayout.h"

#include <cmath>
#include <numbers>

namespace ringLayout {

int slotsOf(const Settings& s, int ring) {
  return ring >= 1 && ring <= int(s.ringsNumItems.size()) ? s.ringsNumItems[ring - 1] : s.slotsPastLastRing;
}

double ringScale(const Settings& s, int ring) {
  if (ring == 1) return s.scalingMinInnerRing;
  if (ring == 2) return s.scalingMinMiddleRing;
  return s.scalingMinOuterRing;
}

std::vector<Placement> place(const Settings& s, int count, double extent, double zoom,
                             const std::function<double()>& rnd) {
  std::vector<Placement> out;
  out.reserve(std::size_t(std::max(count, 0)));
  int r = 1;
  double R = s.ringsStartDistance, k = -0.5, baseAngle = 0;
  std::vector<bool> taken;
  std::vector<std::size_t> onRing;  // indices into out of this ring's tiles
  auto at = [&](double deg, double& x, double& y) {
    const double a = deg * std::numbers::pi / 180, D = R * (1 + s.ringsDistanceScoreRatio * k);
    x = s.ringsCenterX + std::cos(a) * D;
    y = s.ringsCenterY + std::sin(a) * D;
  };
  for (int i = 0; i < count; ++i) {
    Placement p;
    for (;;) {
      const int n = slotsOf(s, r);
      if (taken.empty()) taken.assign(std::size_t(n), false);
      int used = 0;
      for (bool t : taken) used += t;
      if (used == 0) {
        baseAngle = rnd() * 360;
        taken[0] = true;
        p.ring = r;
        p.scale = ringScale(s, r);
        at(baseAngle, p.x, p.y);
        k += 2.0 / n;
        break;
      }
      if (used < n) {
        int slot;
        do slot = std::min(int(rnd() * n), n - 1);
        while (taken[std::size_t(slot)]);
        taken[std::size_t(slot)] = true;
        p.ring = r;
        p.scale = ringScale(s, r);
        const double delta = 360.0 / n;
        auto angle = [&] { return baseAngle + delta * slot + rnd() * s.ringsRandomDeltaAngle - s.ringsRandomDeltaAngle / 2; };
        at(angle(), p.x, p.y);
        if (r >= 2) {
          auto clear = [&] {
            for (std::size_t j : onRing) {
              const double need = extent * out[j].scale * zoom;
              if (std::hypot(p.x - out[j].x, p.y - out[j].y) < need) return false;
            }
            return true;
          };
          for (int draws = 1; !clear() && draws < s.maxClearanceDraws; ++draws) at(angle(), p.x, p.y);
        }
        k += 2.0 / n;
        break;
      }
      taken.clear();
      onRing.clear();
      ++r;
      R += s.ringsDistance;
      k = -0.5;
    }
    onRing.push_back(out.size());
    out.push_back(p);
  }
  return out;
}

}  // namespace ringLayout
