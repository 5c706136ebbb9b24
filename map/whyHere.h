#pragma once
// Why a story sits where it does on the map, in one line, and what the map says of the stories
// its Insight's muted words left out.
#include <optional>
#include <string>
#include <vector>

namespace whyHere {

// "matched: biosimilars, adalimumab · ring 2 of 4 by relevance"; without matched keywords (a
// server that does not name them) only the ring. rings: how many the map's tiles fill.
std::string line(const std::vector<std::string>& matched, int ring, int rings);
// "3 stories left out by muted words"; "" when the server did not say or left none out.
std::string leftOutText(std::optional<int> leftOut);

}  // namespace whyHere
