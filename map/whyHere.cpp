#include "map/whyHere.h"

#include <algorithm>

namespace whyHere {

std::string line(const std::vector<std::string>& matched, int ring, int rings) {
  std::string out;
  if (!matched.empty()) {
    out = "matched: ";
    for (std::size_t i = 0; i < matched.size(); ++i) out += (i ? ", " : "") + matched[i];
    out += " \xc2\xb7 ";
  }
  ring = std::max(ring, 1);
  return out + "ring " + std::to_string(ring) + " of " + std::to_string(std::max(rings, ring)) + " by relevance";
}

std::string leftOutText(std::optional<int> leftOut) {
  if (!leftOut || *leftOut <= 0) return "";
  return std::to_string(*leftOut) + (*leftOut == 1 ? " story" : " stories") + " left out by muted words";
}

}  // namespace whyHere
