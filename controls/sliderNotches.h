#pragma once
// The notched slider's arithmetic on its 0..100 scale, apart from the scene.
#include <optional>

namespace sliderNotches {

// Distance between notches on the 0..100 scale; 0 with fewer than two notches.
double sizeStep(int numNotches);
// The nearest notch, computed in doubles: a remainder below half a step goes down.
double snap(double value, double sizeStep);
// Where the handle starts for an initial step (none: the first notch, or the middle without notches).
double initialValue(std::optional<int> step, int numNotches);
// The value for a handle x in lower..lower+size: cut to a whole number, then snapped.
double valueAt(double handleX, double lower, double size, double sizeStep);
// The handle's x for a value.
double handleX(double value, double lower, double size);
// What the callback reports: the notch index, or the value itself without notches.
double reported(double value, double sizeStep);

}  // namespace sliderNotches
