#include "app/boot.h"

#include "controls/retryBox.h"
#include "help/aboutScreen.h"
#include "help/helpScreen.h"
#include "map/cloudView.h"
#include "menu/mainMenu.h"
#include "platform/device.h"
#include "shell/controller.h"

namespace boot {

platform::Json edition() {
  auto base = platform::parseJson(builtInEdition()).value_or(platform::Json::object());
  if (auto keys = platform::parseJson(editionKeys()); keys && keys->is_object()) edition::merge(base, *keys);
  return base;
}

namespace {
void wire(shell::App& a) {
  a.screens["mainMenu"] = {mainMenu::startMainMenu, mainMenu::endMainMenu, mainMenu::restartMainMenu,
                           mainMenu::suspendMainMenu, mainMenu::resumeMainMenu,
                           [](const platform::FrameEvent&) { mainMenu::updateMainMenu(); }};
  a.screens["cloudView"] = {cloudView::startCloudView, cloudView::endCloudView, cloudView::restartCloudView,
                            cloudView::suspendCloudView, cloudView::resumeCloudView, cloudView::updateCloudView};
  a.screens["helpScreen"] = {helpScreen::startHelpScreen, helpScreen::endHelpScreen, helpScreen::restartHelpScreen,
                             helpScreen::suspendHelpScreen, helpScreen::resumeHelpScreen,
                             [](const platform::FrameEvent&) { helpScreen::updateHelpScreen(); }};
  a.screens["aboutScreen"] = {aboutScreen::startAboutScreen, aboutScreen::endAboutScreen,
                              aboutScreen::restartAboutScreen, aboutScreen::suspendAboutScreen,
                              aboutScreen::resumeAboutScreen,
                              [](const platform::FrameEvent&) { aboutScreen::updateAboutScreen(); }};
  a.hooks.createStatusBox = []() {
    auto& box = retryBox::create();
    retryBox::reset();
    shell::app().retryLayer->insert(box.group);
  };
  a.hooks.repositionStatusBox = [](double x, double y) { retryBox::reposition(x, y); };
  a.hooks.resizeStatusBox = []() { retryBox::resize(); };
}
}  // namespace

void start(const std::optional<platform::Json>& overlay) {
  shell::StartOptions o;
  o.edition = edition();
  o.editionOverlay = overlay;
  o.wire = wire;
  shell::start(o);
}

void stop() { shell::stop(); }

}  // namespace boot
