#pragma once
#include <QElapsedTimer>
#include <QTimer>
#include <QTouchEvent>
#include <QWidget>

#include <functional>
#include <map>

namespace platform {
class Engine;
}

// The app's window: draws the engine's frames letterboxed, turns touch points, the mouse
// (one finger), the wheel and touchpad gestures into the engine's input, and steps the frame
// clock at 60 frames a second, paced by the window's own update requests, while anything
// moves; at rest it asks for no frames and draws nothing.
class AppWindow : public QWidget {
 public:
  explicit AppWindow(platform::Engine& engine);
  ~AppWindow() override;
  // Runs once, just after the first frame is drawn.
  void setFirstFrameHandler(std::function<void()> h) { firstFrame_ = std::move(h); }

 protected:
  bool event(QEvent*) override;
  bool eventFilter(QObject*, QEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void frame();
  void wake();
  void beat();
  void draw();
  void rest();
  double nowMs() const;
  void touchEvent(QTouchEvent*);
  void finger(int phase, int id, double wx, double wy);
  platform::Engine& engine_;
  QElapsedTimer clock_;
  double last_ = 0, due_ = 0;
  bool paced_ = false;
  bool resting_ = false;
  bool timedFrames_ = false;  // frames stepped by their own timer, not by update requests
  QTimer restBeat_, pace_;
  bool reportFirstFrame_ = false;
  bool drawnOnce_ = false;
  std::function<void()> firstFrame_;
  struct Finger {
    double x = 0, y = 0;          // content coordinates where it came down
    double lastX = 0, lastY = 0;  // and where it was last
    bool alone = true;    // no other finger was down meanwhile: it may be a tap
  };
  std::map<int, Finger> fingers_;  // by engine touch id
};
