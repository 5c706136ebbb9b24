#pragma once
// The shell's own record of a run, for the shell's files alone; the modules use shell/run.h.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/run.h"

namespace shell {

// The controller's own event registrations.
struct ShellListeners {
  int tickListener = 0, systemListenerId = 0, resizeListener = 0, keyListener = 0;
};

struct RunState {
  State currState = State::none;
  State prevState = State::none;

  ScreenState screen;

  std::vector<insight::InsightPtr> insights;
  insight::InsightPtr currInsight;
  // The user state files' contents.
  platform::Json favourites = platform::Json::array();
  std::map<std::string, bool> markRead;
  std::optional<std::string> twitterUsername;
  std::array<bool, 10> helpPressed{};

  ::settings::Settings settings;
  ::edition::Edition edition;

  Screens screens;
  Ports ports;
  ShellListeners listeners;
};

// The current run's record; aborts when the app has not started.
RunState& runState();

}  // namespace shell
