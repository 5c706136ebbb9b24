// Light text on the reading screens sits on a card or panel that gives it body-text contrast,
// measured on the colours the scene holds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "controls/contrast.h"
#include "platform/display.h"
#include "platform/stage.h"
#include "tests/support/appFixture.h"

using testing_support::App;

namespace {

util::RGB rgbOf(const platform::Color& c) {
  return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
}

bool visible(const platform::DisplayObject& o) {
  for (const platform::DisplayObject* p = &o; p; p = p->parent().get())
    if (!p->isVisible() || p->alpha() <= 0) return false;
  return true;
}

bool contains(const platform::Bounds& b, double x, double y) {
  return x >= b.xMin && x <= b.xMax && y >= b.yMin && y <= b.yMax;
}

// What a text is drawn on: the last shape drawn before it under its centre, composed over white,
// the lightest a picture beneath can be. No shape: the picture itself, taken as white.
util::RGB backgroundOf(const platform::Text& t) {
  const auto b = t.contentBounds();
  const double cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
  const platform::DisplayObject* child = &t;
  for (auto parent = t.parent(); parent; child = parent.get(), parent = parent->parent()) {
    const auto& kids = parent->children();
    std::size_t i = 0;
    while (i < kids.size() && kids[i].get() != child) ++i;
    while (i-- > 0) {
      const auto& k = kids[i];
      if (k->kind() != platform::ObjectKind::Rect && k->kind() != platform::ObjectKind::RoundedRect &&
          k->kind() != platform::ObjectKind::Circle)
        continue;
      if (!visible(*k) || !contains(k->contentBounds(), cx, cy)) continue;
      const auto fill = static_cast<const platform::Shape&>(*k).fillColor();
      return contrast::over(rgbOf(fill), fill.a * k->alpha(), {255, 255, 255});
    }
  }
  return {255, 255, 255};
}

struct Screen {
  const char* name;
  int w, h;
  std::function<void(App&)> open;
};

void tapHelp(App& a) { a.sim->tap(a.state().screen.maxVisX - 20, a.state().screen.minVisY + 20); }

class ReadingContrast : public ::testing::TestWithParam<Screen> {};

TEST_P(ReadingContrast, LightTextReachesBodyTextContrast) {
  App a;
  a.w = GetParam().w;
  a.h = GetParam().h;
  a.start();
  a.sim->frames(2);
  GetParam().open(a);
  a.sim->frames(40);
  int checked = 0;
  std::function<void(const platform::GroupPtr&)> walk = [&](const platform::GroupPtr& g) {
    for (const auto& k : g->children()) {
      if (k->kind() == platform::ObjectKind::Group) walk(std::static_pointer_cast<platform::Group>(k));
      if (k->kind() != platform::ObjectKind::Text || !visible(*k)) continue;
      const auto& t = static_cast<const platform::Text&>(*k);
      const auto b = t.contentBounds();
      const auto& s = a.state().screen;
      // Off screen: another page of the strip, the closed configure panel.
      if (t.text().empty() || b.xMax < s.minVisX || b.xMin > s.maxVisX || b.yMax < s.minVisY || b.yMin > s.maxVisY)
        continue;
      const auto fg = rgbOf(t.fillColor());
      if (contrast::luminance(fg) < 0.5) continue;  // dark shadows and dark text
      ++checked;
      EXPECT_GE(contrast::ratio(fg, backgroundOf(t)), 4.5) << '"' << t.text() << '"';
    }
  };
  walk(platform::stage::root());
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ReadingContrast,
    ::testing::Values(
        Screen{"helpScreenLandscape", 1024, 768, tapHelp}, Screen{"helpScreenPortrait", 768, 1024, tapHelp},
        Screen{"helpScreenLastPage", 1024, 768,
               [](App& a) {
                 tapHelp(a);
                 for (int i = 0; i < 9; ++i) a.sim->drag(900, 400, 300, 400, 5);
               }},
        Screen{"aboutLandscape", 1024, 768, [](App& a) { a.sim->tap(1024 - 30 - 54 - 138 - 143 - 143, 0.95 * 768); }},
        Screen{"aboutPortrait", 768, 1024, [](App& a) { a.sim->tap(768 - 30 - 75.6 - 3 * 151.2 - 100, 0.95 * 1024); }},
        Screen{"mapLandscape", 1024, 768, [](App& a) { a.sim->tap(140, 170); }},
        Screen{"mapPortrait", 768, 1024, [](App& a) { a.sim->tap(140, 190); }},
        Screen{"helpPopupPageTwo", 1024, 768,
               [](App& a) {
                 // Page 1 is a picture: open it, close it and open the next hint's page.
                 a.sim->wait(5000);
                 auto h = a.dump()["mainMenu"]["hints"][0];
                 a.sim->tap(h["x"].get<double>(), h["y"].get<double>());
                 a.sim->tap(512 + 0.95 * 1024 / 2 - 0.59 * 64, 384 - 0.7 * 768 / 2 + 0.59 * 64);
                 a.sim->wait(8000);
                 h = a.dump()["mainMenu"]["hints"][0];
                 a.sim->tap(h["x"].get<double>(), h["y"].get<double>());
                 ASSERT_EQ(a.dump()["helpPopup"]["page"], 2);
               }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
