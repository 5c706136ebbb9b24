#pragma once
// Each shown tile's scale from its distance to the screen centre, and the level of detail it picks.
#include "stories/levelOfDetail.h"

namespace fisheye {

struct Settings {
  double scalingDistanceFromCenter = 256;
  double scalingMinInnerRing = 0.45, scalingMinMiddleRing = 0.35, scalingMinOuterRing = 0.25;
  double scalingRange = 0.4;
  double scalingThresholdMediumLOD = 0.35, scalingThresholdLargeLOD = 0.45;
};

using Lod = levelOfDetail::Lod;

struct Result {
  double scale = 0;
  Lod lod = Lod::Small;
};
// d: distance on screen from the tile's centre to the content area's centre.
Result scaleAt(const Settings& s, int ring, double d);

}  // namespace fisheye
