#pragma once
// Whether the map's tiles keep clear of the controls drawn over them, read from the map's dump
// (its "tiles" with their "disc", "icons" and "words", and its "controls"): the same rule for the
// simulator and the real window.
#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/json.h"

namespace testing_support {

inline platform::Bounds boundsOf(const platform::Json& j) {
  return {j["xMin"].get<double>(), j["yMin"].get<double>(), j["xMax"].get<double>(), j["yMax"].get<double>()};
}

inline bool circleMeets(const platform::Bounds& round, const platform::Bounds& box) {
  const double cx = (round.xMin + round.xMax) / 2, cy = (round.yMin + round.yMax) / 2, r = round.width() / 2;
  const double dx = std::max({box.xMin - cx, 0.0, cx - box.xMax}), dy = std::max({box.yMin - cy, 0.0, cy - box.yMax});
  return dx * dx + dy * dy < r * r;
}

inline bool boxesMeet(const platform::Bounds& a, const platform::Bounds& b) {
  return a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax;
}

struct Clearance {
  int onScreen = 0;                 // tiles shown
  std::vector<std::string> faults;  // each part found under a control
};

// Icons (round) and words (boxes) of every shown tile must keep clear of every control; with
// wholeTile, the discs too.
inline Clearance clearanceOf(const platform::Json& map, bool wholeTile) {
  Clearance c;
  std::vector<platform::Bounds> controls;
  for (const auto& b : map["controls"]) controls.push_back(boundsOf(b));
  auto fault = [&](const platform::Json& t, const char* part, const platform::Bounds& cb) {
    std::ostringstream s;
    s << t["title"].get<std::string>() << "'s " << part << " under a control at " << cb.xMin << "," << cb.yMin << " "
      << cb.xMax << "," << cb.yMax;
    c.faults.push_back(s.str());
  };
  for (const auto& t : map["tiles"]) {
    if (!t["show"].get<bool>() || !t["isVisible"].get<bool>()) continue;
    ++c.onScreen;
    for (const auto& cb : controls) {
      if (wholeTile && !t["disc"].is_null() && circleMeets(boundsOf(t["disc"]), cb)) fault(t, "disc", cb);
      for (const auto& i : t["icons"])
        if (circleMeets(boundsOf(i), cb)) fault(t, "icon", cb);
      for (const auto& w : t["words"])
        if (boxesMeet(boundsOf(w), cb)) fault(t, "words", cb);
    }
  }
  return c;
}

// Where the map opens, and where it is turned to before the tiles come to rest (0: no turn).
struct RestCase {
  const char* name;
  int w, h, turnW, turnH;
  bool wholeTile;  // the whole disc keeps clear, not only the words and icons
  int minOnScreen;
};

inline void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }

// Landscape keeps whole discs clear; in portrait only the words and icons can.
inline const std::vector<RestCase>& restCases() {
  static const std::vector<RestCase> cases{{"landscape", 1024, 768, 0, 0, true, 6},
                                           {"portrait", 768, 1024, 0, 0, false, 3},
                                           {"turnedToPortrait", 1024, 768, 768, 1024, false, 3}};
  return cases;
}

}  // namespace testing_support
