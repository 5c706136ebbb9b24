#pragma once
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace platform {
class Engine;
}

// The app's window: draws the engine's scene letterboxed, turns mouse input into touches
// and drives the frame clock at 60 frames a second.
class AppWindow : public QWidget {
 public:
  explicit AppWindow(platform::Engine& engine);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void frame();
  platform::Engine& engine_;
  QTimer timer_;
  QElapsedTimer clock_;
  double last_ = 0;
  bool pressed_ = false;
  double pressX_ = 0, pressY_ = 0;
};
