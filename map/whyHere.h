#pragma once
// Why a story sits where it does on the map, in one line, and what the map says of the stories
// its Insight's muted words left out.
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/json.h"

namespace whyHere {

// "matched: biosimilars, adalimumab · ring 2 of 4 by relevance"; without matched keywords (a
// server that does not name them) only the ring. rings: how many the map's tiles fill.
std::string line(const std::vector<std::string>& matched, int ring, int rings);
// "3 stories left out by muted words"; "" when the server did not say or left none out.
std::string leftOutText(std::optional<int> leftOut);

// ---- on the map ----

// How long a finger rests on a tile, and how far it may stray, before the tile says why it is here.
inline constexpr double kLongPressMs = 600, kLongPressSlop = 10;
// How long the line stays unless a finger touches the map again.
inline constexpr double kLineShownMs = 4000;

// Every touch the map's gestures see: a finger that rests on a tile for kLongPressMs shows its
// line above it; the tap its lifting makes then does nothing else.
void onTouch(const platform::TouchEvent& ev);
// The note of the stories left out, at the foot of the screen; none removes it.
void showLeftOut(std::optional<int> leftOut);
// The map left or rebuilt: the line, the note and a waiting press go.
void end();
// For the dump: {"line": {text, x, y} or null, "leftOut": {text, x, y} or null}.
platform::Json debugState();

}  // namespace whyHere
