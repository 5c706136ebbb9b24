#include "app/window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/accessibility.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/native.h"
#include "platform/stage.h"
#include "platform/textField.h"
#include "platform/webView.h"

namespace {
using Phase = platform::TouchEvent::Phase;
constexpr int kMouseId = 0;
constexpr double kTapSlop = 10;         // content units a finger may move and still tap
constexpr double kWheelZoom = 1.1;      // zoom factor of one wheel notch
constexpr double kWheelTwist = 5;       // degrees of one notch with Shift held
// At rest the clock still ticks this often, without drawing, for whatever acts on time alone.
constexpr int kRestBeatMs = 100;

bool isInput(QEvent::Type t) {
  switch (t) {
    case QEvent::TouchBegin: case QEvent::TouchUpdate: case QEvent::TouchEnd: case QEvent::TouchCancel:
    case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick: case QEvent::Wheel: case QEvent::NativeGesture:
    case QEvent::KeyPress: case QEvent::KeyRelease:
      return true;
    default:
      return false;
  }
}

long long epochMicros() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}
}  // namespace

AppWindow::AppWindow(platform::Engine& engine) : engine_(engine) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_AcceptTouchEvents);
  setMouseTracking(false);
  setFocusPolicy(Qt::StrongFocus);
  platform::native::setTextFieldHost(this);
  platform::webView::setHostWindow(this);
  // Screen readers read the modules' tree through this window.
  platform::accessibility::setHostWindow(this);
  clock_.start();
  restBeat_.setSingleShot(true);
  restBeat_.setTimerType(Qt::CoarseTimer);
  connect(&restBeat_, &QTimer::timeout, this, [this] { beat(); });
  pace_.setSingleShot(true);
  pace_.setTimerType(Qt::PreciseTimer);
  connect(&pace_, &QTimer::timeout, this, [this] {
    if (timedFrames_) frame();
    else if (windowHandle()) windowHandle()->requestUpdate();
  });
  timedFrames_ = QGuiApplication::platformName() == "xcb" || QGuiApplication::platformName() == "offscreen";
  engine_.setWakeHandler([this] { wake(); });
  engine_.setResampleAhead(true);
  reportFirstFrame_ = !qEnvironmentVariableIsEmpty("ORVENA_REPORT_FIRST_FRAME");
}

AppWindow::~AppWindow() {
  engine_.setWakeHandler(nullptr);
  platform::accessibility::setHostWindow(nullptr);
}

double AppWindow::nowMs() const { return double(clock_.nsecsElapsed()) / 1e6; }

// Something wants frames again while the loop rests: the clock first catches up with the time
// spent at rest, so what is about to change starts from now.
void AppWindow::wake() {
  if (!resting_ || !paced_) return;
  resting_ = false;
  restBeat_.stop();
  const double now = nowMs();
  engine_.advanceIdle(now - last_ - platform::kFrameMs);
  last_ = now - platform::kFrameMs;
  due_ = now;
  if (windowHandle()) windowHandle()->requestUpdate();
}

// A frame at rest, without asking the window for one: timers and listeners run on the time that
// has passed; only if that changes something does the loop start again.
void AppWindow::beat() {
  if (!resting_) return;
  const double now = nowMs();
  engine_.step(std::max(1.0, now - last_));
  last_ = now;
  due_ = now + platform::kFrameMs;
  if (!engine_.needsFrame()) return rest();
  resting_ = false;
  if (engine_.needsRender()) draw();
  if (windowHandle()) windowHandle()->requestUpdate();
}

// Repaints what changed: the changed objects' area when the engine knows it, else everything.
void AppWindow::draw() {
  int x = 0, y = 0, w = 0, h = 0;
  const bool partial = engine_.damage(x, y, w, h);
  if (!partial || platform::native::activityIndicator()) repaint();
  else if (w > 0 && h > 0) repaint(x, y, w, h);
}

// Nothing moves: no frame is asked for until something changes, a timer falls due or the beat
// comes round.
void AppWindow::rest() {
  resting_ = true;
  const double timer = engine_.untilNextTimer();
  int ms = kRestBeatMs;
  if (timer >= 0) ms = std::clamp(int(std::ceil(timer)), 1, kRestBeatMs);
  restBeat_.start(ms);
}

void AppWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (paced_ || !windowHandle()) return;
  paced_ = true;
  windowHandle()->installEventFilter(this);
  last_ = due_ = double(clock_.nsecsElapsed()) / 1e6;
  windowHandle()->requestUpdate();
}

bool AppWindow::eventFilter(QObject* o, QEvent* e) {
  if (o == windowHandle() && e->type() == QEvent::UpdateRequest) {
    // Qt's own handling repaints the whole window on every update request: the frame has
    // already repainted what changed. At rest the request is not ours and Qt's repaint stands.
    if (resting_) return QWidget::eventFilter(o, e);
    frame();
    return true;
  }
  // A text field keeps the key's release to itself: Escape there is still the back key, which
  // acts on its release. (Backspace there edits the text.)
  if (o != windowHandle() && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
    if (resting_) wake();
    engine_.key("back", e->type() == QEvent::KeyPress ? "down" : "up");
    return true;
  }
  return QWidget::eventFilter(o, e);
}

void AppWindow::frame() {
  // At rest a stray update request or timer steps nothing.
  if (resting_) return;
  const double now = nowMs();
  // The window's update requests may come faster than 60 a second: a frame is stepped once
  // it is due, on a steady beat.
  if (now + 1.0 >= due_) {
    // A stall (window dragged, machine busy) advances the clock by a few frames at most.
    const double dt = std::clamp(now - last_, 1.0, 100.0);
    last_ = now;
    due_ += platform::kFrameMs;
    if (due_ < now - 3 * platform::kFrameMs) due_ = now + platform::kFrameMs;
    engine_.step(dt);
    // Nothing changed: nothing to draw.
    if (engine_.needsRender() || platform::native::activityIndicator()) draw();
  }
  if (!engine_.needsFrame()) return rest();
  // Where the platform has no frame callbacks (X11), an update request is only a 5 ms timer of
  // Qt's: the frame's own timer steps it when due, one wake-up a frame. Elsewhere the next
  // update request is asked for shortly before the frame is due.
  if (timedFrames_) {
    pace_.start(std::max(0, int(std::ceil(due_ - nowMs() - 1.0))));
    return;
  }
  const double wait = due_ - nowMs() - 1.5;
  if (wait >= 1) pace_.start(int(wait));
  else if (windowHandle()) windowHandle()->requestUpdate();
}

void AppWindow::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  if (e->rect() != rect()) p.setClipRegion(e->region());
  engine_.renderInto(&p);
  if (!drawnOnce_) {
    drawnOnce_ = true;
    QTimer::singleShot(0, this, [this] {
      auto h = std::move(firstFrame_);
      firstFrame_ = nullptr;
      if (h) h();
    });
  }
  if (reportFirstFrame_) {
    // For the window benchmark: when the first frame was drawn, on the same clock as its start.
    reportFirstFrame_ = false;
    std::fprintf(stderr, "orvena: first frame %lld\n", epochMicros());
  }
  if (platform::native::activityIndicator()) {
    // The device's activity indicator: a turning arc in the middle of the window.
    const double r = 22, cx = width() / 2.0, cy = height() / 2.0;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawRoundedRect(QRectF(cx - 2 * r, cy - 2 * r, 4 * r, 4 * r), 12, 12);
    p.setPen(QPen(QColor(255, 255, 255, 230), 5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const int start = int(std::fmod(engine_.timeMs() * 0.36, 360.0) * 16);
    p.drawArc(QRectF(cx - r, cy - r, 2 * r, 2 * r), -start, 270 * 16);
  }
}

void AppWindow::resizeEvent(QResizeEvent*) { engine_.resizeWindow(width(), height()); }

// One finger: began, moved, ended or cancelled at window position wx, wy. A finger that lifts
// near where it came down, with no other finger down meanwhile, also taps there.
void AppWindow::finger(int phase, int id, double wx, double wy) {
  double x, y;
  engine_.windowToContent(wx, wy, x, y);
  const auto ph = Phase(phase);
  if (ph == Phase::Began) {
    for (auto& [other, f] : fingers_) f.alone = false;
    fingers_[id] = {x, y, x, y, fingers_.empty()};
  }
  auto it = fingers_.find(id);
  if (it == fingers_.end()) return;  // a finger we never saw come down
  it->second.lastX = x;
  it->second.lastY = y;
  engine_.touch(ph, id, x, y);
  if (ph == Phase::Ended || ph == Phase::Cancelled) {
    const Finger f = it->second;
    fingers_.erase(id);
    if (ph == Phase::Ended && f.alone && std::hypot(x - f.x, y - f.y) <= kTapSlop) engine_.tap(x, y);
  }
}

bool AppWindow::event(QEvent* e) {
  if (resting_ && isInput(e->type())) wake();
  switch (e->type()) {
    case QEvent::KeyPress: {
      // Tab walks what a screen reader can act on, Return or Space acts; the widgets' own Tab
      // chain has nothing to walk here.
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        const bool back = key == Qt::Key_Backtab || (static_cast<QKeyEvent*>(e)->modifiers() & Qt::ShiftModifier);
        platform::accessibility::moveFocus(!back);
        return true;
      }
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        platform::accessibility::activateFocus();
        return true;
      }
      return QWidget::event(e);
    }
    case QEvent::ChildPolished:
      // Installing twice moves the filter to the front, no second call.
      if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child())) w->installEventFilter(this);
      return QWidget::event(e);
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      touchEvent(static_cast<QTouchEvent*>(e));
      return true;
    case QEvent::NativeGesture: {
      auto* g = static_cast<QNativeGestureEvent*>(e);
      platform::input::PinchEvent p;
      engine_.windowToContent(g->position().x(), g->position().y(), p.x, p.y);
      if (g->gestureType() == Qt::ZoomNativeGesture) p.scale = 1 + g->value();
      // The platforms count a turn to the left as positive.
      else if (g->gestureType() == Qt::RotateNativeGesture) p.rotation = -g->value();
      else return QWidget::event(e);
      if (p.scale > 0) engine_.pinch(p);
      return true;
    }
    default:
      return QWidget::event(e);
  }
}

void AppWindow::touchEvent(QTouchEvent* e) {
  if (e->type() == QEvent::TouchCancel) {
    // The system took the fingers away: each is cancelled where it was last.
    std::vector<std::pair<int, Finger>> down(fingers_.begin(), fingers_.end());
    for (const auto& [id, f] : down) {
      if (id == kMouseId) continue;
      fingers_.erase(id);
      engine_.touch(Phase::Cancelled, id, f.lastX, f.lastY);
    }
    return;
  }
  for (const auto& pt : e->points()) {
    const int id = pt.id() + 1;  // after the mouse's finger
    // The window is top-level: window and widget coordinates are one.
    const double wx = pt.scenePosition().x(), wy = pt.scenePosition().y();
    switch (pt.state()) {
      case QEventPoint::Pressed: finger(int(Phase::Began), id, wx, wy); break;
      case QEventPoint::Updated: finger(int(Phase::Moved), id, wx, wy); break;
      case QEventPoint::Released: finger(int(Phase::Ended), id, wx, wy); break;
      default: break;  // stationary fingers have nothing to say
    }
  }
}

void AppWindow::mousePressEvent(QMouseEvent* e) {
  // Touches arrive as touches; a mouse event made from one would be the same finger twice.
  if (e->source() != Qt::MouseEventNotSynthesized || e->button() != Qt::LeftButton) return;
  finger(int(Phase::Began), kMouseId, e->position().x(), e->position().y());
}

void AppWindow::mouseMoveEvent(QMouseEvent* e) {
  if (e->source() != Qt::MouseEventNotSynthesized || !fingers_.count(kMouseId)) return;
  finger(int(Phase::Moved), kMouseId, e->position().x(), e->position().y());
}

void AppWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->source() != Qt::MouseEventNotSynthesized || e->button() != Qt::LeftButton) return;
  finger(int(Phase::Ended), kMouseId, e->position().x(), e->position().y());
}

void AppWindow::wheelEvent(QWheelEvent* e) {
  e->accept();
  platform::input::PinchEvent p;
  engine_.windowToContent(e->position().x(), e->position().y(), p.x, p.y);
  // Over a scrolling view the wheel scrolls it: one notch (120) moves the content 60 units;
  // touch pads report pixels.
  const double dy = !e->pixelDelta().isNull() ? e->pixelDelta().y() * platform::stage::metrics().contentScaleY
                                              : e->angleDelta().y() / 120.0 * 60.0;
  if (dy != 0 && engine_.wheel(p.x, p.y, dy)) return;
  // Elsewhere it zooms about the cursor; with Shift held it twists.
  const QPoint d = e->angleDelta();
  const double notches = (d.y() != 0 ? d.y() : d.x()) / 120.0;
  if (notches == 0) return;
  if (e->modifiers() & Qt::ShiftModifier) p.rotation = notches * kWheelTwist;
  else p.scale = std::pow(kWheelZoom, notches);
  engine_.pinch(p);
}

void AppWindow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Backspace) engine_.key("back", "down");
}

void AppWindow::keyReleaseEvent(QKeyEvent* e) {
  // Escape and Backspace stand for the phone's back key.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Backspace) engine_.key("back", "up");
}

void AppWindow::closeEvent(QCloseEvent* e) {
  engine_.appEvent(platform::input::AppEvent::Exit);
  e->accept();
}

void AppWindow::changeEvent(QEvent* e) {
  if (e->type() == QEvent::WindowStateChange) {
    if (isMinimized()) engine_.appEvent(platform::input::AppEvent::Suspend);
    else engine_.appEvent(platform::input::AppEvent::Resume);
  }
  QWidget::changeEvent(e);
}
