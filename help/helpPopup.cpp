#include "help/helpPopup.h"

#include <array>
#include <cmath>

#include "controls/shadowText.h"
#include "help/helpTexts.h"
#include "platform/device.h"
#include "shell/run.h"
#include "shell/perRun.h"

namespace helpPopup {

namespace {
struct State {
  int lastPage = 1;
  std::weak_ptr<platform::Group> popup;
  bool open = false;  // from the making until the close control, or the end of the screen under it
  std::array<bool, 10> hintsShown{};
};
shell::PerRun<State> state;

int roundHalfUp(double v) { return int(std::floor(v + 0.5)); }
}  // namespace

platform::GroupPtr create(std::optional<int> page) {
  auto& s = *state;
  if (page && *page >= 1 && *page <= helpTexts::kNumPages) s.lastPage = *page;
  const int p = s.lastPage;
  const bool portrait = shell::screen().isPortrait.value_or(false);

  auto g = platform::newGroup(shell::screen().helpLayer);
  g->name = "helpPopup";
  auto blocker = platform::newRect(g, shell::screen().minVisX + shell::screen().screenWidth / 2, shell::screen().minVisY + shell::screen().screenHeight / 2,
                                   shell::screen().screenWidth, shell::screen().screenHeight);
  blocker->setVisible(false);
  blocker->setHitTestable(true);
  blocker->addTouchListener([](const platform::TouchEvent&) { return true; });
  blocker->addTapListener([](const platform::TapEvent&) { return true; });

  const double pw = shell::screen().contentWidth * (portrait ? 0.8 : 0.95), ph = shell::screen().contentHeight * (portrait ? 0.85 : 0.7);
  const double cx = shell::screen().contentWidth / 2, cy = shell::screen().contentHeight / 2;
  auto panel = platform::newRoundedRect(g, cx, cy, pw, ph, 30);
  // The edition's dark title colour, darkened further if need be, so the white page text reads
  // on it; opaque, so the screen's own texts do not show through behind the page's.
  const auto& tc = shell::edition().titleColor;
  const auto fill = shadowText::readingCard({tc.r, tc.g, tc.b}, 1);
  panel->setFillColor(platform::Color::rgb255(fill.r, fill.g, fill.b));
  panel->setStrokeColor({1, 1, 1, 1});
  panel->setStrokeWidth(5);

  auto close = platform::newImage(g, "images/resultClose.png", 64, 64);
  close->setPosition(cx + pw / 2 - 0.59 * 64, cy - ph / 2 + 0.59 * 64);
  std::weak_ptr<platform::Group> weak = g;
  close->addTapListener([weak](const platform::TapEvent&) {
    platform::sound::play(shell::settings().sounds.click);
    state->open = false;
    if (auto popup = weak.lock()) popup->removeSelf();
    return true;
  });

  const int size = roundHalfUp((portrait ? 55 : 45) * 0.9);
  const int chars = roundHalfUp((portrait ? 27 : 50) * 0.9);
  const int lines = roundHalfUp(50 * 0.9);
  const std::string text = helpTexts::page(p, true);
  if (!text.empty()) {
    shadowText::Style style;
    style.shadowAlpha = 0.8;
    auto white = shadowText::make(g, text, shell::settings().plainFont, size, chars, lines, cx, cy, style);
    white->name = "helpText";
  }
  s.open = true;
  if (p == 1) {
    const double k = portrait ? 1.1 : 1.0;
    auto pic = platform::newImage(g, "images/tut_rotate.png", 509 * k, 512 * k);
    pic->setPosition(cx, cy);
  }
  s.popup = g;
  return g;
}

int lastPage() { return state->lastPage; }

bool isOpen() { return state->open; }
void setClosed() { state->open = false; }

bool hintShown(int topic) { return state->hintsShown.at(std::size_t(topic - 1)); }
void setHintShown(int topic, bool shown) { state->hintsShown.at(std::size_t(topic - 1)) = shown; }

platform::GroupPtr current() {
  auto g = state->popup.lock();
  return g && g->onStage() ? g : nullptr;
}

platform::Json debugState() {
  if (!current()) return nullptr;
  return {{"page", state->lastPage}};
}

}  // namespace helpPopup
