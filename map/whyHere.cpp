#include "map/whyHere.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "controls/shadowText.h"
#include "map/mapModel.h"
#include "map/mapView.h"
#include "platform/clock.h"
#include "shell/run.h"
#include "shell/perRun.h"

namespace whyHere {

std::string line(const std::vector<std::string>& matched, int ring, int rings) {
  std::string out;
  if (!matched.empty()) {
    out = "matched: ";
    for (std::size_t i = 0; i < matched.size(); ++i) out += (i ? ", " : "") + matched[i];
    out += " \xc2\xb7 ";
  }
  ring = std::max(ring, 1);
  return out + "ring " + std::to_string(ring) + " of " + std::to_string(std::max(rings, ring)) + " by relevance";
}

std::string leftOutText(std::optional<int> leftOut) {
  if (!leftOut || *leftOut <= 0) return "";
  return std::to_string(*leftOut) + (*leftOut == 1 ? " story" : " stories") + " left out by muted words";
}

namespace {

struct Shown {
  platform::GroupPtr group;
  std::string text;
  double x = 0, y = 0;
};

struct State {
  platform::timer::Id pressTimer = 0, lineTimer = 0;
  int pressId = -1;
  std::set<int> down;  // the fingers on the map
  double pressX = 0, pressY = 0;
  Shown line, note;
  platform::ShapePtr tapCatcher;  // takes the tap the long press's lifting makes
};
shell::PerRun<State> theState;

void removeShown(Shown& s) {
  if (s.group) s.group->removeSelf();
  s = {};
}

void removeLine() {
  auto& s = *theState;
  removeShown(s.line);
  if (s.lineTimer) platform::timer::cancel(s.lineTimer);
  s.lineTimer = 0;
}

void cancelPress() {
  auto& s = *theState;
  if (s.pressTimer) platform::timer::cancel(s.pressTimer);
  s.pressTimer = 0;
  s.pressId = -1;
}

// A light text on a card of the edition's title colour: it reads over tiles and backdrop alike.
Shown card(const std::string& text, double cx, double cy, double size) {
  const auto& screen = shell::screen();
  const auto& font = shell::settings().plainFont;
  Shown out;
  out.group = platform::newGroup(screen.topLayer);
  out.group->name = "whyHere";
  const auto& tc = shell::edition().titleColor;
  shadowText::Style style{{60, 60, 60}, 0.6, 1};
  style.cardAlpha = 0.92;
  style.card = shadowText::readingCard({tc.r, tc.g, tc.b}, style.cardAlpha);
  style.maxCardWidth = screen.screenWidth - 20;
  const int chars = int(screen.screenWidth / (size * 0.5));
  // Kept whole on the screen: the card's half width from either side.
  const double half = std::min(platform::textWidth(text, font, size) / 2 + size, style.maxCardWidth / 2);
  cx = std::clamp(cx, screen.minVisX + half + 10, screen.maxVisX - half - 10);
  cy = std::clamp(cy, screen.minVisY + 2 * size, screen.maxVisY - 2 * size);
  shadowText::make(out.group, text, font, size, chars, 1, cx, cy, style);
  out.text = text;
  out.x = cx;
  out.y = cy;
  return out;
}

void longPress() {
  auto& s = *theState;
  s.pressTimer = 0;
  auto* t = mapView::tileAt({s.pressX, s.pressY});
  if (!t) return;
  int rings = 0;
  for (const auto& other : mapModel::model().tiles)
    if (other.show) rings = std::max(rings, other.ring);
  removeLine();
  const auto b = mapView::drawnBounds(*t);
  s.line = card(line(t->story->matchedKeywords, t->ring, rings), (b.xMin + b.xMax) / 2, b.yMin - 24, 20);
  s.lineTimer = platform::timer::performWithDelay(kLineShownMs, [] {
    theState->lineTimer = 0;
    removeLine();
  });
  if (s.tapCatcher) s.tapCatcher->removeSelf();
  s.tapCatcher = platform::newRect(shell::screen().topLayer, s.pressX, s.pressY, 4 * kLongPressSlop, 4 * kLongPressSlop);
  s.tapCatcher->setVisible(false);
  s.tapCatcher->setHitTestable(true);
  s.tapCatcher->addTapListener([](const platform::TapEvent&) { return true; });
}

}  // namespace

void onTouch(const platform::TouchEvent& ev) {
  auto& s = *theState;
  using P = platform::TouchEvent::Phase;
  if (ev.phase == P::Began) s.down.insert(ev.id);
  if (ev.phase == P::Ended || ev.phase == P::Cancelled) s.down.erase(ev.id);
  if (ev.phase == P::Began && s.down.size() > 1) {
    cancelPress();  // a second finger: a pinch or twist, no press
    return;
  }
  if (ev.phase == P::Began) {
    removeLine();
    cancelPress();
    if (s.tapCatcher) s.tapCatcher->removeSelf();
    s.tapCatcher.reset();
    s.pressId = ev.id;
    s.pressX = ev.x;
    s.pressY = ev.y;
    s.pressTimer = platform::timer::performWithDelay(kLongPressMs, longPress);
    return;
  }
  if (ev.id != s.pressId) return;
  if (ev.phase == P::Moved && std::hypot(ev.x - s.pressX, ev.y - s.pressY) <= kLongPressSlop) return;
  cancelPress();
  // The catcher outlives the lifting by a frame: the window's tap comes just after it.
  if (ev.phase != P::Moved && s.tapCatcher)
    platform::timer::performWithDelay(0, [] {
      auto& st = *theState;
      if (st.tapCatcher && st.pressId < 0) st.tapCatcher->removeSelf(), st.tapCatcher.reset();
    });
}

void showLeftOut(std::optional<int> leftOut) {
  const auto& screen = shell::screen();
  auto& s = *theState;
  removeShown(s.note);
  const std::string text = leftOutText(leftOut);
  if (text.empty()) return;
  s.note = card(text, (screen.minVisX + screen.maxVisX) / 2, screen.maxVisY - 30, 18);
}

void end() {
  auto& s = *theState;
  cancelPress();
  removeLine();
  removeShown(s.note);
  if (s.tapCatcher) s.tapCatcher->removeSelf();
  s.tapCatcher.reset();
}

platform::Json debugState() {
  auto& s = *theState;
  auto shown = [](const Shown& x) -> platform::Json {
    if (!x.group) return nullptr;
    return {{"text", x.text}, {"x", x.x}, {"y", x.y}};
  };
  return {{"line", shown(s.line)}, {"leftOut", shown(s.note)}};
}

}  // namespace whyHere
