#pragma once
// Home points of the story tiles on concentric rings, in result order.
#include <array>
#include <cstdint>
#include <string_view>
#include <functional>
#include <vector>

namespace ringLayout {

// A rectangle in the rings' coordinates.
struct Box {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

struct Settings {
  std::array<int, 4> ringsNumItems{3, 7, 10, 20};
  double ringsStartDistance = 160, ringsDistance = 220, ringsDistanceScoreRatio = 0.1;
  double ringsCenterX = 0, ringsCenterY = 0;
  double ringsRandomDeltaAngle = 50;
  double scalingMinInnerRing = 0.45, scalingMinMiddleRing = 0.35, scalingMinOuterRing = 0.25;
  int slotsPastLastRing = 20;  // each ring after the fourth
  int maxClearanceDraws = 100;  // then the last drawn angle is kept
  // Where the screen's controls lie with the camera at its start: a tile is drawn again until it
  // keeps clear of them, and one on ring 2 or beyond that still meets them moves outward.
  std::vector<Box> keepClear;
  // A tile's drawn scale at a distance from the centre on screen (empty: its ring's scale).
  std::function<double(int ring, double distance)> drawnScale;
  double tileReach = 0;    // a tile's unscaled radius with what sticks out of it (0: half the extent)
  // Where only some parts of a tile must keep clear (its words and icons), those parts, unscaled,
  // about its centre; empty: the whole disc of tileReach.
  std::vector<Box> tileParts;
  double floatReach = 16;  // how far the floating motion takes a tile from its home point
  double pushStep = 0.04;  // the outward move, a share of the distance, until a tile is clear
};

struct Placement {
  int ring = 0;
  double scale = 1, x = 0, y = 0;
};

// Slot count of ring r (from 1).
int slotsOf(const Settings& s, int ring);
double ringScale(const Settings& s, int ring);

// Places count tiles. extent: a tile's larger side, unscaled; zoom: the tile layer's zoom, so that
// the clearance is measured as drawn on screen. rnd gives uniform numbers in [0, 1).
std::vector<Placement> place(const Settings& s, int count, double extent, double zoom,
                             const std::function<double()>& rnd);

// A story's key for the layout: the same text gives the same key on every run.
std::uint64_t keyOf(std::string_view text);
// The same rings, each tile's place drawn from its key and the seed rather than from the order in
// which tiles come: the same results put every story in the same slot, also drawn again after a
// turn or on another visit. Rings still fill in the given (relevance) order.
std::vector<Placement> placeByKey(const Settings& s, const std::vector<std::uint64_t>& keys, double extent,
                                  double zoom, std::uint64_t seed);

}  // namespace ringLayout
