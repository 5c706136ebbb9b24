#pragma once
// Touch focus, runtime listeners and the key, resize and application events.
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
