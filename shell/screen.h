#pragma once
// The screens of the state machine: one interface, keyed by the state they stand for.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace shell {

enum class State { none, mainMenu, cloudView, helpScreen, aboutScreen };

// "none", "mainMenu", "cloudView", "helpScreen", "aboutScreen": the names the dump shows.
const std::string& stateName(State s);

// The six lifecycle operations every screen offers; only the controller calls them.
class Screen {
 public:
  virtual ~Screen() = default;
  virtual void start() = 0;
  virtual void end() = 0;
  virtual void update(const platform::FrameEvent& e) = 0;
  // Rebuild for the current orientation.
  virtual void restart() = 0;
  virtual void suspend() = 0;
  virtual void resume() = 0;
};

using Screens = std::map<State, std::shared_ptr<Screen>>;

// A screen made of a module's six functions; an empty one does nothing.
struct ScreenFunctions {
  std::function<void()> start, end;
  std::function<void(const platform::FrameEvent&)> update;
  std::function<void()> restart, suspend, resume;
};
std::shared_ptr<Screen> screenOf(ScreenFunctions f);

}  // namespace shell
