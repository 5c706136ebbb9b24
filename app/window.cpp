#include "app/window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/native.h"
#include "platform/stage.h"
#include "platform/textField.h"

AppWindow::AppWindow(platform::Engine& engine) : engine_(engine) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  setFocusPolicy(Qt::StrongFocus);
  platform::native::setTextFieldHost(this);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this]() { frame(); });
  clock_.start();
  timer_.start(16);
}

void AppWindow::frame() {
  const double now = double(clock_.nsecsElapsed()) / 1e6;
  // A stall (window dragged, machine busy) advances the clock by one frame at most a few times over.
  const double dt = std::clamp(now - last_, 1.0, 100.0);
  last_ = now;
  engine_.step(dt);
  update();
}

void AppWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  engine_.renderInto(&p);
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

void AppWindow::mousePressEvent(QMouseEvent* e) {
  double x, y;
  engine_.windowToContent(e->position().x(), e->position().y(), x, y);
  pressed_ = true;
  pressX_ = x;
  pressY_ = y;
  engine_.touch(platform::TouchEvent::Phase::Began, 0, x, y);
}

void AppWindow::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_) return;
  double x, y;
  engine_.windowToContent(e->position().x(), e->position().y(), x, y);
  engine_.touch(platform::TouchEvent::Phase::Moved, 0, x, y);
}

void AppWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (!pressed_) return;
  pressed_ = false;
  double x, y;
  engine_.windowToContent(e->position().x(), e->position().y(), x, y);
  engine_.touch(platform::TouchEvent::Phase::Ended, 0, x, y);
  if (std::hypot(x - pressX_, y - pressY_) <= 10) engine_.tap(x, y);
}

void AppWindow::wheelEvent(QWheelEvent* e) {
  double x, y;
  engine_.windowToContent(e->position().x(), e->position().y(), x, y);
  // One notch (120) moves the content 60 units; touch pads report pixels.
  const double dy = !e->pixelDelta().isNull() ? e->pixelDelta().y() * platform::stage::metrics().contentScaleY
                                              : e->angleDelta().y() / 120.0 * 60.0;
  if (dy != 0) engine_.wheel(x, y, dy);
  e->accept();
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
