#include "map/filterTabs.h"

#include <cmath>

#include "controls/retryBox.h"
#include "map/tileSelection.h"
#include "platform/device.h"
#include "platform/input.h"
#include "shell/run.h"
#include "shell/perRun.h"
#include "editing/configScreen.h"
#include "map/mapModel.h"

namespace filterTabs {

namespace {
constexpr int kCategoryOrder[5] = {1, 2, 3, 4, 5};  // News, Science, Patient, Resources, Jobs
constexpr int kMediaOrder[5] = {5, 4, 2, 3, 1};     // Web, Twitter, Blogs, Youtube, Podcasts
const platform::Color kDark = platform::Color::rgb255(61, 61, 61);
const platform::Color kLight = platform::Color::rgb255(183, 183, 183);

struct State {
  Tab categories, media;
  bool built = false;
};
shell::PerRun<State> theState;
State& state() { return *theState; }

std::string pictureOf(Family f, int kind) {
  return "images/" + (f == Family::Media ? insight::mediaPicture(kind) : insight::categoryPicture(kind)) + ".png";
}

const std::string& nameOf(Family f, int kind) {
  return f == Family::Media ? insight::mediaString(kind) : insight::categoryString(kind);
}

void onTouchTab(Tab& t, const platform::TouchEvent& e) {
  using P = platform::TouchEvent::Phase;
  if (retryBox::busy() || configScreen::slideState().opened) return;
  if (e.phase == P::Began) {
    platform::input::setFocus(t.background, e.id);
    t.oldX = e.x;
    t.oldY = e.y;
  } else if (e.phase == P::Moved) {
    const double dx = e.x - t.oldX, dy = e.y - t.oldY;
    t.oldX = e.x;
    t.oldY = e.y;
    switch (swipeFor(dx, dy, t.opened)) {
      case Swipe::Open: t.opening = true; break;
      case Swipe::Close: t.closing = true; break;
      case Swipe::None: break;
    }
  } else {
    platform::input::releaseFocus(e.id);
  }
}

void onTapFilterVisible(Tab& t, Icon& icon) {
  const auto& panel = configScreen::slideState();
  if (!icon.tappable || panel.opening || panel.closing || panel.opened || retryBox::busy() ||
      mapModel::tilesFading() || !shell::currentInsight())
    return;
  int shownCount = 0;
  for (const auto& i : t.icons)
    if (i.drawn && i.image && i.image->alpha() > 0.99) ++shownCount;
  bool shown;
  if (icon.image->alpha() > 0.99) {
    if (shownCount <= 1) return;  // the last shown kind stays shown
    icon.image->setAlpha(0.5);
    shown = false;
  } else {
    icon.image->setAlpha(1);
    shown = true;
  }
  platform::sound::play(shell::settings().sounds.click);
  if (t.family == Family::Categories) shell::currentInsight()->setCategoriesFilterVisible(icon.kind, shown);
  else shell::currentInsight()->setMediaFilterVisible(icon.kind, shown);
  platform::analytics::logEvent("Cloud View: Toggle " + nameOf(t.family, icon.kind) + (shown ? " on" : " off"));
  icon.label->setFillColor(shown ? kDark : kLight);
  tileSelection::updateTilesNews();
}

void buildTab(Tab& t, Family f) {
  const bool portrait = shell::screen().isPortrait.value_or(false);
  t = Tab{};
  t.family = f;
  t.group = platform::newGroup(shell::screen().overlayLayer);
  t.group->name = f == Family::Categories ? "categoriesTab" : "mediaTab";
  const double backH = portrait ? 160 : 140;
  double width, height;
  if (portrait) {
    width = 250;
    height = (shell::screen().screenHeight - backH / 2) / 2 - 20;
    auto bg = platform::newRoundedRect(t.group, 0, height / 2, width, height, 20);
    // Nearly opaque, like the configure panel's body: what passes beneath does not show through
    // the icons, and the labels read when the tab is out.
    bg->setFillColor(platform::Color::rgb255(246, 249, 250, 240));
    bg->setStrokeColor({1, 1, 1, 1});
    bg->setStrokeWidth(4);
    t.background = bg;
    const double top = shell::screen().minVisY + 10 + backH / 2;
    t.group->setY(f == Family::Categories ? top : top + height + 5);
    t.xLimit = shell::screen().minVisX - width / 6;
    t.xOut = shell::screen().minVisX + 0.4 * width;
  } else {
    width = 157;
    height = 187;
    auto bg = platform::newImage(t.group, "images/categoriesTabOpened.png", width, height);
    bg->setAnchor(0, 0.5);
    t.background = bg;
    t.group->setY(shell::screen().minVisY + shell::screen().screenHeight * (f == Family::Categories ? 0.25 : 0.75));
    t.xLimit = shell::screen().minVisX - width / 2;
    t.xOut = shell::screen().minVisX;
  }
  t.background->setHitTestable(true);
  const double d = portrait ? 74 : 28;
  const double s = std::round((height - 40) / 10);
  const int* order = f == Family::Categories ? kCategoryOrder : kMediaOrder;
  for (int i = 0; i < 5; ++i) {
    double x, y;
    if (portrait) {
      x = width / 2 - d / 2 - 8;
      y = 20 + (2 * (i + 1) - 1) * s;
    } else {
      // An arc that bulges to the right, inside the half of the face that shows while the tab is in.
      const double u = (i - 2) / 2.0;
      y = u * 68;
      x = 112 + 18 * (1 - u * u);
    }
    Icon& ic = t.icons[std::size_t(i)];
    ic.kind = order[i];
    ic.slot = platform::newCircle(t.group, x, y, d / 2);
    // An empty place: a faint ring, not a blank disc, until a kind is present.
    ic.slot->setFillColor({0, 0, 0, 0});
    ic.slot->setStrokeColor(platform::Color::rgb255(61, 61, 61, 70));
    ic.slot->setStrokeWidth(portrait ? 3 : 1.5);
    ic.label = platform::newText(t.group, nameOf(f, ic.kind), x - d / 2 - 5, y, shell::settings().plainFont, portrait ? 42 : 14);
    ic.label->setAnchor(1, 0.5);
    ic.label->setFillColor(kLight);
    ic.label->setAlpha(0);
  }
  const double arrowSize = portrait ? 42 : 24;
  t.arrow = platform::newImage(t.group, "images/btn_back.png", arrowSize, arrowSize);
  t.arrow->setPosition(portrait ? -width / 2 + 30 : 16, portrait ? height - 30 : 0);
  t.arrow->setAlpha(0);
  t.group->setX(t.xLimit);
  const Family fam = f;
  t.background->addTouchListener([fam](const platform::TouchEvent& e) {
    if (Tab* tb = tab(fam)) onTouchTab(*tb, e);
    return true;
  });
  t.background->addTapListener([](const platform::TapEvent&) { return true; });
}

void drawIcon(Tab& t, Icon& ic) {
  if (ic.drawn) return;
  const double d = ic.slot->width();
  ic.image = platform::newImage(t.group, pictureOf(t.family, ic.kind), d, d);
  ic.image->setPosition(ic.slot->x(), ic.slot->y());
  ic.drawn = true;
  const Family fam = t.family;
  const int kind = ic.kind;
  ic.image->addTapListener([fam, kind](const platform::TapEvent&) {
    Tab* tb = tab(fam);
    if (!tb) return true;
    for (auto& i : tb->icons)
      if (i.kind == kind) onTapFilterVisible(*tb, i);
    return true;
  });
}

void presence(Tab& t, const std::array<bool, 5>& present) {
  for (auto& ic : t.icons) {
    if (present[std::size_t(ic.kind - 1)]) {
      drawIcon(t, ic);
      ic.image->setAlpha(1);
      ic.tappable = true;
      ic.label->setFillColor(kDark);
    } else {
      if (ic.image) ic.image->setAlpha(0.2);
      ic.tappable = false;
      ic.label->setFillColor(kLight);
    }
  }
}

platform::Json tabState(const Tab& t) {
  platform::Json icons = platform::Json::array();
  for (const auto& ic : t.icons) {
    const auto c = ic.label->fillColor();
    icons.push_back({{"kind", nameOf(t.family, ic.kind)},
                     {"drawn", ic.drawn},
                     {"alpha", ic.image ? ic.image->alpha() : 0.0},
                     {"labelColor", {std::lround(c.r * 255), std::lround(c.g * 255), std::lround(c.b * 255)}}});
  }
  return {{"x", t.group->x()}, {"opened", t.opened}, {"opening", t.opening}, {"closing", t.closing}, {"icons", icons}};
}
}  // namespace

Swipe swipeFor(double dx, double dy, bool opened) {
  if (!(std::fabs(dy) < std::fabs(dx) / 2)) return Swipe::None;
  if (opened && dx < -8) return Swipe::Close;
  if (!opened && dx > 8) return Swipe::Open;
  return Swipe::None;
}

bool slideStep(Tab& t, double labelStep) {
  auto fadeLabels = [&](double delta) {
    double alpha = 0;
    for (auto& ic : t.icons) {
      alpha = std::clamp(ic.label->alpha() + delta, 0.0, 1.0);
      ic.label->setAlpha(alpha);
    }
    if (t.arrow) t.arrow->setAlpha(alpha);
  };
  if (t.opening) {
    fadeLabels(labelStep);
    t.group->setX(t.group->x() + t.deltaX);
    t.deltaX = std::min(t.deltaX + 1, 25.0);
    if (t.group->x() > t.xOut) {
      t.group->setX(t.xOut);
      t.deltaX = 1;
      t.opening = false;
      t.opened = true;
    }
    return true;
  }
  if (t.closing) {
    fadeLabels(-labelStep);
    t.group->setX(t.group->x() - t.deltaX);
    t.deltaX = std::min(t.deltaX + 1, 25.0);
    if (t.group->x() < t.xLimit) {
      t.group->setX(t.xLimit);
      t.deltaX = 1;
      t.closing = false;
      t.opened = false;
    }
    return true;
  }
  return false;
}

void build() {
  auto& s = state();
  buildTab(s.categories, Family::Categories);
  buildTab(s.media, Family::Media);
  s.built = true;
}

void remove() {
  auto& s = state();
  for (Tab* t : {&s.categories, &s.media}) {
    if (t->group) t->group->removeSelf();
    *t = Tab{};
  }
  s.built = false;
}

Tab* tab(Family f) {
  auto& s = state();
  if (!s.built) return nullptr;
  return f == Family::Categories ? &s.categories : &s.media;
}

void updatePresence(const std::array<bool, 5>& categoriesPresent, const std::array<bool, 5>& mediaPresent) {
  auto& s = state();
  if (!s.built) return;
  presence(s.categories, categoriesPresent);
  presence(s.media, mediaPresent);
}

void update() {
  auto& s = state();
  if (!s.built) return;
  const double step = 5 * shell::settings().layout.speedItemFadeInOut;
  slideStep(s.categories, step);
  slideStep(s.media, step);
}

platform::Json debugState() {
  auto& s = state();
  if (!s.built) return nullptr;
  return {{"categories", tabState(s.categories)}, {"media", tabState(s.media)}};
}

}  // namespace filterTabs
