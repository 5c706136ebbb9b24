#pragma once
// The real window under an X server of the test's own: the built `orvena` with its own home,
// documents and edition, driven by real X input (xdotool), its state read from the dump it
// writes on SIGUSR1, its pixels grabbed from the X server.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <atomic>

#include <gtest/gtest.h>

#include "platform/json.h"
#include "social/socialStandIn.h"

namespace windowTesting {

using platform::Json;

// The edition every window of the test starts with: orvena-search on the demo corpus and the
// stand-in social services, both on free ports and started once by the test's main, and a
// connectivity probe that nothing answers.
Json testEdition();
// The stand-in social services the edition names.
social::SocialStandIn& socialServices();

// Runs a program to its end; its exit code, or -1.
int run(const QString& program, const QStringList& args, int timeoutMs = 10000);

// Pixels differing in any channel by more than `tolerance`, as a fraction of all; masked
// rectangles (in the first image's pixels) are left out. Different sizes differ wholly.
double differingShare(const QImage& a, const QImage& b, int tolerance = 32, const std::vector<QRect>& masks = {});

class AppWindow {
 public:
  struct Options {
    int width = 1024, height = 768;
    Json edition = Json::object();  // fields over the test edition
    QProcessEnvironment environment{};  // variables over the app's own
  };
  explicit AppWindow(Options o);
  AppWindow() : AppWindow(Options{}) {}
  ~AppWindow();

  // The app's state, as the window dumps it.
  Json dump();
  // Dumps until ok(dump) holds (10 s at most); the last dump, and a test failure naming what.
  Json waitFor(const std::function<bool(const Json&)>& ok, const std::string& what, int timeoutMs = 10000);
  Json waitForState(const std::string& currState);

  // What the X server shows of the window.
  QImage shot();
  void save(const QImage& shot, const std::string& name);  // under $ORVENA_WINDOW_SHOTS, when set
  // Waits until the window's picture differs from `before` (5 s at most); false if it never does.
  bool pictureChanges(const QImage& before, int timeoutMs = 5000);

  // One step as the user takes it: does it, waits for the state, then for the picture to
  // follow (a window that stops redrawing fails here).
  Json step(const std::string& what, const std::function<void()>& act, const std::function<bool(const Json&)>& ok);

  // Real X input, in the window's pixels.
  void click(double x, double y);
  // A finger down at x1, y1, moved in steps of 16 ms to x2, y2, held there holdMs (0: a flick) and lifted.
  void drag(double x1, double y1, double x2, double y2, int steps = 12, int holdMs = 100);
  void wheel(double x, double y, int notches);  // positive: up
  void key(const std::string& keysym);
  void type(const std::string& text);
  void resize(int w, int h);
  // The same in another window of the app's (the sign-in web view), by its X id.
  void clickIn(unsigned long window, double x, double y);
  void keyIn(unsigned long window, const std::string& keysym);
  void typeIn(unsigned long window, const std::string& text);
  // A shown window whose name matches the pattern (10 s at most); 0 and a failure if none.
  unsigned long windowNamed(const std::string& pattern, int timeoutMs = 10000);
  unsigned long findWindow(const std::string& pattern, int timeoutMs);  // the same, 0 without failing
  bool windowShown(unsigned long window);
  QImage shotOf(unsigned long window);
  QRect geometryOf(unsigned long window);  // on the screen
  bool ends(int timeoutMs = 5000);          // whether the app's process ends by itself

  unsigned long windowId() const { return window_; }
  qint64 pid() const { return process_.processId(); }
  const std::string& documents() const { return docsPath_; }
  std::string log();

 private:
  void xdotool(const QStringList& args);
  void findAppWindow(int timeoutMs);
  QTemporaryDir dir_;
  std::string docsPath_;
  QString dumpFile_;
  QProcess process_;
  unsigned long window_ = 0;
  int w_, h_;
};

// A loopback relay to orvena-search that holds each connection delayMs before passing it on:
// an answer that comes while the user is elsewhere.
class SlowSearch {
 public:
  explicit SlowSearch(int delayMs);
  ~SlowSearch();
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1, port_ = 0, delayMs_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Where the main menu's bottom buttons sit in a window of w x h (one pixel a content unit).
struct MenuButtons {
  double y, share, contact, website, about;
};
inline MenuButtons menuButtons(int w, int h) {
  const double bw = 108 * (h > w ? 1.4 : 1), share = w - 30 - bw / 2, contact = share - bw - 30,
               website = contact - bw - 35;
  return {0.95 * h, share, contact, website, website - bw - 35};
}

// The simulator's shot of a script (frames and input in content units) at w x h.
QImage simShot(const std::string& script, int w, int h, const Json& edition = Json::object());
// The simulator's dump at the end of the same (null if it wrote none).
Json simDump(const std::string& script, int w, int h, const Json& edition = Json::object());

}  // namespace windowTesting
