// The simulator in-process: fresh starts, the virtual clock, input commands, the dump.
#include <gtest/gtest.h>

#include <ostream>

#include <QElapsedTimer>
#include <QImage>

#include "controls/retryBox.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "shell/run.h"
#include "shell/userState.h"
#include "tests/platform/loopbackServer.h"
#include "tests/support/fixtures.h"
#include "tests/platform/label.h"

namespace {

using platform::Json;
using testing_support::Docs;
using testing_support::simOptions;

// Each simulator gets its own documents folder, so process memory is the one thing that could
// carry state from one start to the next. The braces end one simulator before the next is made.
TEST(Simulator, EveryStartIsAfreshWithNothingLeftFromTheOneBefore) {
  Docs first, second, third;
  Json changed;
  {
    sim::Simulator s(simOptions(first));
    shell::setHelpPressed(1);
    shell::setTwitterUsername("left over");
    shell::addInsight(insight::newInsight(3, {}, ""));
    shell::setMarkRead("g");
    retryBox::setType(retryBox::Type::NoConnection);  // probes: a request is logged
    retryBox::show(false, true);
    s.window(768, 1024);  // a banner
    s.appEvent(platform::input::AppEvent::Suspend);
    s.keyBack();  // an open alert
    s.frames(10);
    // The dump is taken while the box, banner, alert and added insight are all in place. It must
    // differ from a fresh one, or the equality of the two later starts would prove nothing.
    changed = s.dump();
  }
  Json fresh, again;
  {
    sim::Simulator s(simOptions(second));
    fresh = s.dump();
  }
  {
    sim::Simulator s(simOptions(third));
    again = s.dump();
  }
  EXPECT_NE(changed, fresh);
  EXPECT_EQ(fresh, again);
  // A start logs one screen change by itself, so the clean log has one entry and is not empty.
  EXPECT_EQ(fresh["analytics"], Json::array({"ScreenChange: To Main Menu"}));
  EXPECT_EQ(fresh["requests"], Json::array());
  EXPECT_EQ(fresh["banner"], nullptr);
  EXPECT_EQ(fresh["alert"], nullptr);
  EXPECT_EQ(fresh["statusBox"]["type"], "NONE");
  EXPECT_EQ(fresh["statusBox"]["visible"], false);
  EXPECT_EQ(fresh["insights"].size(), 2u);
  EXPECT_EQ(fresh["helpPressed"], Json(std::vector<bool>(10, false)));
  EXPECT_EQ(fresh["isPortrait"], false);
  EXPECT_EQ(fresh["time"], 0);

  // Starting again on the first folder reads its files, not what was left in memory.
  sim::Simulator s(simOptions(first));
  EXPECT_EQ(shell::helpPressed(1), false);  // never saved
  EXPECT_FALSE(shell::twitterUsername());
  // Two is the count of a fresh start, so the insight added in the first block never reached this
  // folder's files.
  EXPECT_EQ(shell::insights().size(), 2u);
}

TEST(Simulator, WaitRunsTheFramesThatCoverTheTime) {
  Docs d;
  sim::Simulator s(simOptions(d));
  // A wait rounds up to whole frames of 1000/60 ms, about 16.67: 16.6 fits in one frame, 16.7
  // needs two, and 33.4 needs three because two cover only 33.33. Exact multiples such as 100,
  // 1000 and 15000 must not gain a frame through rounding.
  const std::pair<double, long> cases[] = {{0, 0},      {1, 1},      {16, 1},     {16.6, 1},  {16.7, 2},
                                           {17, 2},     {33.3, 2},   {33.4, 3},   {100, 6},   {1000, 60},
                                           {15000, 900}};
  for (const auto& [ms, frames] : cases) {
    // Only the difference counts, as all the cases share one simulator. A wait also hands no
    // remainder to the next: if it did, 16.7 after 1, 16 and 16.6 would cost one frame instead of
    // two.
    const long before = platform::frames::count();
    s.wait(ms);
    EXPECT_EQ(platform::frames::count() - before, frames) << ms;
  }
  const long before = platform::frames::count();
  s.frames(7);
  EXPECT_EQ(platform::frames::count() - before, 7);
  // The dumped time is the frame count times the frame length, which holds only if the count began
  // at zero for this simulator. The tolerance absorbs floating point error.
  EXPECT_NEAR(s.dump()["time"].get<double>(), double(platform::frames::count()) * platform::kFrameMs, 1e-6);
}

TEST(Simulator, LocalTimeStartsAtNowAndAdvancesWithTheVirtualClock) {
  Docs d;
  auto o = simOptions(d);
  o.now = sim::parseNow("2013-03-31T23:59:59");
  // Stops here if the text was refused, because an empty start time would make the simulator begin
  // at the real time and the checks below would fail for a misleading reason.
  ASSERT_TRUE(o.now);
  sim::Simulator s(o);
  EXPECT_EQ(platform::DateTime::now(), (platform::DateTime{2013, 3, 31, 23, 59, 59}));
  // Six months before 31 March 2013 is 31 September 2012, a day that does not exist, so it becomes
  // 1 October. The day is written without a leading zero.
  EXPECT_EQ(shell::insights()[0]->getStringDateTimeWindow(), "2012-10-1T00:00:00");  // six months: 31 Sept rolls
  s.wait(1000);
  // 1000 ms is exactly 60 frames, one second, which carries through minute, hour, day and month at
  // once.
  EXPECT_EQ(platform::DateTime::now(), (platform::DateTime{2013, 4, 1, 0, 0, 0}));
  // Six months before 1 April is 1 October with no rolling, so the text stays the same although
  // the date has moved on.
  EXPECT_EQ(shell::insights()[0]->getStringDateTimeWindow(), "2012-10-1T00:00:00");
  // The three refused forms are a date with no time part and a one-digit month, a month above 12,
  // and a trailing zone letter.
  EXPECT_FALSE(sim::parseNow("2013-3-31"));
  EXPECT_FALSE(sim::parseNow("2013-13-01T00:00:00"));
  EXPECT_FALSE(sim::parseNow("2013-03-31T00:00:00Z"));
}

TEST(Simulator, WithoutNowLocalTimeStartsAtTheRealTimeAndFollowsTheVirtualClock) {
  Docs d;
  auto o = simOptions(d);
  o.now.reset();
  sim::Simulator s(o);
  const auto start = platform::DateTime::now();
  s.wait(10 * 60 * 1000);  // ten virtual minutes take moments of real time
  const long long advanced = platform::DateTime::now().toEpochSeconds() - start.toEpochSeconds();
  EXPECT_GE(advanced, 600);
  // The upper bound leaves 30 seconds of slack for real time spent by the test. A clock that
  // simply followed real time would miss the lower bound, since the 36000 frames run far faster
  // than ten minutes.
  EXPECT_LE(advanced, 600 + 30);
}

TEST(Simulator, TouchTapAndDragReachTheSceneAsAFingerMakesThem) {
  Docs d;
  sim::Simulator s(simOptions(d));
  std::vector<std::string> got;
  // The pad must cover (90,110), (100,100) and (120,120), where the touches below begin; a touch
  // that begins elsewhere would not reach its listeners.
  auto pad = platform::newRect(shell::screen().topLayer, 100, 100, 100, 100);
  pad->addTouchListener([&](const platform::TouchEvent& e) {
    const char* names[] = {"began", "moved", "ended", "cancelled"};
    got.push_back(std::string(names[int(e.phase)]) + " " + std::to_string(int(e.x)) + "," + std::to_string(int(e.y)));
    // Focus ties this finger to the pad, so the moves to 200, 300 and 400 and the cancel at
    // (500,500) still arrive after the finger has left it.
    if (e.phase == platform::TouchEvent::Phase::Began) platform::input::setFocus(pad, e.id);
    return true;
  });
  pad->addTapListener([&](const platform::TapEvent& e) {
    got.push_back("tap " + std::to_string(int(e.x)) + "," + std::to_string(int(e.y)));
    return true;
  });
  s.tap(90, 110);
  EXPECT_EQ(got, (std::vector<std::string>{"began 90,110", "ended 90,110", "tap 90,110"}));
  got.clear();
  const long before = platform::frames::count();
  s.drag(100, 100, 400, 160, 3);
  EXPECT_EQ(platform::frames::count() - before, 3);  // one frame per step
  // Three steps split the way evenly: 300 / 3 = 100 across and 60 / 3 = 20 down. The finger lifts
  // at the last point, and a drag is not followed by a tap.
  EXPECT_EQ(got, (std::vector<std::string>{"began 100,100", "moved 200,120", "moved 300,140", "moved 400,160",
                                           "ended 400,160"}));
  got.clear();
  // Raw touches go out one phase at a time under a finger id the caller picks, here 2. A cancelled
  // touch makes no tap either.
  s.touch(platform::TouchEvent::Phase::Began, 2, 120, 120);
  s.touch(platform::TouchEvent::Phase::Cancelled, 2, 500, 500);
  EXPECT_EQ(got, (std::vector<std::string>{"began 120,120", "cancelled 500,500"}));
}

TEST(Simulator, TheDumpHoldsTheListedFields) {
  Docs d;
  sim::Simulator s(simOptions(d));
  Json j = s.dump();
  for (const char* key : {"currState", "prevState", "isPortrait", "screen", "insights", "currInsight", "helpPressed",
                          "statusBox", "banner", "alert", "analytics", "requests"})
    EXPECT_TRUE(j.contains(key)) << key;
  EXPECT_EQ(j["currState"], "mainMenu");
  EXPECT_EQ(j["prevState"], "mainMenu");
  EXPECT_TRUE(j["currInsight"].is_null());
  for (const char* key : {"_W", "_H", "minVisX", "minVisY", "maxVisX", "maxVisY", "screenWidth", "screenHeight"})
    EXPECT_TRUE(j["screen"][key].is_number()) << key;
  // An assertion that stops the test, since entries 0 and 1 are indexed below.
  ASSERT_EQ(j["insights"].size(), 2u);
  const Json& in = j["insights"][0];
  for (const char* key : {"id", "color", "timeWindow", "numItems"}) EXPECT_TRUE(in[key].is_number_integer()) << key;
  EXPECT_EQ(in["name"], "Monoclonal Antibodies");
  EXPECT_EQ(in["server"], "127.0.0.1:9");
  EXPECT_EQ(in["keywords"], Json::array({"Monoclonal Antibodies"}));
  EXPECT_EQ(in["categoriesFilters"], Json::array({1, 2, 3, 4, 5}));
  EXPECT_EQ(in["mediaFilters"], Json::array({1, 2, 3, 4, 5}));
  EXPECT_EQ(j["insights"][1]["color"], 4);
  EXPECT_EQ(j["helpPressed"].size(), 10u);
  for (const char* key : {"type", "visible", "alpha", "showing", "opened", "hiding", "lines"})
    EXPECT_TRUE(j["statusBox"].contains(key)) << key;
  EXPECT_TRUE(j["statusBox"]["type"].is_string());
  EXPECT_TRUE(j["statusBox"]["lines"].is_array());

  // The same fields follow what happens.
  retryBox::setType(retryBox::Type::ServerTimeout);
  retryBox::show(false, true);
  s.window(768, 1024);
  s.keyBack();
  shell::setCurrentInsight(shell::insights()[1]);
  j = s.dump();
  // The current insight is dumped as a plain number, 2 for the second one, and as null when none
  // is chosen.
  EXPECT_EQ(j["currInsight"], 2);
  EXPECT_EQ(j["isPortrait"], true);
  EXPECT_EQ(j["banner"]["lines"], Json::array({"Phone View", "High Readability"}));
  EXPECT_EQ(j["banner"]["alpha"], 1);
  EXPECT_EQ(j["statusBox"]["type"], "NONE");  // the turn made it afresh
  EXPECT_EQ(j["alert"]["title"], "Exit?");
  EXPECT_EQ(j["alert"]["message"], "Are you sure you want to exit this app?");
  EXPECT_EQ(j["alert"]["buttons"], Json::array({"Yes", "No"}));

  retryBox::setType(retryBox::Type::NoConnection);
  // Buttons count from 1 in the order dumped above, so 2 is No: the alert closes and the app goes
  // on.
  EXPECT_TRUE(s.alert(2));
  EXPECT_FALSE(s.alert(1));  // no alert open any more
  s.appEvent(platform::input::AppEvent::Start);
  s.idle();  // the connectivity probe's answer
  j = s.dump();
  EXPECT_EQ(j["alert"], nullptr);
  EXPECT_EQ(j["statusBox"]["type"], "NO_CONNECTION");
  EXPECT_EQ(j["statusBox"]["lines"], Json::array({"No Connection!", "Please check your Internet connection",
                                                   "and try again."}));
  // The log is compared whole, so a single probe is all that the two box types, the turn and the
  // start event may send between them.
  EXPECT_EQ(j["requests"], Json::array({{{"method", "GET"}, {"url", testing_support::kDeadProbe}}}));
  EXPECT_EQ(j["analytics"].back(), "OS: Opened app");
}

// One row of the table: the window size given to the simulator, then the orientation and the eight
// screen values expected from it.
struct Metrics {
  int w, h;
  bool portrait;
  double W, H, minVisX, minVisY, maxVisX, maxVisY, screenWidth, screenHeight;
};
// GoogleTest finds this function through the namespace of its argument and names a failing row as,
// say, 1280x800 instead of printing its raw bytes.
void PrintTo(const Metrics& c, std::ostream* os) { *os << c.w << "x" << c.h; }
class ScreenMetrics : public ::testing::TestWithParam<Metrics> {};
TEST_P(ScreenMetrics, FollowTheWindowAfterATurn) {
  const auto& c = GetParam();
  Docs d;
  // Start in the other orientation, so the window command turns the device.
  sim::Simulator s(simOptions(d, c.portrait ? 1024 : 768, c.portrait ? 768 : 1024));
  s.window(c.w, c.h);
  const Json j = s.dump();
  EXPECT_EQ(j["isPortrait"], c.portrait);
  const Json& m = j["screen"];
  const std::pair<const char*, double> want[] = {{"_W", c.W},           {"_H", c.H},
                                                 {"minVisX", c.minVisX}, {"minVisY", c.minVisY},
                                                 {"maxVisX", c.maxVisX}, {"maxVisY", c.maxVisY},
                                                 {"screenWidth", c.screenWidth}, {"screenHeight", c.screenHeight}};
  for (const auto& [key, v] : want) EXPECT_NEAR(m[key].get<double>(), v, 1e-6) << key;
}
// The content is 1024x768, or 768x1024 in portrait, scaled by the smaller of the two window
// ratios; the spare length is split between both sides. For 1280x800 the scale is 800 / 768, the
// visible width 1280 * 768 / 800 = 1228.8, and the spare 204.8 gives -102.4 to 1126.4. A square
// window counts as landscape.
INSTANTIATE_TEST_SUITE_P(
    Windows, ScreenMetrics,
    ::testing::Values(Metrics{1024, 768, false, 1024, 768, 0, 0, 1024, 768, 1024, 768},
                      Metrics{768, 1024, true, 768, 1024, 0, 0, 768, 1024, 768, 1024},
                      Metrics{2048, 1536, false, 1024, 768, 0, 0, 1024, 768, 1024, 768},
                      Metrics{1280, 800, false, 1024, 768, -102.4, 0, 1126.4, 768, 1228.8, 768},
                      Metrics{800, 1280, true, 768, 1024, 0, -102.4, 768, 1126.4, 768, 1228.8},
                      Metrics{1024, 1024, false, 1024, 768, 0, -128, 1024, 896, 1024, 1024}));

TEST(Simulator, ShotsAreTheFrameAtTheWindowSize) {
  Docs d;
  sim::Simulator s(simOptions(d));
  const std::string a = d.file("a.png"), b = d.file("b.png");
  ASSERT_TRUE(s.shot(a));
  s.window(768, 1024);
  ASSERT_TRUE(s.shot(b));
  // An image that cannot be read has size 0x0, so this also proves that the file holds a readable
  // picture.
  EXPECT_EQ(QImage(QString::fromStdString(a)).size(), QSize(1024, 768));
  EXPECT_EQ(QImage(QString::fromStdString(b)).size(), QSize(768, 1024));
  // Missing folders are not created; the call reports failure by its result.
  EXPECT_FALSE(s.shot(d.file("no/such/folder/c.png")));
}

TEST(Simulator, IdleWaitsForRequestsInFlightWithoutMovingTheClock) {
  Docs d;
  sim::Simulator s(simOptions(d));
  testing_support::LoopbackServer server;
  bool answered = false;
  platform::net::request({"GET", server.url("/x"), {}, ""}, [&](const platform::net::Response&) { answered = true; });
  const long before = platform::frames::count();
  EXPECT_TRUE(s.idle());
  EXPECT_TRUE(answered);
  EXPECT_EQ(platform::frames::count(), before);

  testing_support::LoopbackServer silent(testing_support::LoopbackServer::Mode::Silent);
  platform::net::request({"GET", silent.url("/"), {}, ""}, [](const platform::net::Response&) {});
  // The limit must run in real time, because the check below shows that no frame passes while
  // idling.
  EXPECT_FALSE(s.idle(200));  // gives up at its limit
  EXPECT_EQ(platform::frames::count(), before);
}

}  // namespace
