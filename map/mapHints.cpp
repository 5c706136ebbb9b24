#include "map/mapHints.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "editing/configScreen.h"
#include "help/helpPopup.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "shell/run.h"
#include "shell/perRun.h"
#include "shell/userState.h"

namespace mapHints {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr int kFirstTopic = 4, kLastTopic = 8, kMaxHints = 5;

struct State {
  std::vector<Hint> hints;
  platform::timer::Id timer = 0;
  std::weak_ptr<platform::DisplayObject> help;
  platform::GroupPtr popup;
};
shell::PerRun<State> theState;
State& state() { return *theState; }

void tapHint(int topic);

constexpr double kSway = 10;
double hintX(const platform::DisplayObject& help) { return help.x() - 0.2 * help.width(); }
double hintY(const platform::DisplayObject& help, int n) {
  return shell::screen().minVisY + 0.06 * shell::screen().contentHeight + n * 1.6 * 0.4 * help.height();
}

void place(Hint& h) {
  auto help = state().help.lock();
  if (!help) return;
  const int n = h.topic - 3;
  const double w = 0.4 * help->width(), hh = 0.4 * help->height();
  if (h.image) h.image->removeSelf();
  h.image = platform::newImage(shell::screen().helpButtonsLayer, "images/btn_" + std::to_string(n) + ".png", w, hh);
  h.restX = hintX(*help);
  h.image->setPosition(h.restX, hintY(*help, n));
  const int topic = h.topic;
  h.image->addTapListener([topic](const platform::TapEvent&) {
    tapHint(topic);
    return true;
  });
}

}  // namespace

platform::Bounds column(const platform::DisplayObject& help) {
  const double w = 0.4 * help.width(), hh = 0.4 * help.height(), x = hintX(help);
  return {x - w / 2 - kSway, hintY(help, 1) - hh / 2, x + w / 2, hintY(help, kLastTopic - 3) + hh / 2};
}

namespace {

void hintStep() {
  auto& s = state();
  s.timer = 0;
  int topic = 0;
  for (int k = kFirstTopic; k <= kLastTopic && !topic; ++k)
    if (!shell::helpPressed(k) && !helpPopup::hintShown(k)) topic = k;
  if (!topic) return;
  helpPopup::setHintShown(topic, true);
  if (int(s.hints.size()) >= kMaxHints) return;
  Hint h;
  h.topic = topic;
  place(h);
  h.image->setAlpha(0);
  s.hints.push_back(h);
  s.timer = platform::timer::performWithDelay(10000, hintStep);
}

void tapHint(int topic) {
  auto& s = state();
  if (helpPopup::isOpen() || configScreen::slideState().opened) return;
  platform::sound::play(shell::settings().sounds.click);
  s.popup = helpPopup::create(topic);
  if (s.popup && s.popup->parent() != shell::screen().helpLayer) shell::screen().helpLayer->insert(s.popup);
  shell::setHelpPressed(topic);
  shell::saveJsonData();
  for (auto it = s.hints.begin(); it != s.hints.end(); ++it)
    if (it->topic == topic) {
      it->image->removeSelf();
      s.hints.erase(it);
      break;
    }
}
}  // namespace

void start(const platform::ObjectPtr& helpButton) {
  auto& s = state();
  s.help = helpButton;
  if (!s.timer) s.timer = platform::timer::performWithDelay(5000, hintStep);
}

void rebuild(const platform::ObjectPtr& helpButton) {
  auto& s = state();
  s.help = helpButton;
  for (std::size_t i = 0; i < s.hints.size(); ++i) {
    Hint& h = s.hints[i];
    place(h);
    h.pulse = 1 - double(i) * 0.25;
    h.floor = 0.5;
    h.sway = 0;
    h.image->setAlpha(0.75 + 0.25 * std::sin(h.pulse));
  }
}

void end() {
  auto& s = state();
  for (auto& h : s.hints)
    if (h.image) h.image->removeSelf();
  s.hints.clear();
  for (int k = kFirstTopic; k <= kLastTopic; ++k) helpPopup::setHintShown(k, false);
  if (s.timer) platform::timer::cancel(s.timer);
  s.timer = 0;
  s.popup.reset();
}

void reopenPopup() {
  auto& s = state();
  if (s.popup) s.popup->removeSelf();
  s.popup = helpPopup::create();
  if (s.popup && s.popup->parent() != shell::screen().helpLayer) shell::screen().helpLayer->insert(s.popup);
}

void update() {
  for (auto& h : state().hints) {
    if (!h.image->isVisible()) continue;
    h.pulse += 0.04;
    if (h.pulse >= 2 * kPi) h.pulse -= 2 * kPi;
    if (h.image->alpha() > 0.99) h.floor = 0.5;
    const double alpha = h.floor == 0.5 ? 0.75 + 0.25 * std::sin(h.pulse) : 0.5 + 0.5 * std::sin(h.pulse);
    h.image->setAlpha(std::clamp(alpha, h.floor, 1.0));
    h.sway += 0.04;
    if (h.sway >= kPi) h.sway -= kPi;
    h.image->setX(h.restX - kSway * std::sin(h.sway));
  }
}

const std::vector<Hint>& hints() { return state().hints; }

platform::Json debugState() {
  platform::Json out = platform::Json::array();
  for (const auto& h : state().hints)
    out.push_back({{"topic", h.topic}, {"alpha", h.image->alpha()}, {"x", h.image->x()}, {"y", h.image->y()}});
  return out;
}

}  // namespace mapHints
