// The screens without motion in the real window: the main menu, the help screen and its
// pages, the about screen and its links, in both orientations. Each step's state comes from
// the window's own dump, its picture must follow, and a still screen looks as the simulator
// draws it.
#include <gtest/gtest.h>

#include "tests/window/windowHarness.h"

namespace {

using platform::Json;
using windowTesting::AppWindow;

// The hints pulse: their discs are left out of a comparison.
std::vector<QRect> hintDiscs(const Json& d) {
  std::vector<QRect> m;
  if (d["mainMenu"].is_object())
    for (const auto& h : d["mainMenu"]["hints"]) m.emplace_back(int(h["x"].get<double>()) - 40, int(h["y"].get<double>()) - 40, 80, 80);
  return m;
}

void expectLooksAsSimulated(AppWindow& w, const Json& d, const std::string& script, int width, int height,
                            const std::string& name) {
  const QImage real = w.shot(), simulated = windowTesting::simShot(script, width, height);
  w.save(real, name);
  const double share = windowTesting::differingShare(real, simulated, 40, hintDiscs(d));
  EXPECT_LT(share, 0.005) << name << ": the window differs from the simulator's shot in " << share * 100
                          << " % of its pixels";
}

struct Orientation {
  int w, h;
  const char* name;
};
class Screens : public ::testing::TestWithParam<Orientation> {};

TEST_P(Screens, MenuHelpPagesAndAboutLookAsSimulatedAndFollowEachStep) {
  const auto o = GetParam();
  AppWindow w({o.w, o.h});
  Json d = w.dump();
  expectLooksAsSimulated(w, d, "frames 2", o.w, o.h, std::string("menu-") + o.name);

  // The help screen from the corner button; its pages by dragging; back with the key.
  d = w.step("help opens", [&] { w.click(o.w - 20, 20); },
             [](const Json& j) { return j["currState"] == "helpScreen" && j["helpScreen"].is_object(); });
  expectLooksAsSimulated(w, d, "frames 2\ntap " + std::to_string(o.w - 20) + " 20\nframes 60", o.w, o.h,
                         std::string("help-1-") + o.name);
  for (int page = 2; page <= 3; ++page) {
    d = w.step("help page " + std::to_string(page), [&] { w.drag(o.w * 0.7, o.h / 2.0, o.w * 0.4, o.h / 2.0, 5, 0); },
               [&](const Json& j) { return j["helpScreen"].is_object() && j["helpScreen"]["page"] == page; });
  }
  w.waitFor([&](const Json& j) { return j["helpScreen"]["stripX"] == -2.0 * o.w; }, "the strip settles on page 3");
  w.save(w.shot(), std::string("help-3-") + o.name);
  d = w.step("back to the menu", [&] { w.key("Escape"); }, [](const Json& j) { return j["currState"] == "mainMenu"; });

  // About, its partner links, and back through its own button.
  const auto b = windowTesting::menuButtons(o.w, o.h);
  d = w.step("about opens", [&] { w.click(b.about, b.y); }, [](const Json& j) { return j["currState"] == "aboutScreen"; });
  w.waitFor([](const Json& j) { return j["aboutScreen"].is_object(); }, "the about screen");
  QThread::msleep(300);
  expectLooksAsSimulated(w, w.dump(),
                         "frames 2\ntap " + std::to_string(b.about) + " " + std::to_string(b.y) + "\nframes 60", o.w,
                         o.h, std::string("about-") + o.name);
  w.click(0.25 * o.w, 0.75 * o.h);
  d = w.waitFor([](const Json& j) { return j["openedURLs"].size() == 1; }, "the first partner's site opened");
  EXPECT_EQ(d["openedURLs"][0], "https://www.tessaly-labs.example/");
  EXPECT_EQ(d["currState"], "aboutScreen");
  // No browser here: the link says so, and the about screen stays.
  d = w.waitFor([](const Json& j) { return j["alert"].is_object(); }, "the partner link's alert");
  EXPECT_EQ(d["alert"]["title"], "No web browser");
  w.keyIn(w.windowNamed("^No web browser$"), "Return");
  w.waitFor([](const Json& j) { return j["alert"].is_null(); }, "the alert answered");
  d = w.step("back from about", [&] { w.click(20, 20); }, [](const Json& j) { return j["currState"] == "mainMenu"; });

  // The new-Insight dialog over the menu, and the back key closing it.
  const Json create = d["mainMenu"]["createNewInsight"];
  const double cx = create["x"].get<double>(), cy = create["y"].get<double>();
  w.step("the new-Insight dialog", [&] { w.click(cx, cy); }, [](const Json& j) { return j["newInsightDialog"].is_object(); });
  QThread::msleep(600);
  expectLooksAsSimulated(w, w.dump(), "frames 2\ntap " + std::to_string(cx) + " " + std::to_string(cy) + "\nframes 60",
                         o.w, o.h, std::string("newInsight-") + o.name);
  w.step("back closes the dialog", [&] { w.key("Escape"); }, [](const Json& j) { return j["newInsightDialog"].is_null(); });
}

// Without a browser or a mail client each link says so; the back key's exit alert sits on the
// app's window in either orientation, and its Yes ends the app.
TEST_P(Screens, LinksWithoutABrowserOrMailClientSaySoAndTheExitAlertSitsOnTheWindow) {
  const auto o = GetParam();
  AppWindow w({o.w, o.h});
  const auto b = windowTesting::menuButtons(o.w, o.h);
  Json d = w.step("Website", [&] { w.click(b.website, b.y); }, [](const Json& j) { return j["alert"].is_object(); });
  EXPECT_EQ(d["alert"]["title"], "No web browser");
  EXPECT_EQ(d["openedURLs"][0], "https://www.orvena.example/");
  unsigned long alert = w.windowNamed("^No web browser$");
  w.save(w.shotOf(alert), std::string("nobrowser-") + o.name);
  w.keyIn(alert, "Return");
  w.waitFor([](const Json& j) { return j["alert"].is_null(); }, "the alert answered");
  d = w.step("Contact", [&] { w.click(b.contact, b.y); },
             [](const Json& j) { return j["statusBox"]["type"] == "NO_EMAIL_ACCOUNT" && j["statusBox"]["alpha"] > 0.9; });
  w.waitFor([](const Json& j) { return !j["statusBox"]["visible"].get<bool>(); }, "the message gone");

  w.key("Escape");
  d = w.waitFor([](const Json& j) { return j["alert"].is_object(); }, "the exit alert");
  EXPECT_EQ(d["alert"]["title"], "Exit?");
  alert = w.windowNamed("^Exit\\?$");
  const QRect box = w.geometryOf(alert), window = w.geometryOf(w.windowId());
  EXPECT_TRUE(window.contains(box)) << "the alert at " << box.x() << "," << box.y() << " " << box.width() << "x"
                                    << box.height() << " reaches out of the window";
  EXPECT_NEAR(box.center().x(), window.center().x(), 16);
  w.save(w.shotOf(alert), std::string("exit-") + o.name);
  w.keyIn(alert, "Return");  // Yes
  EXPECT_TRUE(w.ends()) << "Yes did not end the app";
}

INSTANTIATE_TEST_SUITE_P(Window, Screens,
                         ::testing::Values(Orientation{1024, 768, "landscape"}, Orientation{768, 1024, "portrait"}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
