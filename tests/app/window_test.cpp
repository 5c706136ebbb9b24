// The desktop window: touch points, the mouse, the wheel and touchpad gestures reach the
// engine as touches with their own ids, taps and pinches, in content coordinates.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPaintEvent>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/window.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/display.h"
#include "platform/input.h"
#include "tests/support/fixtures.h"

namespace {

using namespace platform;
using Phase = TouchEvent::Phase;

const QPointingDevice* touchScreen() {
  static const QPointingDevice dev("test touch screen", 1, QInputDevice::DeviceType::TouchScreen,
                                   QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
  return &dev;
}

std::string str(const TouchEvent& e) {
  static const char* names[] = {"began", "moved", "ended", "cancelled"};
  return std::string(names[int(e.phase)]) + " " + std::to_string(e.id) + " " + std::to_string(int(e.x)) + "," +
         std::to_string(int(e.y));
}

// A 2048x1536 window: two window pixels per content unit, so every position is halved.
class Window : public ::testing::Test {
 protected:
  testing_support::EngineFixture env{2048, 1536};
  AppWindow window{*env.engine};
  std::vector<std::string> log;
  int taps = 0;
  std::vector<input::PinchEvent> pinches;
  Window() {
    input::addRuntimeTouchListener([this](const TouchEvent& e) {
      log.push_back(str(e));
      return true;
    });
    input::addPinchListener([this](const input::PinchEvent& p) { pinches.push_back(p); });
    auto area = newRect(nullptr, 512, 384, 1024, 768);
    area->addTapListener([this](const TapEvent&) {
      ++taps;
      return true;
    });
    area->addTouchListener([](const TouchEvent&) { return false; });  // leaves touches to the runtime
  }
  void send(QEvent& e) { static_cast<QObject&>(window).event(&e); }
  void touches(QEvent::Type type, std::vector<std::pair<int, QEventPoint::State>> pts, double x = 200, double dx = 0) {
    QList<QEventPoint> list;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const QPointF at(x + 100 * pts[i].first + dx, 400);
      list.push_back(QEventPoint(pts[i].first, pts[i].second, at, at));
    }
    QTouchEvent e(type, touchScreen(), Qt::NoModifier, list);
    send(e);
  }
  void mouse(QEvent::Type type, double x, double y, Qt::MouseEventSource source = Qt::MouseEventNotSynthesized) {
    QMouseEvent e(type, QPointF(x, y), QPointF(x, y), QPointF(x, y), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier, source);
    send(e);
  }
};

TEST_F(Window, TwoFingersArriveEachWithItsOwnIdAndNeitherTaps) {
  using S = QEventPoint::State;
  touches(QEvent::TouchBegin, {{0, S::Pressed}});
  touches(QEvent::TouchUpdate, {{0, S::Updated}, {1, S::Pressed}}, 200, 20);
  touches(QEvent::TouchUpdate, {{0, S::Stationary}, {1, S::Updated}}, 200, 40);
  touches(QEvent::TouchUpdate, {{0, S::Released}, {1, S::Stationary}}, 200, 40);
  touches(QEvent::TouchEnd, {{1, S::Released}}, 200, 40);
  EXPECT_EQ(log, (std::vector<std::string>{"began 1 100,200", "moved 1 110,200", "began 2 160,200", "moved 2 170,200",
                                           "ended 1 120,200", "ended 2 170,200"}));
  EXPECT_EQ(taps, 0) << "a finger lifted while another was down is no tap";
}

TEST_F(Window, ALoneFingerThatStaysPutTaps) {
  using S = QEventPoint::State;
  struct Case {
    const char* what;
    double moveBy;  // window pixels
    int taps;
  } cases[] = {{"still", 0, 1}, {"a small slip", 16, 1}, {"a drag", 60, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    taps = 0;
    touches(QEvent::TouchBegin, {{3, S::Pressed}});
    touches(QEvent::TouchUpdate, {{3, S::Updated}}, 200, c.moveBy);
    touches(QEvent::TouchEnd, {{3, S::Released}}, 200, c.moveBy);
    EXPECT_EQ(taps, c.taps);
  }
}

TEST_F(Window, ACancelledTouchCancelsEveryFingerWhereItWas) {
  using S = QEventPoint::State;
  touches(QEvent::TouchBegin, {{0, S::Pressed}, {1, S::Pressed}});
  touches(QEvent::TouchUpdate, {{0, S::Updated}, {1, S::Stationary}}, 200, 20);
  log.clear();
  QTouchEvent cancel(QEvent::TouchCancel, touchScreen(), Qt::NoModifier, QList<QEventPoint>());
  send(cancel);
  EXPECT_EQ(log, (std::vector<std::string>{"cancelled 1 110,200", "cancelled 2 150,200"}));
  EXPECT_EQ(taps, 0);
}

TEST_F(Window, TheMouseIsOneFingerAndAMouseMadeFromATouchIsIgnored) {
  mouse(QEvent::MouseButtonPress, 400, 300);
  mouse(QEvent::MouseMove, 440, 300);
  mouse(QEvent::MouseButtonRelease, 440, 300);
  mouse(QEvent::MouseButtonPress, 600, 600, Qt::MouseEventSynthesizedBySystem);
  mouse(QEvent::MouseButtonRelease, 600, 600, Qt::MouseEventSynthesizedBySystem);
  EXPECT_EQ(log, (std::vector<std::string>{"began 0 200,150", "moved 0 220,150", "ended 0 220,150"}));
  EXPECT_EQ(taps, 0) << "moved 20 units: a drag";
  mouse(QEvent::MouseButtonPress, 400, 300);
  mouse(QEvent::MouseButtonRelease, 400, 300);
  EXPECT_EQ(taps, 1);
}

TEST_F(Window, TheWheelAndTouchpadGesturesPinchAndTwistAboutTheCursor) {
  QWheelEvent up(QPointF(800, 600), QPointF(800, 600), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  send(up);
  QWheelEvent twist(QPointF(800, 600), QPointF(800, 600), QPoint(), QPoint(0, -240), Qt::NoButton,
                    Qt::ShiftModifier, Qt::NoScrollPhase, false);
  send(twist);
  QNativeGestureEvent zoom(Qt::ZoomNativeGesture, touchScreen(), 2, QPointF(100, 50), QPointF(100, 50),
                           QPointF(100, 50), 0.25, QPointF());
  send(zoom);
  QNativeGestureEvent turn(Qt::RotateNativeGesture, touchScreen(), 2, QPointF(100, 50), QPointF(100, 50),
                           QPointF(100, 50), 10, QPointF());
  send(turn);
  ASSERT_EQ(pinches.size(), 4u);
  EXPECT_DOUBLE_EQ(pinches[0].x, 400);
  EXPECT_DOUBLE_EQ(pinches[0].y, 300);
  EXPECT_NEAR(pinches[0].scale, 1.1, 1e-9);
  EXPECT_EQ(pinches[0].rotation, 0);
  EXPECT_EQ(pinches[1].scale, 1);
  EXPECT_DOUBLE_EQ(pinches[1].rotation, -10);
  EXPECT_DOUBLE_EQ(pinches[2].scale, 1.25);
  EXPECT_DOUBLE_EQ(pinches[2].x, 50);
  EXPECT_DOUBLE_EQ(pinches[3].rotation, -10) << "counter-clockwise from the touchpad";
  EXPECT_TRUE(log.empty()) << "no touch comes of it";
}

// Counts the window's paints: all of it, or only a part.
struct PaintCounter : QObject {
  QSize whole;
  int full = 0, partial = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++(static_cast<QPaintEvent*>(e)->rect().size() == whole ? full : partial);
    return false;
  }
};

TEST(ShownWindow, AFrameThatMovesOneSmallObjectRepaintsOnlyItsAreaOnce) {
  testing_support::EngineFixture env{400, 300};
  AppWindow window{*env.engine};
  newRect(nullptr, 512, 384, 1024, 768)->setFillColor({0.2, 0.3, 0.4, 1});
  auto r = newRect(nullptr, 100, 100, 20, 20);
  r->setFillColor({1, 1, 1, 1});
  int stepped = 0;
  const int id = frames::add([&](const FrameEvent&) {
    r->setPosition(100 + (stepped % 50), 100);
    ++stepped;
  });
  window.resize(400, 300);
  window.show();
  PaintCounter paints;
  paints.whole = window.size();
  auto pumpUntil = [](const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  pumpUntil([&] { return stepped >= 3; });  // shown, its first frames drawn in full
  window.installEventFilter(&paints);
  const int from = stepped;
  pumpUntil([&] { return stepped >= from + 20; });
  window.removeEventFilter(&paints);
  frames::remove(id);
  const int steps = stepped - from;
  ASSERT_GT(steps, 5) << "the window steps frames while something moves";
  EXPECT_EQ(paints.full, 0) << "nothing but the small square changed";
  EXPECT_LE(paints.partial, steps + 1) << "one paint a frame";
}

bool mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(name) != std::string::npos) return true;
  return false;
}

// The audio libraries come with the player module: not at start, but with the first sound.
TEST(SoundPlayer, IsLoadedByTheFirstSoundNotBefore) {
  testing_support::Docs docs;
  EngineConfig cfg;
  cfg.documentsDir = docs.path();
  cfg.resourcesDir = boot::defaultResourcesDir();
  cfg.interactive = true;
  Engine engine(cfg);
  sound::setPlayerModule(ORVENA_SOUND_MODULE);
  const int click = sound::load("click.wav");
  ASSERT_GT(click, 0);
  EXPECT_FALSE(mapped("libQt6Multimedia"));
  EXPECT_FALSE(mapped("orvena-sound.so"));
  sound::play(click);
  EXPECT_TRUE(mapped("orvena-sound.so"));
  EXPECT_TRUE(mapped("libQt6Multimedia"));
  EXPECT_EQ(sound::played(), std::vector<std::string>{"click.wav"});
}

}  // namespace
