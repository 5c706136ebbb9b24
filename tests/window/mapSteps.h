#pragma once
// Steps on the map in the real window that several flows take: an Insight opened and its tiles
// settled, the configure panel slid down, the middle tile's story opened.
#include "tests/window/windowHarness.h"

namespace windowTesting {

// The map built, its tiles shown and no search, fade or status box under way.
bool tilesSettled(const Json& d);
// Opens the menu's Insight in that slot and waits for its tiles.
Json openInsight(AppWindow& w, int slotIndex = 0);
// The shown tile nearest the window's middle (null when none is well inside the window).
Json middleTile(const Json& d, int width, int height);
// Taps the middle tile until its story popup opens (the first tap glides it to the centre).
Json openStory(AppWindow& w, int width, int height);
// Slides the configure panel down by its tab.
Json openPanel(AppWindow& w);

}  // namespace windowTesting
