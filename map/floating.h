#pragma once
// The gentle figure-of-eight drift of a shown tile around its home point.
namespace floating {

struct Offset {
  double dx = 0, dy = 0;
};
// Offset from the home point at phase a (degrees, 0 up to 720).
Offset offsetAt(double a);
// Degrees the phase grows per frame for a tile drawn at scale k.
double speedFor(double k, double itemsSpeedMotion);
// Advances the phase one frame; returns this frame's offset (computed before the phase moves).
Offset step(double& floatingAngle, double k, double itemsSpeedMotion);

}  // namespace floating
