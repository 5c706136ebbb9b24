#pragma once
// The frame clock (60 frames a second) with one-shot timers and tweens that run on it,
// never on wall time.
#include <functional>
#include <optional>

#include "platform/display.h"

namespace platform {

inline constexpr double kFrameMs = 1000.0 / 60.0;

struct FrameEvent {
  double time = 0;  // milliseconds since the engine started
  long frame = 0;
};

namespace frames {
using Listener = std::function<void(const FrameEvent&)>;
int add(Listener l);
void remove(int id);
double now();  // milliseconds of the frame clock
long count();
}  // namespace frames

namespace timer {
using Id = int;
// Runs fn once after ms of frame-clock time; 0 is never returned.
Id performWithDelay(double ms, std::function<void()> fn);
bool cancel(Id id);  // false when the timer had fired or been cancelled
bool pending(Id id);
}  // namespace timer

namespace tween {
enum class Easing { Linear, OutQuad, InOutQuad, OutExpo };
struct Props {
  std::optional<double> x, y, xScale, yScale, alpha, rotation;
  double time = 500, delay = 0;
  Easing easing = Easing::Linear;
  std::function<void()> onComplete;
};
using Id = int;
// Tweens the object's properties from their present values. The tween ends quietly
// (without onComplete) when the object is destroyed or taken off the stage.
Id to(const ObjectPtr& obj, Props p);
bool cancel(Id id);
void cancelAll(const DisplayObject* obj);
}  // namespace tween

}  // namespace platform
