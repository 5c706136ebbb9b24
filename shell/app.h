#pragma once
// App-wide state: made at start-up, alive for the whole run, read by every module.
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
#include "platform/xml.h"
#include "shell/edition.h"
#include "shell/settings.h"

namespace shell {

// The six lifecycle operations every screen offers; only the controller calls them.
struct ScreenOps {
  std::function<void()> start, end, restart, suspend, resume;
  std::function<void(const platform::FrameEvent&)> update;
};

// Calls from the shell to modules that lie above it, wired at start-up.
struct Hooks {
  std::function<void()> readyModules;                       // story tile, control kit, gestures ...
  std::function<void()> createStatusBox;                    // make it, hide it, put it in retryLayer
  std::function<void(double, double)> repositionStatusBox;  // move its centre
  std::function<void()> resizeStatusBox;                    // make it again for the orientation
  std::function<void()> closeSharePopup;                    // as its close button does
  std::function<void(const std::string&)> closeTilesWithLink;
  std::function<void(bool)> adjustScaleTilesNews;
  std::function<void(double, double)> onMove;                  // pan the map by dx, dy
  std::function<void()> rebuildFavouritesAndPopup;            // orientation: favourites list and story popup
  std::function<void()> reopenSignInPages;                    // orientation: Twitter and LinkedIn pages
  std::function<void()> closeStoryPage;                       // orientation: the open story's web view or scroll view
  std::function<void(bool)> requireNewSearch;                 // the map's search, for the status box's retry
  // Targets of the main menu that their own modules provide; absent until they exist.
  std::function<platform::GroupPtr()> makeInsightPopup;                     // the new-insight dialog
  std::function<void()> openFavourites;                                     // the favourites list
  std::function<platform::GroupPtr(const platform::Json&)> makeSharePopup;  // link, text, title, mail
};

// What the cloud view keeps that the shell and other screens read or reset.
struct CloudViewShared {
  std::optional<std::string> lastTileOpened;  // link of the open story
  std::shared_ptr<platform::XmlNode> xmlResponseStore;
  bool openedConfigPanel = false;
};

struct App {
  // Screen metrics (content units).
  double _W = 1024, _H = 768, minVisX = 0, minVisY = 0, maxVisX = 1024, maxVisY = 768;
  double screenWidth = 1024, screenHeight = 768;

  std::string currState = "none";
  std::string prevState = "none";

  platform::GroupPtr backgroundLayer, mainLayer, helpButtonsLayer, overlayLayer, tileNewsOpenedLayer,
      helpLayer, retryLayer, topLayer;

  std::optional<bool> isPortrait;
  bool hasChangedOrientation = false;
  bool isAndroid = false;
  double iOSTextOffset = 5;
  bool newInsightOpen = false;
  platform::GroupPtr sharePopup;
  bool sharePopupOpen = false;
  bool helpPopupOpen = false;
  platform::GroupPtr favePopup;
  double favePosition = 0;
  platform::GroupPtr currentTilePopUp;
  bool twitterPopupOpen = false, linkedInPopupOpen = false;
  std::function<bool(const std::string&)> twitterListener, linkedinListener;
  std::optional<std::string> twitter_req_token, linkedIn_req_token;
  std::optional<std::string> twitterUsername, linkedinUsername;
  bool currTileNewsOpened = false;
  platform::GroupPtr fullWrappedText;
  platform::ObjectPtr detailScrollView;
  bool usingWebPopup = false;
  bool userInputOpen = false;
  std::vector<platform::ObjectPtr> userInputItems;
  std::string site;
  bool cameraMoveToCoords = false;
  double cameraMoveToX = 0, cameraMoveToY = 0;
  std::vector<platform::GroupPtr> tilesNews;
  std::vector<insight::InsightPtr> insights;
  insight::InsightPtr currInsight;
  std::array<bool, 10> helpPressed{};
  std::array<bool, 10> helpButtonDisplayed{};
  platform::Json favourites = platform::Json::array();
  std::map<std::string, bool> markRead;

  settings::Settings setts;
  edition::Edition unique;

  CloudViewShared cloudView;
  std::map<std::string, ScreenOps> screens;
  Hooks hooks;

  // Listener ids of the controller.
  int tickListener = 0, systemListenerId = 0, resizeListener = 0, keyListener = 0;
  platform::GroupPtr banner;
  int bannerTween = 0;
  bool firstResize = true;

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
