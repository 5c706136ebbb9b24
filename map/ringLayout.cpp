#include "map/ringLayout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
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

namespace {
// How far a circle reaches into a box: 0 when it keeps clear.
double reachInto(const Box& b, double x, double y, double r) {
  const double dx = std::max({b.xMin - x, 0.0, x - b.xMax}), dy = std::max({b.yMin - y, 0.0, y - b.yMax});
  return std::max(0.0, r - std::hypot(dx, dy));
}
// How far two boxes overlap: 0 when they keep clear.
double overlap(const Box& a, const Box& b) {
  const double w = std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin), h = std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin);
  return std::max(0.0, std::min(w, h));
}
}  // namespace

namespace {
// Where the layout's random numbers come from: one stream for all, or one per tile and ring.
struct Draws {
  std::function<double()> tile;            // the current tile's jitter, slot and clearance draws
  std::function<double(int ring)> ring;    // a ring's base angle
  std::function<void(std::size_t)> start;  // the tile of this index is placed next
  // Every tile draws its slot, and its radius follows the slot: a tile's place then hangs on its
  // own draws and the ring's base angle, not on which tiles came before it.
  bool bySlot = false;
};

std::vector<Placement> placeInOrder(const Settings& s, const std::vector<std::size_t>& order, double extent,
                                    double zoom, const Draws& from) {
  const int count = int(order.size());
  const auto& rnd = from.tile;
  std::vector<Placement> out;
  out.reserve(std::size_t(std::max(count, 0)));
  int r = 1;
  double R = s.ringsStartDistance, k = -0.5, baseAngle = 0;
  std::vector<bool> taken;
  bool begun = false;  // the current ring has its base angle
  std::vector<std::size_t> onRing;  // indices into out of this ring's tiles
  // How deep a tile reaches under the controls, as drawn on screen with its floating motion: 0 when clear.
  auto underControls = [&](const Placement& q) {
    double depth = 0;
    if (s.keepClear.empty()) return depth;
    const double d = std::hypot(q.x - s.ringsCenterX, q.y - s.ringsCenterY);
    const double scale = s.drawnScale ? s.drawnScale(q.ring, d * zoom) : q.scale;
    if (!s.tileParts.empty()) {
      for (const auto& p : s.tileParts) {
        const Box part{q.x + p.xMin * scale - s.floatReach, q.y + p.yMin * scale - s.floatReach,
                       q.x + p.xMax * scale + s.floatReach, q.y + p.yMax * scale + s.floatReach};
        for (const auto& b : s.keepClear) depth += overlap(part, b);
      }
      return depth;
    }
    const double r = (s.tileReach > 0 ? s.tileReach : extent / 2) * scale + s.floatReach;  // in the rings' units
    for (const auto& b : s.keepClear) depth += reachInto(b, q.x, q.y, r);
    return depth;
  };
  auto clearOfControls = [&](const Placement& q) { return underControls(q) <= 0; };
  auto atSpread = [&](double deg, double spread, double& x, double& y) {
    const double a = deg * std::numbers::pi / 180, D = R * (1 + s.ringsDistanceScoreRatio * spread);
    x = s.ringsCenterX + std::cos(a) * D;
    y = s.ringsCenterY + std::sin(a) * D;
  };
  auto at = [&](double deg, double& x, double& y) { atSpread(deg, k, x, y); };
  // How far the ring's other slots, at their best jitter, would reach under the controls with
  // this base angle: one that leaves the first tile clear can leave no room for the others. Only
  // the inner ring asks, as it keeps its radius; outer tiles still under the controls move out.
  auto othersUnder = [&](const Placement& first, double base, int n) {
    constexpr int kSamples = 11;
    Placement q = first;
    double sum = 0;
    for (int slot = 1; slot < n; ++slot) {
      double least = -1;
      for (int j = 0; j < kSamples && least != 0; ++j) {
        const double jitter = s.ringsRandomDeltaAngle * (double(j) / (kSamples - 1) - 0.5);
        // Any later place in the ring's order may fall to this slot, so at each of their radii.
        double d = 0;
        for (int order = 1; order < n; ++order) {
          atSpread(base + 360.0 / n * slot + jitter, -0.5 + 2.0 * order / n, q.x, q.y);
          d = std::max(d, underControls(q));
        }
        if (least < 0 || d < least) least = d;
      }
      sum += least;
    }
    return sum;
  };
  for (int i = 0; i < count; ++i) {
    Placement p;
    if (from.start) from.start(order[std::size_t(i)]);
    for (;;) {
      const int n = slotsOf(s, r);
      if (taken.empty()) taken.assign(std::size_t(n), false);
      int used = 0;
      for (bool t : taken) used += t;
      if (!begun) {
        // Where no angle is clear for the whole ring, the one reaching least under the controls.
        p.ring = r;
        p.scale = ringScale(s, r);
        k = -0.5;
        double best = -1, bestAngle = 0;
        for (int draws = 0; draws == 0 || (best > 0 && draws < s.maxClearanceDraws); ++draws) {
          const double angle = from.ring(r) * 360;
          at(angle, p.x, p.y);
          double depth = underControls(p);
          if (r == 1 && !s.keepClear.empty()) depth += othersUnder(p, angle, n);
          if (best < 0 || depth < best) best = depth, bestAngle = angle;
        }
        baseAngle = bestAngle;
        begun = true;
        if (!from.bySlot) {
          // The ring's first tile takes slot 0, at the base angle itself.
          taken[0] = true;
          at(baseAngle, p.x, p.y);
          k += 2.0 / n;
          break;
        }
      }
      if (used < n) {
        int slot;
        do slot = std::min(int(rnd() * n), n - 1);
        while (taken[std::size_t(slot)]);
        taken[std::size_t(slot)] = true;
        p.ring = r;
        p.scale = ringScale(s, r);
        // By slot, a tile's radius is its slot's whoever else shares the ring.
        if (from.bySlot) k = -0.5 + 2.0 * slot / n;
        const double delta = 360.0 / n;
        auto angle = [&] { return baseAngle + delta * slot + rnd() * s.ringsRandomDeltaAngle - s.ringsRandomDeltaAngle / 2; };
        auto clear = [&] {
          if (r < 2) return true;
          for (std::size_t j : onRing) {
            const double need = extent * out[j].scale * zoom;
            if (std::hypot(p.x - out[j].x, p.y - out[j].y) < need) return false;
          }
          return true;
        };
        // Without a clear angle: the last draw, or with controls to avoid, the draw clear of the
        // ring's tiles (if any was) that reaches least under them.
        double bestX = 0, bestY = 0, best = -1;
        bool bestClear = false;
        for (int draws = 0; draws < s.maxClearanceDraws; ++draws) {
          at(angle(), p.x, p.y);
          const bool c = clear();
          const double depth = underControls(p);
          if (c && depth <= 0) break;
          if (best < 0 || (c && !bestClear) || (c == bestClear && depth < best))
            bestX = p.x, bestY = p.y, best = depth, bestClear = c;
          if (draws == s.maxClearanceDraws - 1 && !s.keepClear.empty()) p.x = bestX, p.y = bestY;
        }
        k += 2.0 / n;
        break;
      }
      taken.clear();
      onRing.clear();
      begun = false;
      ++r;
      R += s.ringsDistance;
      k = -0.5;
    }
    // The inner ring keeps its radius: moved out, the most relevant stories would leave the screen.
    for (int steps = 0; r >= 2 && !clearOfControls(p) && steps < 200; ++steps) {
      p.x = s.ringsCenterX + (p.x - s.ringsCenterX) * (1 + s.pushStep);
      p.y = s.ringsCenterY + (p.y - s.ringsCenterY) * (1 + s.pushStep);
    }
    onRing.push_back(out.size());
    out.push_back(p);
  }
  // Back in the tiles' own order.
  std::vector<Placement> byTile(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) byTile[order[i]] = out[i];
  return byTile;
}

// splitmix64: a small generator whose streams from nearby seeds share nothing.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}
struct Stream {
  std::uint64_t state = 0;
  double next() {
    state = mix(state);
    return double(state >> 11) * 0x1.0p-53;
  }
};
}  // namespace

std::vector<Placement> place(const Settings& s, int count, double extent, double zoom,
                             const std::function<double()>& rnd) {
  std::vector<std::size_t> order(std::size_t(std::max(count, 0)));
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  return placeInOrder(s, order, extent, zoom, {rnd, [&](int) { return rnd(); }, nullptr, false});
}

std::uint64_t keyOf(std::string_view text) {
  std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a: the same number on every machine and run
  for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

std::vector<Placement> placeByKey(const Settings& s, const std::vector<std::uint64_t>& keys, double extent,
                                  double zoom, std::uint64_t seed) {
  // Rings fill by rank; within a ring the tiles go in the order of their keys, each drawing from
  // its own stream, so a ring's places follow from the keys it holds and not from their order.
  std::vector<std::size_t> order;
  order.reserve(keys.size());
  for (int r = 1; order.size() < keys.size(); ++r) {
    const std::size_t first = order.size(), last = std::min(keys.size(), first + std::size_t(slotsOf(s, r)));
    for (std::size_t i = first; i < last; ++i) order.push_back(i);
    std::stable_sort(order.begin() + std::ptrdiff_t(first), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  }
  auto tile = std::make_shared<Stream>();
  std::map<int, Stream> rings;
  Draws d;
  d.tile = [tile] { return tile->next(); };
  d.ring = [&rings, seed](int r) {
    auto it = rings.find(r);
    if (it == rings.end()) it = rings.emplace(r, Stream{mix(seed ^ mix(std::uint64_t(r)))}).first;
    return it->second.next();
  };
  d.start = [tile, &keys, seed](std::size_t i) { tile->state = mix(keys[i] ^ mix(seed)); };
  d.bySlot = true;
  return placeInOrder(s, order, extent, zoom, d);
}

}  // namespace ringLayout
