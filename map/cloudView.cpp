#include "map/cloudView.h"

#include "controls/cornerButton.h"
#include "controls/retryBox.h"
#include "platform/device.h"
#include "platform/native.h"
#include "shell/app.h"
#include "shell/controller.h"

namespace cloudView {

// The map's chrome: backdrop, logo, back and help buttons. The tiles, the search and the
// panels come with the knowledge map itself.
namespace {
struct State {
  platform::ImagePtr backdrop, logo;
  cornerButton::Button back, help;
};
State& st() { return shell::app().module<State>(); }

void click() { platform::sound::play(shell::app().setts.sounds.click); }

void buildChrome() {
  auto& a = shell::app();
  auto& s = st();
  const bool portrait = a.screen.isPortrait.value_or(false);
  s.backdrop = platform::newImage(a.screen.backgroundLayer, "images/mainMenu.png", portrait ? 2 * a.screen._H : 2 * a.screen._W,
                                  portrait ? 2 * a.screen._W : 2 * a.screen._H);
  s.backdrop->setPosition(a.screen._W / 2, a.screen._H / 2);
  a.screen.backgroundLayer->setRotation(portrait ? 90 : 0);
  if (portrait) {
    // The layer turns about its origin; keep the picture centred on the content area.
    s.backdrop->setPosition(a.screen._H / 2, -a.screen._W / 2);
  }
  s.logo = platform::newImage(a.screen.topLayer, "images/orvenaLogo.png", 209, 57);
  s.logo->setAnchor(1, 1);
  s.logo->setPosition(a.screen.maxVisX - 30, a.screen.maxVisY - 10);
  s.back = cornerButton::make(a.screen.topLayer, false, "images/btn_back.png");
  s.back.button->addTapListener([](const platform::TapEvent&) {
    auto& app = shell::app();
    if (app.map.openedConfigPanel) return true;
    click();
    if (app.stories.detailScrollView) app.stories.detailScrollView->removeSelf();
    app.stories.detailScrollView.reset();
    app.map.xmlResponseStore.reset();
    app.map.openedConfigPanel = false;
    shell::setCurrState("mainMenu");
    return true;
  });
  s.help = cornerButton::make(a.screen.topLayer, true, "images/btn_help.png");
  s.help.button->addTapListener([](const platform::TapEvent&) {
    auto& app = shell::app();
    if (app.map.openedConfigPanel) return true;
    click();
    app.map.openedConfigPanel = false;
    shell::setCurrState("helpScreen");
    return true;
  });
}

void removeChrome() {
  auto& s = st();
  if (s.backdrop) s.backdrop->removeSelf();
  if (s.logo) s.logo->removeSelf();
  cornerButton::remove(s.back);
  cornerButton::remove(s.help);
  s.backdrop.reset();
  s.logo.reset();
}
}  // namespace

void startCloudView() {
  buildChrome();
  platform::native::setActivityIndicator(false);
}
void endCloudView() {
  removeChrome();
  shell::app().screen.backgroundLayer->setRotation(0);
  shell::app().map.site.clear();
}
void updateCloudView(const platform::FrameEvent&) { retryBox::update(); }
void restartCloudView() {
  removeChrome();
  startCloudView();
}
void suspendCloudView() {}
// The tiles and the camera come with the knowledge map itself.
void adjustScaleTilesNews(bool) {}
void onMove(double, double) {}
void resumeCloudView() {}

std::shared_ptr<shell::Screen> screen() {
  return shell::screenOf({startCloudView, endCloudView, updateCloudView,
                          [] {
                            restartCloudView();
                            adjustScaleTilesNews(true);
                            onMove(1, 1);
                          },
                          suspendCloudView, resumeCloudView});
}

}  // namespace cloudView
