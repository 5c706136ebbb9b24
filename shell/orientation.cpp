/*
 * Reacts to a window resize: works out the orientation, refreshes the metrics, has the open views
 * laid out again, and announces a turn with a banner that fades by itself. onResize drives it all,
 * and the banner helpers share the group and tween handle kept in the run's screen state. The
 * order matters, because the layout profile and the status box take the content size that the
 * screen state holds after setScreenDimensions.
 */
#include <algorithm>
#include <iterator>

#include "platform/clock.h"
#include "platform/stage.h"
#include "shell/controller.h"
#include "shell/runState.h"

namespace shell {

namespace {
// Cancels the fade before the group goes, so its completion does not run on a removed banner. Does
// nothing when no banner shows.
void removeBanner() {
  auto& a = runState();
  if (a.screen.bannerTween) platform::tween::cancel(a.screen.bannerTween);
  a.screen.bannerTween = 0;
  if (a.screen.banner) a.screen.banner->removeSelf();
  a.screen.banner.reset();
}

void showBanner(const std::string& first, const std::string& second) {
  auto& a = runState();
  const auto& font = a.settings.plainFont;
  const double size = 60;
  auto g = platform::newGroup();
  const double longer = std::max(a.screen.contentWidth, a.screen.contentHeight), shorter = std::min(a.screen.contentWidth, a.screen.contentHeight);
  const double cx = a.screen.contentWidth / 2, cy = a.screen.contentHeight / 2;
  // Half the longer side by half the shorter, so 1024 by 768 content and 768 by 1024 content both
  // give a 512 by 384 box.
  auto box = platform::newRoundedRect(g, cx, cy, longer / 2, shorter / 2, 30);
  const auto& pc = a.edition.popupColour;
  box->setFillColor(platform::Color::rgb255(pc.r, pc.g, pc.b, pc.a));
  box->setStrokeColor({1, 1, 1, 1});
  box->setStrokeWidth(5);
  const double lh = platform::lineHeight(font, size);
  const auto& sc = a.settings.fontShadowColor;
  int i = 0;
  for (const std::string* line : {&first, &second}) {
    const double y = cy + (i++ == 0 ? -lh : lh);
    auto shadow = platform::newText(g, *line, cx + 2, y + 2, font, size);
    shadow->setFillColor(platform::Color::rgb255(sc.r, sc.g, sc.b));
    shadow->setAlpha(a.settings.fontShadowAlpha);
    shadow->toBack();
    auto text = platform::newText(g, *line, cx, y, font, size);
    text->setFillColor({1, 1, 1, 1});
    text->name = "bannerLine";
  }
  a.screen.banner = g;
  platform::tween::Props p;
  p.alpha = 0;
  p.delay = 1000;
  p.time = 500;
  // A weak pointer keeps the callback from holding the group alive. Comparing it with the current
  // banner stops a late completion from clearing a newer one.
  std::weak_ptr<platform::Group> weak = g;
  p.onComplete = [weak]() {
    auto& app2 = runState();
    if (auto b = weak.lock(); b && b == app2.screen.banner) {
      b->removeSelf();
      app2.screen.banner.reset();
      app2.screen.bannerTween = 0;
    }
  };
  a.screen.bannerTween = platform::tween::to(g, p);
}
}  // namespace

void onResize(const platform::input::ResizeEvent* e) {
  auto& a = runState();
  a.screen.hasChangedOrientation = false;
  bool changed = false;
  // Only a content width of exactly 768 counts as portrait; any other width is landscape.
  const bool portrait = platform::stage::metrics().contentWidth == 768;
  std::string first, second;
  // isPortrait is empty until the first call, so start-up takes this branch whatever the
  // orientation.
  if (!a.screen.isPortrait || *a.screen.isPortrait != portrait) {
    a.screen.isPortrait = portrait;
    a.screen.hasChangedOrientation = true;
    changed = true;
    a.ports.stories->closeStoryPage();
    setScreenDimensions();
    first = portrait ? "Phone View" : "Tablet View";
    second = portrait ? "High Readability" : "High Detail";
    settings::applyOrientationProfile(a.settings.layout, portrait, a.screen.contentWidth, a.screen.contentHeight);
    a.ports.share->reopenSignInPages();
    orientationRefresh();
    a.ports.statusBox->reposition(a.screen.contentWidth / 2, a.screen.contentHeight / 2);
  } else {
    // A new window shape in the same orientation: new margins, so the screen is laid out again.
    const auto& sc = a.screen;
    // sc is a reference to the live state, so the old margins must be copied before the call
    // overwrites them.
    const double before[] = {sc.minVisX, sc.minVisY, sc.maxVisX, sc.maxVisY};
    setScreenDimensions();
    const double after[] = {sc.minVisX, sc.minVisY, sc.maxVisX, sc.maxVisY};
    if (!std::equal(std::begin(before), std::end(before), std::begin(after))) orientationRefresh();
  }
  a.ports.statusBox->resize();
  removeBanner();
  // The layout work above still stands, but the turn is neither flagged nor announced. At start-up
  // e is null.
  if (e && e->faceUpOrDown) {
    a.screen.hasChangedOrientation = false;
    changed = false;
  }
  a.ports.stories->rebuildFavouritesAndPopup();
  if (a.screen.firstResize) {
    // No banner at start; hasChangedOrientation stays set until the main menu starts.
    a.screen.firstResize = false;
    changed = false;
  }
  // Only a turn leaves this true, so both banner lines are filled here.
  if (changed) {
    a.screen.hasChangedOrientation = false;
    showBanner(first, second);
  }
}

}  // namespace shell
