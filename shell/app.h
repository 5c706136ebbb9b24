#pragma once
// App-wide state: made at start-up, alive for the whole run. Each record is written by the module
// named on it and read by the others; state of one module alone lives in that module.
// One instance per run; a new start makes a new one, so nothing survives a restart.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "insights/insight.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/json.h"
#include "shell/edition.h"
#include "shell/ports.h"
#include "shell/screen.h"
#include "shell/settings.h"

namespace shell {

// Written by the shell: screen metrics (content units; the dump names the content size "_W",
// "_H"), the eight layers, the orientation.
struct ScreenState {
  double contentWidth = 1024, contentHeight = 768, minVisX = 0, minVisY = 0, maxVisX = 1024, maxVisY = 768;
  double screenWidth = 1024, screenHeight = 768;

  platform::GroupPtr backgroundLayer, mainLayer, helpButtonsLayer, overlayLayer, tileNewsOpenedLayer,
      helpLayer, retryLayer, topLayer;

  std::optional<bool> isPortrait;
  bool hasChangedOrientation = false;
  bool isAndroid = false;
  double iOSTextOffset = 5;

  platform::GroupPtr banner;  // the orientation banner while it shows
  int bannerTween = 0;
  bool firstResize = true;
};

// Written by the stories: the open story and the favourites list.
struct StoriesShared {
  platform::GroupPtr favePopup;
  double favePosition = 0;
  platform::GroupPtr currentTilePopUp;
  platform::GroupPtr fullWrappedText;
  platform::ObjectPtr detailScrollView;
  bool usingWebPopup = false;
};

// Written by the sharing: the share popup and the sign-in state of the two services.
struct ShareState {
  platform::GroupPtr sharePopup;
  bool sharePopupOpen = false;
  bool twitterPopupOpen = false, linkedInPopupOpen = false;
  std::function<bool(const std::string&)> twitterListener, linkedinListener;
  std::optional<std::string> twitterReqToken, linkedInReqToken;
  std::optional<std::string> twitterUsername, linkedinUsername;
};

// Written by the editing dialogs.
struct EditingShared {
  bool newInsightOpen = false;
  bool userInputOpen = false;
  std::vector<platform::ObjectPtr> userInputItems;
};

// Written by the help popup and the screens that show hint buttons.
struct HelpShared {
  bool helpPopupOpen = false;
  std::array<bool, 10> helpPressed{};
  std::array<bool, 10> helpButtonDisplayed{};
};

// Written by the shell's controller: its own event registrations.
struct ShellListeners {
  int tickListener = 0, systemListenerId = 0, resizeListener = 0, keyListener = 0;
};

struct App {
  State currState = State::none;
  State prevState = State::none;

  ScreenState screen;
  StoriesShared stories;
  ShareState share;
  EditingShared editing;
  HelpShared help;

  std::vector<insight::InsightPtr> insights;
  insight::InsightPtr currInsight;
  // The user state files' contents; written through userState's save functions.
  platform::Json favourites = platform::Json::array();
  std::map<std::string, bool> markRead;

  ::settings::Settings settings;
  ::edition::Edition edition;

  // What the composition root passed in: the screens by state, and the modules above the shell.
  Screens screens;
  Ports ports;
  ShellListeners listeners;

  // Per-run state of the modules above the shell, made on first use.
  template <class T>
  T& module() {
    auto& slot = modules_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *std::static_pointer_cast<T>(slot);
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> modules_;
};

// The current run's state; aborts when the app has not started.
App& app();
bool running();

}  // namespace shell
