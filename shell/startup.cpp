#include <memory>
#include <vector>

#include "platform/device.h"
#include "platform/input.h"
#include "platform/native.h"
#include "platform/stage.h"
#include "platform/storage.h"
#include "shell/controller.h"
#include "shell/runState.h"
#include "shell/perRun.h"
#include "shell/userState.h"

namespace shell {

namespace {
std::unique_ptr<RunState> gRun;

void loadOrSeedInsights() {
  auto& a = runState();
  if (!a.insights.empty()) return;
  a.settings.loadInsights();
  if (!a.settings.insights.empty()) {
    for (int id : a.settings.insights) {
      auto in = insight::newInsight(id, {}, a.edition.serverName);
      in->load();
      a.insights.push_back(in);
    }
    return;
  }
  for (std::size_t i = 0; i < 2 && i < a.edition.defaultInsights.size(); ++i) {
    const auto& d = a.edition.defaultInsights[i];
    insight::Fields f;
    f.name = d.name;
    f.color = d.color;
    f.timeWindow = d.timeWindow;
    f.numItems = d.numItems;
    f.keywords = d.keywords;
    f.categoriesFilters = d.categoriesFilters;
    f.mediaFilters = d.mediaFilters;
    auto in = insight::newInsight(int(i) + 1, f, a.edition.serverName);
    // An Insight file left by a lost id list is kept aside, not overwritten by the seed.
    if (platform::storage::exists(in->fileName())) platform::storage::setAside(in->fileName(), "replaced");
    in->save();
    a.insights.push_back(in);
  }
  a.settings.saveInsights(a.insights);
}
}  // namespace

RunState& runState() {
  if (!gRun) {
    platform::log::warn("the shell's state used before start-up");
    std::abort();
  }
  return *gRun;
}
bool running() { return gRun != nullptr; }

const ScreenState& screen() { return runState().screen; }
void setOrientationChanged(bool changed) { runState().screen.hasChangedOrientation = changed; }
State currentState() { return runState().currState; }
State previousState() { return runState().prevState; }
const ::settings::Settings& settings() { return runState().settings; }
const ::edition::Edition& edition() { return runState().edition; }

const std::vector<insight::InsightPtr>& insights() { return runState().insights; }
void addInsight(insight::InsightPtr in) { runState().insights.push_back(std::move(in)); }
void removeInsight(const insight::InsightPtr& in) { std::erase(runState().insights, in); }
void saveInsights() {
  auto& a = runState();
  a.settings.saveInsights(a.insights);
}
const insight::InsightPtr& currentInsight() { return runState().currInsight; }
void setCurrentInsight(insight::InsightPtr in) { runState().currInsight = std::move(in); }

const platform::Json& favourites() { return runState().favourites; }
void setFavourites(platform::Json list) { runState().favourites = std::move(list); }
const std::map<std::string, bool>& markRead() { return runState().markRead; }
void setMarkRead(const std::string& guid) { runState().markRead[guid] = true; }

const Screens& screens() { return runState().screens; }
const Ports& ports() { return runState().ports; }

void start(const StartOptions& opts) {
  stop();
  gRun = std::make_unique<RunState>();
  auto& a = *gRun;
  a.screens = opts.screens;
  a.ports = opts.ports;

  // 1. Flags keep their initial values from App; the metrics are computed now.
  setScreenDimensions();
  // 2. Settings, then the edition profile.
  a.settings = settings::make(platform::stage::metrics().contentHeight);
  const platform::Json* overlay = opts.editionOverlay ? &*opts.editionOverlay : nullptr;
  a.edition = edition::fromJson(opts.edition, overlay, platform::device::platformName());
  // 3. User state files, each written back at once; first, what a save cut short by a kill left.
  platform::storage::removeStaleTemporaries();
  readUserState();
  // 4. Modules above the shell.
  a.ports.modules->readyModules();
  // 5.
  platform::native::hideStatusBar();
  // 6. The eight layers, back to front.
  for (auto* layer : {&a.screen.backgroundLayer, &a.screen.mainLayer, &a.screen.helpButtonsLayer, &a.screen.overlayLayer,
                      &a.screen.tileNewsOpenedLayer, &a.screen.helpLayer, &a.screen.retryLayer, &a.screen.topLayer})
    *layer = platform::newGroup();
  // 7.
  a.currState = shell::State::none;
  a.prevState = shell::State::none;
  // 8.
  a.screen.isAndroid = platform::device::platform() == platform::device::Platform::Android;
  a.screen.iOSTextOffset = 5;
  // 9.
  platform::analytics::init(a.edition.flurryKey);
  // 10.
  a.ports.statusBox->create();
  // 11. The first orientation check also registers tick and systemListener.
  onResize(nullptr);
  a.listeners.resizeListener = platform::input::addResizeListener([](const platform::input::ResizeEvent& e) { onResize(&e); });
  // 12.
  a.listeners.keyListener = platform::input::addKeyListener([](const platform::input::KeyEvent& e) { return onBackKey(e); });
  // 13.
  loadOrSeedInsights();
  setCurrState(shell::State::mainMenu);
}

void stop() {
  if (!gRun) return;
  auto& a = *gRun;
  // Take the run's drawing off the stage, so the engine could host another run.
  for (auto* layer : {&a.screen.backgroundLayer, &a.screen.mainLayer, &a.screen.helpButtonsLayer, &a.screen.overlayLayer,
                      &a.screen.tileNewsOpenedLayer, &a.screen.helpLayer, &a.screen.retryLayer, &a.screen.topLayer})
    if (*layer) (*layer)->removeSelf();
  if (a.screen.banner) a.screen.banner->removeSelf();
  platform::frames::remove(a.listeners.tickListener);
  platform::input::removeSystemListener(a.listeners.systemListenerId);
  platform::input::removeResizeListener(a.listeners.resizeListener);
  platform::input::removeKeyListener(a.listeners.keyListener);
  // The run ends before its state goes: nothing dropped below sees a run. Module state goes
  // before the shell's own, which it may refer to.
  auto dying = std::move(gRun);
  dropPerRunState();
  dying.reset();
}

}  // namespace shell
