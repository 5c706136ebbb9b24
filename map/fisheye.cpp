#include "map/fisheye.h"

namespace fisheye {

Result scaleAt(const Settings& s, int ring, double d) {
  const double S = s.scalingDistanceFromCenter;
  const double minimum = ring == 1 ? s.scalingMinInnerRing : ring == 2 ? s.scalingMinMiddleRing : s.scalingMinOuterRing;
  if (d > S) return {minimum, Lod::Small};
  const double f = 1 - d / S;
  // Every ring reaches the same scale at the very centre and its own minimum at d = S.
  const double scale = minimum + (s.scalingRange - (minimum - s.scalingMinOuterRing)) * f;
  const Lod lod = scale >= s.scalingThresholdLargeLOD    ? Lod::Large
                  : scale >= s.scalingThresholdMediumLOD ? Lod::Medium
                                                         : Lod::Small;
  return {scale, lod};
}

}  // namespace fisheye
