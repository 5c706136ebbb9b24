#include "help/helpScreen.h"

#include <algorithm>
#include <cmath>

#include "controls/backdrop.h"
#include "controls/cornerButton.h"
#include "controls/shadowText.h"
#include "help/helpTexts.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/input.h"
#include "shell/run.h"
#include "shell/controller.h"
#include "shell/perRun.h"

namespace helpScreen {

namespace {
struct State {
  int page = 1;  // kept for the whole run
  platform::GroupPtr root;  // in front of everything, so a map kept beneath stays out of sight
  platform::ImagePtr background;
  platform::GroupPtr strip;
  platform::TextPtr counter, counterShadow;
  platform::ShapePtr counterCard;
  cornerButton::Button back;
  double lastX = 0, lastStep = 0;
  int stripTween = 0;
  bool built = false;
};
shell::PerRun<State> state;

// The reading cards let a little of the backdrop through.
constexpr double kCardAlpha = 0.9;

std::string counterText(int p) { return std::to_string(p) + " / " + std::to_string(helpTexts::kNumPages); }

void placeCounter() {
  auto& s = *state;
  s.counterShadow->setText(counterText(s.page));
  s.counter->setText(counterText(s.page));
  const double w = s.counterShadow->width(), h = s.counterShadow->height();
  s.counterShadow->setPosition(shell::screen().maxVisX - w, shell::screen().maxVisY - h);
  s.counter->setPosition(shell::screen().maxVisX - w - 1, shell::screen().maxVisY - h - 1);
  const double pad = 0.4 * h;
  s.counterCard->setSize(w + 2 * pad, h + pad);
  s.counterCard->setPosition(s.counterShadow->x(), s.counterShadow->y());
}

void goToPage(int page) {
  auto& s = *state;
  const double W = shell::screen().screenWidth;
  s.page = page;
  const double target = -(page - 1) * W;
  if (s.stripTween) platform::tween::cancel(s.stripTween);
  platform::tween::Props p;
  p.x = target;
  p.time = std::fabs(s.strip->x() - target) * 0.7;
  p.onComplete = []() { state->stripTween = 0; };
  s.stripTween = platform::tween::to(s.strip, p);
  placeCounter();
}

bool onSwipe(const platform::TouchEvent& e) {
  auto& s = *state;
  using P = platform::TouchEvent::Phase;
  switch (e.phase) {
    case P::Began:
      s.lastStep = 0;
      s.lastX = e.x;
      if (auto self = e.target.lock()) platform::input::setFocus(self, e.id);
      break;
    case P::Moved: {
      const double dx = e.x - s.lastX;
      s.lastX = e.x;
      if (s.stripTween) platform::tween::cancel(s.stripTween);
      s.stripTween = 0;
      s.strip->setX(s.strip->x() + dx);
      s.lastStep = dx;
      break;
    }
    case P::Ended:
    case P::Cancelled:
      platform::input::releaseFocus(e.id);
      goToPage(targetPage(s.page, s.strip->x(), s.lastStep, shell::screen().screenWidth));
      break;
  }
  return true;
}

}  // namespace

int targetPage(int current, double x, double lastStep, double W) {
  if (lastStep > 30) return std::max(1, current - 1);
  if (lastStep < -30) return std::min(helpTexts::kNumPages, current + 1);
  if (W <= 0) return current;
  for (int p = 1; p <= helpTexts::kNumPages; ++p)
    if (x < -W * (p - 1.5) && x > -W * (p - 0.5)) return p;
  // Beyond either end of the strip, or exactly between two pages.
  return std::clamp(int(std::lround(-x / W)) + 1, 1, helpTexts::kNumPages);
}

void startHelpScreen() {
  auto& s = *state;
  const bool portrait = shell::screen().isPortrait.value_or(false);
  const double W = shell::screen().screenWidth;
  s.root = platform::newGroup(shell::screen().topLayer);
  s.background = backdrop::make(s.root);
  s.background->addTouchListener(onSwipe);

  s.strip = platform::newGroup(s.root);
  const double size = portrait ? 60 : 45;
  const int chars = portrait ? 25 : 50;
  const double cy = shell::screen().minVisY + shell::screen().screenHeight / 2;
  const auto& tc = shell::edition().titleColor;
  shadowText::Style style;  // the default grey shadow, one unit off
  style.cardAlpha = kCardAlpha;
  style.card = shadowText::readingCard({tc.r, tc.g, tc.b}, style.cardAlpha);
  style.maxCardWidth = shell::screen().screenWidth - 12;  // a card never reaches into the next page
  for (int p = 1; p <= helpTexts::kNumPages; ++p) {
    const std::string text = helpTexts::page(p, false);
    if (text.empty()) continue;
    const double cx = shell::screen().minVisX + W * 0.5 + (p - 1) * W;
    shadowText::make(s.strip, text, shell::settings().plainFont, size, chars, 50, cx, cy, style);
  }
  auto pic = platform::newImage(s.strip, "images/tut_rotate.png", 610.8, 614.4);
  pic->setPosition(shell::screen().contentWidth / 2, shell::screen().contentHeight / 2);

  const double csize = std::round((portrait ? 60 : 45) * 0.66);
  s.counterCard = platform::newRoundedRect(s.root, 0, 0, 1, 1, 0.4 * csize);
  s.counterCard->setFillColor(platform::Color::rgb255(style.card->r, style.card->g, style.card->b,
                                                      int(std::lround(kCardAlpha * 255))));
  s.counterShadow = platform::newText(s.root, counterText(s.page), 0, 0, shell::settings().plainFont, csize);
  s.counterShadow->setFillColor(platform::Color::rgb255(60, 60, 60));
  s.counterShadow->setAlpha(0.5);
  s.counter = platform::newText(s.root, counterText(s.page), 0, 0, shell::settings().plainFont, csize);
  s.counter->setFillColor({1, 1, 1, 1});
  placeCounter();

  s.back = cornerButton::make(s.root, false, "images/btn_back.png");
  s.back.button->addTapListener([](const platform::TapEvent&) {
    platform::sound::play(shell::settings().sounds.click);
    shell::ports().map->leave();
    shell::setCurrState(shell::previousState(), true);
    return true;
  });
  s.strip->setX(-(s.page - 1) * W);
  s.built = true;
}

void endHelpScreen() {
  auto& s = *state;
  if (s.stripTween) platform::tween::cancel(s.stripTween);
  s.stripTween = 0;
  if (s.root) s.root->removeSelf();
  s.root.reset();
  s.back = {};
  s.background.reset();
  s.strip.reset();
  s.counter.reset();
  s.counterShadow.reset();
  s.counterCard.reset();
  s.built = false;
}

void restartHelpScreen() {
  endHelpScreen();
  startHelpScreen();
}
void updateHelpScreen() {}
void suspendHelpScreen() {}
void resumeHelpScreen() {}

platform::Json debugState() {
  auto& s = *state;
  if (!s.built) return nullptr;
  return {{"page", s.page}, {"stripX", s.strip->x()}, {"counter", s.counter->text()}};
}

std::shared_ptr<shell::Screen> screen() {
  return shell::screenOf({startHelpScreen, endHelpScreen, [](const platform::FrameEvent&) { updateHelpScreen(); },
                          restartHelpScreen, suspendHelpScreen, resumeHelpScreen});
}

}  // namespace helpScreen
