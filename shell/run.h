#pragma once
// The shell's own state for one run, as the modules read it, and the writes they may make.
// A new start makes it fresh; stop drops it. Each module keeps its own state itself
// (shell/perRun.h) and reads another's through that module's functions.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "insights/insight.h"
#include "platform/display.h"
#include "platform/json.h"
#include "shell/edition.h"
#include "shell/ports.h"
#include "shell/screen.h"
#include "shell/settings.h"

namespace shell {

// Screen metrics (content units; the dump names the content size "_W", "_H"), the eight layers,
// the orientation. Written by the shell's orientation handler.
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

bool running();

const ScreenState& screen();
// A screen that has redrawn itself for a turn (false), or that must on its next start (true).
void setOrientationChanged(bool changed);

State currentState();
State previousState();

const ::settings::Settings& settings();
const ::edition::Edition& edition();

// The Insights in list order, and the one shown.
const std::vector<insight::InsightPtr>& insights();
void addInsight(insight::InsightPtr in);
void removeInsight(const insight::InsightPtr& in);
// Writes the list of ids (insights.dat).
void saveInsights();
const insight::InsightPtr& currentInsight();
void setCurrentInsight(insight::InsightPtr in);

// The user state files' contents; written back through userState's save functions.
const platform::Json& favourites();
void setFavourites(platform::Json list);
const std::map<std::string, bool>& markRead();
void setMarkRead(const std::string& guid);

// What the composition root passed in: the screens by state, and the modules above the shell.
const Screens& screens();
const Ports& ports();

}  // namespace shell
