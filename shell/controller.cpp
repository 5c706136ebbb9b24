#include "shell/controller.h"

#include "platform/device.h"
#include "platform/native.h"
#include "platform/stage.h"

namespace shell {

namespace {
void stopForwarding() {
  auto& a = app();
  platform::frames::remove(a.tickListener);
  platform::input::removeSystemListener(a.systemListenerId);
  a.tickListener = a.systemListenerId = 0;
}

void resumeForwarding() {
  auto& a = app();
  if (!a.tickListener) a.tickListener = platform::frames::add([](const platform::FrameEvent& e) { tick(e); });
  if (!a.systemListenerId) a.systemListenerId = platform::input::addSystemListener([](platform::input::AppEvent e) { systemListener(e); });
}

const ScreenOps* ops(const std::string& state) {
  auto& s = app().screens;
  auto it = s.find(state);
  return it == s.end() ? nullptr : &it->second;
}

void call(const std::string& state, std::function<void()> ScreenOps::*op) {
  if (auto* o = ops(state); o && o->*op) (o->*op)();
}
}  // namespace

void setScreenDimensions() {
  auto& a = app();
  const auto& m = platform::stage::metrics();
  a._W = m.contentWidth;
  a._H = m.contentHeight;
  a.minVisX = m.originX;
  a.minVisY = m.originY;
  a.maxVisX = m.viewableWidth() - m.originX;
  a.maxVisY = m.viewableHeight() - m.originY;
  a.screenWidth = a.maxVisX - a.minVisX;
  a.screenHeight = a.maxVisY - a.minVisY;
}

void setCurrState(const std::string& state, bool keepCloudView) {
  auto& a = app();
  stopForwarding();
  if (a.mainLayer) a.mainLayer->setRotation(0);
  for (auto& t : a.tilesNews) t->setRotation(0);
  const std::string old = a.currState;
  if (old == "mainMenu") call(old, &ScreenOps::end);
  else if (old == "cloudView") { if (state != "helpScreen") call(old, &ScreenOps::end); }
  else if (old == "helpScreen" || old == "aboutScreen") call(old, &ScreenOps::end);
  a.currState = state;
  if (state != "helpScreen" && state != "aboutScreen") a.prevState = state;
  if (state == "mainMenu") {
    call(state, &ScreenOps::start);
    platform::analytics::logEvent("ScreenChange: To Main Menu");
  } else if (state == "cloudView") {
    if (!keepCloudView) call(state, &ScreenOps::start);
    platform::analytics::logEvent("ScreenChange: To Cloud View");
  } else if (state == "helpScreen") {
    call(state, &ScreenOps::start);
    platform::analytics::logEvent("ScreenChange: To Help Screen");
  } else if (state == "aboutScreen") {
    call(state, &ScreenOps::start);
    platform::analytics::logEvent("ScreenChange: To About Screen");
  }
  resumeForwarding();
}

void tick(const platform::FrameEvent& e) {
  if (auto* o = ops(app().currState); o && o->update) o->update(e);
}

void systemListener(platform::input::AppEvent e) {
  auto& a = app();
  using platform::input::AppEvent;
  switch (e) {
    case AppEvent::Suspend:
      platform::native::setKeyboardFocus(false);
      if (a.currState == "cloudView") a.cloudView.lastTileOpened.reset();
      call(a.currState, &ScreenOps::suspend);
      platform::analytics::logEvent("OS: Closed app");
      break;
    case AppEvent::Resume:
      platform::native::setActivityIndicator(false);
      call(a.currState, &ScreenOps::resume);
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
  auto& a = app();
  stopForwarding();
  const std::string s = a.currState;
  call(s, &ScreenOps::restart);
  if (s == "cloudView") {
    if (a.hooks.adjustScaleTilesNews) a.hooks.adjustScaleTilesNews(true);
    if (a.hooks.onMove) a.hooks.onMove(1, 1);
  }
  resumeForwarding();
}

void clearInputItems() {
  auto& a = app();
  platform::native::setKeyboardFocus(false);
  std::vector<platform::ObjectPtr> kept;
  for (auto& item : a.userInputItems) {
    if (item->name == "dialog") {
      item->setAlpha(0);
      kept.push_back(item);
    } else {
      item->removeSelf();
    }
  }
  a.userInputItems = std::move(kept);
  a.userInputOpen = false;
}

bool onBackKey(const platform::input::KeyEvent& e) {
  if (e.keyName != "back") return false;
  auto& a = app();
  if (e.phase != "up") return false;
  if (a.userInputOpen) {
    platform::native::setKeyboardFocus(false);
    clearInputItems();
    return true;
  }
  if (a.sharePopup) {
    if (a.hooks.closeSharePopup) a.hooks.closeSharePopup();
    a.sharePopup.reset();
    a.sharePopupOpen = false;
    return true;
  }
  if (a.currState == "mainMenu") {
    platform::native::showAlert("Exit?", "Are you sure you want to exit this app?", {"Yes", "No"}, [](int b) {
      if (b == 1) platform::native::requestExit();
    });
    return true;
  }
  if (a.currState == "cloudView") {
    if (a.cloudView.lastTileOpened) {
      const std::string link = *a.cloudView.lastTileOpened;
      if (a.hooks.closeTilesWithLink) a.hooks.closeTilesWithLink(link);
      a.cloudView.lastTileOpened.reset();
    } else {
      a.cloudView.xmlResponseStore.reset();
      a.cloudView.openedConfigPanel = false;
      setCurrState("mainMenu");
    }
    return true;
  }
  if (a.currState == "helpScreen") {
    setCurrState(a.prevState, true);
    return true;
  }
  if (a.currState == "aboutScreen") {
    setCurrState(a.prevState);
    return true;
  }
  return false;
}

void sendFaveToServer(const platform::Json&) {}

}  // namespace shell
