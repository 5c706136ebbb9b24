#pragma once
// Touch focus, runtime listeners, pinches, and the key, resize and application events.
//
// Touches: each finger has its own id and goes began, moved..., ended or cancelled. A touch
// goes first to the object holding that finger's focus; otherwise to the objects under it,
// topmost first, until a touch listener takes it. An object that takes taps takes the touch
// as well: nothing beneath it gets that touch. Touches that no object took go to the runtime
// touch listeners (the map's gestures).
#include <functional>
#include <string>

#include "platform/display.h"

namespace platform::input {

// Delivers later touches of this finger to the object alone; null releases it.
void setFocus(const ObjectPtr& obj, int touchId);
void releaseFocus(int touchId);
// Touches that no object took.
int addRuntimeTouchListener(TouchHandler h);
void removeRuntimeTouchListener(int id);

// A pinch or twist about a point that does not come from two touch points: the mouse wheel,
// a touchpad's pinch and rotate gestures. Touch screens deliver their fingers as touches instead.
struct PinchEvent {
  double x = 0, y = 0;     // content coordinates of the centre (the cursor)
  double scale = 1;        // factor to apply to the current zoom (1: none)
  double rotation = 0;     // degrees to add, clockwise (0: none)
};
int addPinchListener(std::function<void(const PinchEvent&)> h);
void removePinchListener(int id);

struct KeyEvent {
  std::string keyName;  // "back", ...
  std::string phase;    // "down" or "up"
};
int addKeyListener(std::function<bool(const KeyEvent&)> h);  // true: consumed
void removeKeyListener(int id);

struct ResizeEvent {
  bool faceUpOrDown = false;
};
int addResizeListener(std::function<void(const ResizeEvent&)> h);
void removeResizeListener(int id);

enum class AppEvent { Suspend, Resume, Start, Exit };
int addSystemListener(std::function<void(AppEvent)> h);
void removeSystemListener(int id);

}  // namespace platform::input
