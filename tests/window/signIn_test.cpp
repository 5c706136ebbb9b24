// The share popup's sign-in web views in the real window, from opening to the result shown and
// back: the page is driven with real keys, and the app's window must go on drawing afterwards.
#include <gtest/gtest.h>

#include "tests/window/windowHarness.h"

namespace {

using platform::Json;
using windowTesting::AppWindow;

// The share popup's rows and the compose screen's buttons, in a window of w x h.
struct SharePlaces {
  double rowX, rowY[4];  // Twitter, Facebook, LinkedIn, Mail
  double shareX, cancelX, buttonY;
};
SharePlaces sharePlaces(int w, int h) {
  SharePlaces p{w / 2.0, {}, 0.8 * w - 2, 0.2 * w - 2, 0.5 * h - 5 - 62.25 / 2 - 2};
  const double ys[] = {-3.0 / 8, -1.0 / 8, 1.0 / 8, 3.0 / 8};
  for (int i = 0; i < 4; ++i) p.rowY[i] = h / 2.0 + ys[i] * 750;
  return p;
}

Json openAppShare(AppWindow& w, int width, int height) {
  const auto b = windowTesting::menuButtons(width, height);
  return w.step("the share popup opens", [&] { w.click(b.share, b.y); },
                [](const Json& d) { return d["sharePopup"].is_object(); });
}

// The web view's bar, in the app's title colour, across the top of a shot of the page.
bool barShown(const QImage& page) {
  const QColor c = page.pixelColor(page.width() / 2, 8);
  return std::abs(c.red() - 54) < 12 && std::abs(c.green() - 96) < 12 && std::abs(c.blue() - 121) < 12;
}

struct Target {
  const char* name;
  int row;
  bool composes;           // a compose screen comes first
  const char* pageTitle;   // the sign-in page's
  const char* service;
  const char* statusType;  // what the status box says afterwards, or the title of the alert that does
  const char* account;     // typed into the page's account field, where it has one
};

class SignIn : public ::testing::TestWithParam<Target> {};

// Opens the target's sign-in page from the menu's share popup; the web view's window.
unsigned long openSignIn(AppWindow& w, const Target& t, int width, int height) {
  const auto p = sharePlaces(width, height);
  openAppShare(w, width, height);
  if (t.composes) {
    w.step(std::string("the ") + t.name + " compose screen", [&] { w.click(p.rowX, p.rowY[t.row]); },
           [](const Json& d) { return d["sharePopup"]["isShowingInput"] == true && d["textField"].is_object(); });
    w.click(p.shareX, p.buttonY);
  } else {
    w.click(p.rowX, p.rowY[t.row]);
  }
  w.waitFor([](const Json& d) { return d["webView"].is_object(); }, "the web view opens");
  // The page's own window; a page drawn inside the app's window is driven there.
  unsigned long web = w.findWindow(std::string("^Orvena sign-in: ") + t.pageTitle, 8000);
  if (!web) {
    w.shot();  // finds the app's window again if it was made anew
    web = w.windowId();
  }
  // The page's text drawn below the bar.
  QElapsedTimer clock;
  clock.start();
  auto drawn = [&] {
    const QImage s = w.shotOf(web);
    for (int y = 80; y < s.height(); y += 2)
      for (int x = 0; x < s.width(); x += 2)
        if (qGray(s.pixel(x, y)) < 80) return true;
    return false;
  };
  while (web && !drawn() && clock.elapsed() < 10000) QThread::msleep(30);
  return web;
}

TEST_P(SignIn, FromThePageToTheResultAndTheWindowKeepsDrawing) {
  const Target t = GetParam();
  AppWindow w;
  const unsigned long appWindow = w.windowId();
  const unsigned long web = openSignIn(w, t, 1024, 768);
  ASSERT_NE(web, 0u);
  // The page fills the app's window.
  const QImage page = w.shotOf(web);
  EXPECT_EQ(page.size(), QSize(1024, 768));
  EXPECT_TRUE(barShown(page));
  w.save(page, std::string("signin-") + t.name);
  auto& social = windowTesting::socialServices();
  const auto before = social.posts().size();
  // The account typed into the page's field where it has one, then Tab to the allow button.
  if (t.composes) {
    w.keyIn(web, "Tab");
    w.keyIn(web, "ctrl+a");
    w.typeIn(web, t.account);
  }
  w.keyIn(web, "Tab");
  w.keyIn(web, "Return");
  if (!t.composes) {
    // Facebook: the feed dialog follows in the same view (past the story's link).
    w.waitFor([](const Json& j) { return j["webView"].is_object() && j["webView"]["url"].get<std::string>().find("dialog/feed") != std::string::npos; },
              "the feed dialog");
    if (web != w.windowId()) ASSERT_NE(w.windowNamed("^Orvena sign-in: Post to Facebook$"), 0u);
    else QThread::msleep(1500);
    w.keyIn(web, "Tab");
    w.keyIn(web, "Tab");
    w.keyIn(web, "Return");
  }
  Json d = w.waitFor([&](const Json& j) { return j["webView"].is_null() && social.posts().size() > before; },
                     "the post went out and the web view closed");
  EXPECT_EQ(social.posts().back().service, t.service);
  if (t.composes) {
    EXPECT_EQ(social.posts().back().user, t.account);
  }
  if (web != w.windowId()) {
    EXPECT_FALSE(w.windowShown(web));
  }
  if (!t.composes) {
    // Facebook's result comes in an alert over the window.
    d = w.waitFor([](const Json& j) { return j["alert"].is_object(); }, "the result's alert");
    EXPECT_EQ(d["alert"]["title"], t.statusType);
    const unsigned long alert = w.windowNamed(std::string("^") + t.statusType + "$");
    EXPECT_TRUE(w.geometryOf(w.windowId()).contains(w.geometryOf(alert)));
    w.save(w.shotOf(alert), std::string("signin-result-") + t.name);
    w.keyIn(alert, "Return");
    w.waitFor([](const Json& j) { return j["alert"].is_null(); }, "the alert answered");
  } else {
    d = w.waitFor([&](const Json& j) { return j["statusBox"]["type"] == t.statusType && j["statusBox"]["alpha"] > 0.9; },
                  std::string("the status box says ") + t.statusType);
    // The result must reach the screen, not only the app's state.
    const QImage shown = w.shot();
    w.save(shown, std::string("signin-result-") + t.name);
    EXPECT_GT(windowTesting::differingShare(shown, page, 8), 0.01);
  }
  w.shot();
  EXPECT_EQ(w.windowId(), appWindow) << "the app's window was made anew";
  // And the window goes on drawing: back closes the popup on screen.
  w.waitFor([](const Json& j) { return !j["statusBox"]["showing"].get<bool>() && !j["statusBox"]["opened"].get<bool>(); },
            "the status box gone", 15000);
  w.step("back closes the share popup", [&] { w.key("Escape"); }, [](const Json& j) { return j["sharePopup"].is_null(); });
}

TEST_P(SignIn, ATurnAndBackOnThePageCloseItAndTheWindowKeepsDrawing) {
  const Target t = GetParam();
  AppWindow w({768, 1024});
  const unsigned long web = openSignIn(w, t, 768, 1024);
  ASSERT_NE(web, 0u);
  EXPECT_EQ(w.shotOf(web).size(), QSize(768, 1024));
  EXPECT_TRUE(barShown(w.shotOf(web))) << "the page is not over the window";
  // The device turns with the page open: the page follows the window.
  w.resize(1024, 768);
  w.waitFor([](const Json& j) { return j["isPortrait"] == false && j["webView"].is_object(); }, "the turn");
  QElapsedTimer clock;
  clock.start();
  while (w.shotOf(web).size() != QSize(1024, 768) && clock.elapsed() < 5000) QThread::msleep(30);
  while (!barShown(w.shotOf(web)) && clock.elapsed() < 5000) QThread::msleep(30);
  EXPECT_EQ(w.shotOf(web).size(), QSize(1024, 768));
  EXPECT_TRUE(barShown(w.shotOf(web))) << "the page is not over the turned window (shown: " << w.windowShown(web)
                                       << ", " << w.findWindow("^Orvena sign-in", 100) << " vs " << web << ")";
  w.save(w.shotOf(web), std::string("signin-turned-") + t.name);
  // The bar's back button, at the top left.
  w.clickIn(web, 50, 28);
  w.waitFor([](const Json& j) { return j["webView"].is_null(); }, "the web view closed");
  if (web != w.windowId()) {
    EXPECT_FALSE(w.windowShown(web));
  }
  Json d = w.dump();
  EXPECT_TRUE(d["sharePopup"].is_object());
  EXPECT_EQ(d["sharePopup"]["isShowingInput"], false);
  w.step("back closes the share popup", [&] { w.key("Escape"); }, [](const Json& j) { return j["sharePopup"].is_null(); });
}

// The compose screen takes real keys; the mail row without a mail client says so over the popup.
TEST(ShareWindow, ComposeTakesTypedTextAndMailWithoutAClientSaysSo) {
  for (auto [width, height] : {std::pair{1024, 768}, std::pair{768, 1024}}) {
    AppWindow w({width, height});
    const auto p = sharePlaces(width, height);
    openAppShare(w, width, height);
    QThread::msleep(600);
    const auto b = windowTesting::menuButtons(width, height);
    const QImage popup = w.shot(), simulated = windowTesting::simShot(
        "frames 2\ntap " + std::to_string(b.share) + " " + std::to_string(b.y) + "\nframes 60", width, height);
    w.save(popup, "share-" + std::to_string(width));
    EXPECT_LT(windowTesting::differingShare(popup, simulated, 40), 0.005) << "the share popup differs from the simulator's";
    Json d = w.step("the LinkedIn compose screen", [&] { w.click(p.rowX, p.rowY[2]); },
                    [](const Json& j) { return j["textField"].is_object(); });
    const std::string text = d["textField"]["text"];
    QThread::msleep(300);
    w.save(w.shot(), "compose-" + std::to_string(width));
    // The box opens at the start of its text: a click on its first line and typed keys go there.
    const Json f = d["textField"];
    const double left = f["x"].get<double>() - f["width"].get<double>() / 2 + 16;
    const double top = f["y"].get<double>() - f["height"].get<double>() / 2 + 18;
    d = w.step("typing into the box", [&] { w.click(left, top); w.key("Home"); w.type("Read: "); },
               [&](const Json& j) { return j["sharePopup"]["txt"] == "Read: " + text; });
    w.step("cancel", [&] { w.click(p.cancelX, p.buttonY); },
           [](const Json& j) { return j["sharePopup"]["isShowingInput"] == false && j["textField"].is_null(); });
    d = w.step("the mail row", [&] { w.click(p.rowX, p.rowY[3]); },
               [](const Json& j) { return j["statusBox"]["type"] == "NO_EMAIL_ACCOUNT" && j["statusBox"]["alpha"] > 0.9; });
    EXPECT_TRUE(d["sharePopup"].is_object());
    const QImage shown = w.shot();
    w.save(shown, "nomail-" + std::to_string(width));
    // The message lies over the popup: the middle of the window is the box's white.
    EXPECT_GT(qGray(shown.pixel(width / 2, height / 2 + 40)), 240) << "the message is hidden";
  }
}

INSTANTIATE_TEST_SUITE_P(Window, SignIn,
                         ::testing::Values(Target{"Twitter", 0, true, "Authorize Orvena to use your account?", "twitter",
                                                  "TWITTER_SUCCESS", "window_user"},
                                           Target{"Facebook", 1, false, "Log in to Facebook", "facebook", "Success", ""},
                                           Target{"LinkedIn", 2, true, "Authorize Orvena to use your account?",
                                                  "linkedin", "LINKEDIN_SUCCESS", "Ada Window"}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
