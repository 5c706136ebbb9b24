#include "shell/controller.h"
#include "shell/runState.h"

#include "platform/device.h"
#include "platform/native.h"
#include "platform/stage.h"

namespace shell {

namespace {
void stopForwarding() {
  auto& a = runState();
  platform::frames::remove(a.listeners.tickListener);
  platform::input::removeSystemListener(a.listeners.systemListenerId);
  a.listeners.tickListener = a.listeners.systemListenerId = 0;
}

void resumeForwarding() {
  auto& a = runState();
  if (!a.listeners.tickListener) a.listeners.tickListener = platform::frames::add([](const platform::FrameEvent& e) { tick(e); });
  if (!a.listeners.systemListenerId) a.listeners.systemListenerId = platform::input::addSystemListener([](platform::input::AppEvent e) { systemListener(e); });
}

Screen* screenFor(State state) {
  auto& s = runState().screens;
  auto it = s.find(state);
  return it == s.end() ? nullptr : it->second.get();
}

void call(State state, void (Screen::*op)()) {
  if (auto* s = screenFor(state)) (s->*op)();
}
}  // namespace

namespace {
class FunctionScreen final : public Screen {
 public:
  explicit FunctionScreen(ScreenFunctions f) : f_(std::move(f)) {}
  void start() override { run(f_.start); }
  void end() override { run(f_.end); }
  void update(const platform::FrameEvent& e) override {
    if (f_.update) f_.update(e);
  }
  void restart() override { run(f_.restart); }
  void suspend() override { run(f_.suspend); }
  void resume() override { run(f_.resume); }

 private:
  static void run(const std::function<void()>& op) {
    if (op) op();
  }
  ScreenFunctions f_;
};
}  // namespace

std::shared_ptr<Screen> screenOf(ScreenFunctions f) { return std::make_shared<FunctionScreen>(std::move(f)); }

const std::string& stateName(State s) {
  static const std::string names[] = {"none", "mainMenu", "cloudView", "helpScreen", "aboutScreen"};
  return names[static_cast<int>(s)];
}

void setScreenDimensions() {
  auto& a = runState();
  const auto& m = platform::stage::metrics();
  a.screen.contentWidth = m.contentWidth;
  a.screen.contentHeight = m.contentHeight;
  a.screen.minVisX = m.originX;
  a.screen.minVisY = m.originY;
  a.screen.maxVisX = m.viewableWidth() - m.originX;
  a.screen.maxVisY = m.viewableHeight() - m.originY;
  a.screen.screenWidth = a.screen.maxVisX - a.screen.minVisX;
  a.screen.screenHeight = a.screen.maxVisY - a.screen.minVisY;
}

void setCurrState(State state, bool keepCloudView) {
  auto& a = runState();
  stopForwarding();
  a.ports.map->turnUpright();
  const State old = a.currState;
  // The map stays built beneath the help screen.
  if (old != State::none && !(old == State::cloudView && state == State::helpScreen)) call(old, &Screen::end);
  a.currState = state;
  if (state != State::helpScreen && state != State::aboutScreen) a.prevState = state;
  switch (state) {
    case State::mainMenu:
      call(state, &Screen::start);
      platform::analytics::logEvent("ScreenChange: To Main Menu");
      break;
    case State::cloudView:
      if (!keepCloudView) call(state, &Screen::start);
      platform::analytics::logEvent("ScreenChange: To Cloud View");
      break;
    case State::helpScreen:
      call(state, &Screen::start);
      platform::analytics::logEvent("ScreenChange: To Help Screen");
      break;
    case State::aboutScreen:
      call(state, &Screen::start);
      platform::analytics::logEvent("ScreenChange: To About Screen");
      break;
    case State::none:
      break;
  }
  resumeForwarding();
}

void tick(const platform::FrameEvent& e) {
  if (auto* s = screenFor(runState().currState)) s->update(e);
}

void systemListener(platform::input::AppEvent e) {
  auto& a = runState();
  using platform::input::AppEvent;
  switch (e) {
    case AppEvent::Suspend:
      platform::native::setKeyboardFocus(false);
      if (a.currState == State::cloudView) a.ports.map->forgetOpenStory();
      call(a.currState, &Screen::suspend);
      platform::analytics::logEvent("OS: Closed app");
      break;
    case AppEvent::Resume:
      platform::native::setActivityIndicator(false);
      call(a.currState, &Screen::resume);
      platform::analytics::logEvent("OS: Resumed app");
      break;
    case AppEvent::Start:
      platform::analytics::logEvent("OS: Opened app");
      break;
    case AppEvent::Exit:
      platform::native::setKeyboardFocus(false);
      platform::analytics::logEvent("OS: Closed app");
      break;
  }
}

void orientationRefresh() {
  auto& a = runState();
  stopForwarding();
  const State s = a.currState;
  // The map's restart also rescales its tiles and clamps its camera to the new bounds.
  call(s, &Screen::restart);
  resumeForwarding();
}

bool onBackKey(const platform::input::KeyEvent& e) {
  if (e.keyName != "back") return false;
  auto& a = runState();
  if (e.phase != "up") return false;
  if (a.ports.editing->endTextEntry()) return true;
  if (a.ports.share->closeSharePopup()) return true;
  // The new-Insight dialog, the favourites list and a story over it are closed first, as
  // popups are on every other screen.
  if (a.currState == shell::State::mainMenu && a.ports.editing->closeNewInsightDialog()) return true;
  if (a.currState == shell::State::mainMenu && a.ports.stories->closeFavourites()) return true;
  if (a.currState == shell::State::mainMenu) {
    platform::native::showAlert("Exit?", "Are you sure you want to exit this app?", {"Yes", "No"}, [](int b) {
      if (b == 1) platform::native::requestExit();
    });
    return true;
  }
  if (a.currState == State::cloudView) {
    if (!a.ports.map->closeOpenStory()) {
      a.ports.map->leave();
      setCurrState(State::mainMenu);
    }
    return true;
  }
  if (a.currState == State::helpScreen) {
    setCurrState(a.prevState, true);
    return true;
  }
  if (a.currState == State::aboutScreen) {
    setCurrState(a.prevState);
    return true;
  }
  return false;
}

void sendFaveToServer(const platform::Json&) {}

}  // namespace shell
