// The frame clock with its timers and tweens: virtual time only, cancellation, quiet ends.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/native.h"
#include "platform/date.h"
#include "tests/support/fixtures.h"

namespace {

using namespace platform;
using testing_support::EngineFixture;

// Drives the engine frame by frame on a clock that moves only when a test calls step or
// advanceIdle, so timing is exact and nothing waits in real time. A plain step is one sixtieth of
// a second, while step with an argument covers that many milliseconds in a single frame. Timers,
// tweens, frame listeners and the local date all read this one clock. The later tests also cover
// when the engine asks its window for frames and when it wakes a window at rest.
class Clock : public ::testing::Test {
 protected:
  EngineFixture env;
  void frames(int n) {
    for (int i = 0; i < n; ++i) env.engine->step();
  }
};

TEST_F(Clock, AFifteenSecondTimerFiresOnTheFrameThatReachesIt) {
  int fired = 0;
  double firedAt = -1;
  const auto id = timer::performWithDelay(15000, [&] {
    ++fired;
    firedAt = frames::now();
  });
  EXPECT_NE(id, 0);
  // One frame is 1000/60 ms, so 899 frames end at 14983.3 ms and the 900th lands on 15000.
  // Stopping one frame short shows that the timer does not round down to an earlier frame.
  frames(899);  // 14983 ms
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(timer::pending(id));
  frames(1);
  EXPECT_EQ(fired, 1);
  EXPECT_NEAR(firedAt, 15000, 1e-6);
  EXPECT_EQ(frames::count(), 900);
  frames(100);
  EXPECT_EQ(fired, 1);  // one-shot
  EXPECT_FALSE(timer::pending(id));
  EXPECT_FALSE(timer::cancel(id));
}

TEST_F(Clock, CancelledTimersNeverFire) {
  int fired = 0;
  const auto a = timer::performWithDelay(100, [&] { ++fired; });
  // The callback below captures b by reference because the timer it must cancel does not exist
  // until later. Adding 100 in that timer and 1 in the other makes a failure show which one leaked
  // through.
  timer::Id b = 0;
  // A timer due earlier in the same frame cancels a later one.
  timer::performWithDelay(50, [&] { EXPECT_TRUE(timer::cancel(b)); });
  b = timer::performWithDelay(60, [&] { fired += 100; });
  EXPECT_TRUE(timer::cancel(a));
  EXPECT_FALSE(timer::cancel(a));
  env.engine->step(200);
  EXPECT_EQ(fired, 0);
}

TEST_F(Clock, TimersDueInOneFrameFireInDueOrder) {
  std::string order;
  timer::performWithDelay(30, [&] { order += "c"; });
  timer::performWithDelay(10, [&] { order += "a"; });
  timer::performWithDelay(20, [&] { order += "b"; });
  timer::performWithDelay(0, [&] { order += "0"; });
  // One long frame makes the four timers due together, so the order can only come from their
  // delays and not from the order of arming, which was 30, 10, 20, 0.
  env.engine->step(50);
  EXPECT_EQ(order, "0abc");
}

TEST_F(Clock, ATimerArmedByATimerWaitsForALaterFrame) {
  // A zero-delay timer that re-arms itself runs once per frame instead of spinning forever.
  int runs = 0;
  // The function refers to itself by reference, so again and runs must outlive the frames that
  // call it.
  std::function<void()> again = [&] {
    ++runs;
    timer::performWithDelay(0, again);
  };
  timer::performWithDelay(0, again);
  frames(3);
  EXPECT_EQ(runs, 3);
}

TEST_F(Clock, FrameListenersGetTheClockAndMayRemoveThemselves) {
  std::vector<double> times;
  int id = 0;
  // The id is known only after add returns, hence the capture by reference. Removal happens inside
  // the listener's own call, so the engine must cope with its list changing while it runs it.
  id = frames::add([&](const FrameEvent& e) {
    times.push_back(e.time);
    if (e.frame == 3) frames::remove(id);
  });
  frames(5);
  ASSERT_EQ(times.size(), 3u);
  EXPECT_NEAR(times[2], 3 * kFrameMs, 1e-9);
}

TEST_F(Clock, LocalTimeAdvancesWithTheVirtualClock) {
  EXPECT_EQ(DateTime::now(), (DateTime{2026, 12, 23, 9, 7, 5}));
  // 59 frames make 983.3 ms, which is still the same second. The 60th completes 1000 ms and the
  // seconds go from 5 to 6.
  frames(59);
  EXPECT_EQ(DateTime::now().second, 5);
  frames(1);
  EXPECT_EQ(DateTime::now(), (DateTime{2026, 12, 23, 9, 7, 6}));
  env.engine->step(24.0 * 3600 * 1000);
  EXPECT_EQ(DateTime::now(), (DateTime{2026, 12, 24, 9, 7, 6}));
}

TEST_F(Clock, TweensRunAfterTheirDelayFromThePresentValueAndComplete) {
  auto r = newRect(nullptr, 0, 0, 10, 10);
  int done = 0;
  tween::Props p;
  p.alpha = 0;
  p.x = 100;
  p.delay = 1000;
  p.time = 500;
  p.onComplete = [&] { ++done; };
  tween::to(r, p);
  // Start values are read when the delay ends, not when the tween is made. At 1250 ms the tween is
  // 250 of 500 ms in, so x is half way from 50 to 100, at 75; a start read too early would give
  // 50.
  r->setX(50);  // changed before the tween begins: it starts from here
  frames(59);
  EXPECT_EQ(r->alpha(), 1);
  EXPECT_EQ(r->x(), 50);
  frames(16);  // 1250 ms: half way
  EXPECT_NEAR(r->alpha(), 0.5, 0.04);
  EXPECT_NEAR(r->x(), 75, 2);
  frames(14);  // 1483 ms
  EXPECT_EQ(done, 0);
  frames(2);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(r->alpha(), 0);
  EXPECT_EQ(r->x(), 100);
  frames(10);
  EXPECT_EQ(done, 1);
}

TEST_F(Clock, EasingShapesTheCurve) {
  struct Case {
    tween::Easing e;
    double atHalf;
  } cases[] = {{tween::Easing::Linear, 50}, {tween::Easing::OutQuad, 75}, {tween::Easing::InOutQuad, 50},
               {tween::Easing::OutExpo, 100 * (1 - 1.0 / 32)}};
  for (const auto& c : cases) {
    auto r = newRect(nullptr, 0, 0, 10, 10);
    tween::Props p;
    p.x = 100;
    p.time = 100;
    p.easing = c.e;
    tween::to(r, p);
    env.engine->step(50);
    EXPECT_NEAR(r->x(), c.atHalf, 1e-6) << int(c.e);
    env.engine->step(50);
    EXPECT_NEAR(r->x(), 100, 1e-6);
  }
}

TEST_F(Clock, ATweenWhoseObjectGoesEndsQuietly) {
  int done = 0;
  tween::Props p;
  p.alpha = 0;
  p.time = 100;
  p.onComplete = [&] { ++done; };
  {
    auto destroyed = newRect(nullptr, 0, 0, 10, 10);
    tween::to(destroyed, p);
    frames(2);
    // With the handle gone at the end of this block, the running tween must not keep using the
    // object or report completion.
    destroyed->removeSelf();  // its last owner lets go
  }
  auto removed = newRect(nullptr, 0, 0, 10, 10);  // still held, but off the stage
  tween::to(removed, p);
  frames(2);
  removed->removeSelf();
  auto cancelled = newRect(nullptr, 0, 0, 10, 10);
  const auto id = tween::to(cancelled, p);
  frames(2);
  EXPECT_TRUE(tween::cancel(id));
  const double alphaAtCancel = cancelled->alpha();
  // 20 frames are about 333 ms, well past the 100 ms the tweens had, so a surviving one would have
  // completed and counted in done.
  frames(20);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(cancelled->alpha(), alphaAtCancel);
  EXPECT_FALSE(tween::cancel(id));
}

// What keeps the window stepping frames: a scene at rest asks for none.
struct RestCase {
  const char* what;
  std::function<void(const ShapePtr&)> during;  // done in a frame listener, each frame
  std::function<void(const ShapePtr&)> between;  // done once between two frames
  bool wantsFrames;
};

TEST(Rest, ASceneAtRestAsksForNoFrameAndOneThatMovesDoes) {
  tween::Props fade;
  fade.alpha = 0;
  fade.time = 500;
  const RestCase cases[] = {
      {"nothing", nullptr, nullptr, false},
      {"a listener that sets what is already there", [](const ShapePtr& r) { r->setPosition(10, 10); }, nullptr,
       false},
      {"a pending timer", nullptr, [](const ShapePtr&) { timer::performWithDelay(5000, [] {}); }, false},
      {"a listener that moves it each frame", [](const ShapePtr& r) { r->setPosition(r->x() + 1, 10); }, nullptr,
       true},
      {"a move between frames", nullptr, [](const ShapePtr& r) { r->setPosition(40, 10); }, true},
      {"a running tween", nullptr, [fade](const ShapePtr& r) { tween::to(r, fade); }, true},
      {"the activity indicator", nullptr, [](const ShapePtr&) { native::setActivityIndicator(true); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture e;
    auto r = newRect(nullptr, 10, 10, 20, 20);
    int wakes = 0;
    // Installed after the rectangle is made, so that creating it does not count as a wake.
    e.engine->setWakeHandler([&] { ++wakes; });
    const int id = frames::add([&](const FrameEvent&) {
      if (c.during) c.during(r);
    });
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    // The new rectangle is itself a change, so it is drawn before the question is asked; otherwise
    // the resting cases would want a frame too.
    for (int i = 0; i < 2; ++i) {
      e.engine->step();
      e.engine->renderInto(&p);  // the window draws what changed
    }
    EXPECT_EQ(wakes, 0) << "frames wake nothing";
    if (c.between) c.between(r);
    EXPECT_EQ(e.engine->needsFrame(), c.wantsFrames);
    // Waking and wanting frames are separate answers: arming the 5000 ms timer wakes the window,
    // yet needsFrame stays false.
    EXPECT_EQ(wakes > 0, bool(c.between)) << "what is done outside a frame wakes the window";
    frames::remove(id);
  }
}

TEST_F(Clock, AWindowWokenFromRestStartsWhatChangesAtItsOwnTime) {
  auto r = newRect(nullptr, 0, 0, 10, 10);
  const auto timer = timer::performWithDelay(3000, [] {});
  env.engine->step();
  EXPECT_NEAR(env.engine->untilNextTimer(), 3000 - 1000.0 / 60, 1e-6);
  // The window catches its clock up with two seconds at rest before the tween reads it.
  env.engine->setWakeHandler([&] { env.engine->advanceIdle(2000); });
  tween::Props p;
  p.x = 100;
  p.time = 1000;
  // Starting the tween calls the wake handler, which moves the clock on by 2000 ms before the
  // start time is taken. Were it taken first, the next step would find 2100 ms elapsed and x
  // already at 100 instead of 10.
  tween::to(r, p);
  // Cleared so that a later wake cannot advance the clock a second time.
  env.engine->setWakeHandler(nullptr);
  EXPECT_NEAR(env.engine->untilNextTimer(), 1000 - 1000.0 / 60, 1e-6);
  env.engine->step(100);
  EXPECT_NEAR(r->x(), 10, 1e-6) << "the tween has run 100 ms, not the time spent at rest";
  EXPECT_TRUE(timer::pending(timer));
}

}  // namespace
