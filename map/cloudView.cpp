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
  const bool portrait = a.isPortrait.value_or(false);
  s.backdrop = platform::newImage(a.backgroundLayer, "images/mainMenu.png", portrait ? 2 * a._H : 2 * a._W,
                                  portrait ? 2 * a._W : 2 * a._H);
  s.backdrop->setPosition(a._W / 2, a._H / 2);
  a.backgroundLayer->setRotation(portrait ? 90 : 0);
  if (portrait) {
    // The layer turns about its origin; keep the picture centred on the content area.
    s.backdrop->setPosition(a._H / 2, -a._W / 2);
  }
  s.logo = platform::newImage(a.topLayer, "images/orvenaLogo.png", 209, 57);
  s.logo->setAnchor(1, 1);
  s.logo->setPosition(a.maxVisX - 30, a.maxVisY - 10);
  s.back = cornerButton::make(a.topLayer, false, "images/btn_back.png");
  s.back.button->addTapListener([](const platform::TapEvent&) {
    auto& app = shell::app();
    if (app.cloudView.openedConfigPanel) return true;
    click();
    if (app.detailScrollView) app.detailScrollView->removeSelf();
    app.detailScrollView.reset();
    app.cloudView.xmlResponseStore.reset();
    app.cloudView.openedConfigPanel = false;
    shell::setCurrState("mainMenu");
    return true;
  });
  s.help = cornerButton::make(a.topLayer, true, "images/btn_help.png");
  s.help.button->addTapListener([](const platform::TapEvent&) {
    auto& app = shell::app();
    if (app.cloudView.openedConfigPanel) return true;
    click();
    app.cloudView.openedConfigPanel = false;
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
  shell::app().backgroundLayer->setRotation(0);
  shell::app().site.clear();
}
void updateCloudView(const platform::FrameEvent&) { retryBox::update(); }
void restartCloudView() {
  removeChrome();
  startCloudView();
}
void suspendCloudView() {}
void resumeCloudView() {}

}  // namespace cloudView
