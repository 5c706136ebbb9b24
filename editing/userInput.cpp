#include "editing/userInput.h"

#include <algorithm>

#include "platform/native.h"
#include "shell/perRun.h"

namespace userInput {

namespace {
struct State {
  bool open = false;
  std::vector<platform::ObjectPtr> items;
};
shell::PerRun<State> state;
}  // namespace

bool open() { return state->open; }
void add(const platform::ObjectPtr& item) { state->items.push_back(item); }
void setOpen() { state->open = true; }
void forget(const platform::ObjectPtr& item) { std::erase(state->items, item); }
const std::vector<platform::ObjectPtr>& items() { return state->items; }

void clear() {
  auto& s = *state;
  platform::native::setKeyboardFocus(false);
  std::vector<platform::ObjectPtr> kept;
  for (auto& item : s.items) {
    if (item->name == "dialog") {
      item->setAlpha(0);
      kept.push_back(item);
    } else {
      item->removeSelf();
    }
  }
  s.items = std::move(kept);
  s.open = false;
}

bool end() {
  if (!open()) return false;
  platform::native::setKeyboardFocus(false);
  clear();
  return true;
}

}  // namespace userInput
