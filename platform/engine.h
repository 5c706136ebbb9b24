#pragma once
// The engine behind the platform functions: one per run of the app. The apps make it;
// the system reaches it only through the platform's free functions.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/date.h"
#include "platform/device.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/native.h"

namespace platform {

struct EngineConfig {
  std::string documentsDir;
  std::string resourcesDir;
  device::Platform platform = device::Platform::Desktop;
  double androidDisplayWidthInches = 6.0;
  int windowWidth = 1024, windowHeight = 768;
  double devicePixelRatio = 1.0;
  std::optional<DateTime> startTime;  // local time at frame-clock zero; none: real time
  uint64_t seed = 0;                  // 0: seeded from the real clock
  bool interactive = false;           // a real window: native dialogs, sound, browser
  bool mailClient = true;             // offscreen: whether a mail client "is set up"
};

struct PendingAlert {
  std::string title, message;
  std::vector<std::string> buttons;
};
struct RequestRecord {
  std::string method, url;
};

// What the renderer did, for tests and benchmarks.
struct RenderStats {
  long frames = 0;        // frames drawn
  long drawn = 0;         // objects drawn in the last frame
  long culled = 0;        // objects skipped in the last frame as lying outside the visible area
  long pictures = 0;      // pictures made from content: texts and cached groups
  long resampled = 0;     // pictures resampled for a drawn size or turn they were not made at
  double makingMs = 0;    // time spent making pictures, in all
  double resamplingMs = 0;  // time spent resampling them, in all
  long drawnAhead = 0;    // pictures drawn from a step resampled ahead on the worker
  long drawnNear = 0;     // pictures drawn at a neighbouring step while their own was resampled
  long madeAhead = 0;     // pictures made on the worker while their objects moved
};

class Engine {
 public:
  explicit Engine(EngineConfig cfg);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* current();
  const EngineConfig& config() const;

  // Frame clock: advance one frame of dtMs, firing timers, tweens and frame listeners. It runs
  // no other events: the caller delivers them between frames (processEvents).
  void step(double dtMs = 1000.0 / 60.0);
  // Lets queued events (network answers) through without moving the clock.
  void processEvents();
  double timeMs() const;

  // Rest: whether the window should go on stepping frames. True while something changed in the
  // last frame or since, a tween runs, or the activity indicator turns; false when the scene is at
  // rest, so that a frame would change nothing until a timer falls due or something outside a
  // frame (input, a network answer) changes it. The simulator and tests step regardless.
  bool needsFrame() const;
  // Clock time until the earliest pending timer falls due (0 when one is due), negative for none.
  double untilNextTimer() const;
  // Called when, outside a frame, something asks for frames again: a drawn object changes, a
  // tween or a timer is made, the activity indicator switches. It runs before that change reads
  // the clock, so a window at rest can first bring the clock up to its own time (advanceIdle).
  void setWakeHandler(std::function<void()> h);
  // Moves the clock of a scene at rest on by dtMs without a frame: nothing runs; timers that
  // this makes due run in the next step.
  void advanceIdle(double dtMs);

  // Input, in content coordinates.
  void touch(TouchEvent::Phase phase, int id, double x, double y);
  void tap(double x, double y);
  // The mouse wheel over a content point: dy content units, positive moves content down.
  // True when a scrolling view there took it.
  bool wheel(double x, double y, double dy);
  void pinch(const input::PinchEvent& e);
  bool key(const std::string& name, const std::string& phase);
  void resizeWindow(int w, int h, bool faceUpOrDown = false);
  void appEvent(input::AppEvent e);
  // Maps window pixels to content coordinates.
  void windowToContent(double wx, double wy, double& cx, double& cy) const;

  // Native state, for the simulator and tests.
  std::optional<PendingAlert> alert() const;
  bool pressAlertButton(int n);  // from 1; false when no alert is open or n is out of range
  const std::vector<std::string>& openedURLs() const;
  const std::vector<native::Mail>& mails() const;
  const std::vector<RequestRecord>& requests() const;
  bool exitRequested() const;
  void setExitHandler(std::function<void()> h);

  // Draws the current frame at the window size.
  bool renderPNG(const std::string& path) const;
  // Draws the whole frame with a QPainter on a device of windowWidth x windowHeight (the
  // window, a shot). Every drawing of the app goes through here.
  void renderInto(void* qpainter) const;
  // Whether anything drawn changed since the last frame was drawn: a frame without a
  // change needs no drawing.
  bool needsRender() const;
  // What the next render must repaint, in window pixels: true with the rectangle when only the
  // objects changed since the last call need it (an empty one for none), false for the whole
  // window. Each call starts a new account.
  bool damage(int& x, int& y, int& w, int& h);
  const RenderStats& renderStats() const;
  // The window's: while a picture's drawn scale keeps changing (a pinch, a tile sliding through
  // the fisheye), its next step is resampled on a worker thread, and until that is ready the
  // nearest step already made is drawn. A picture at rest is drawn exactly as without it. Off by
  // default, so that the simulator's frames do not depend on a thread's timing.
  void setResampleAhead(bool on);

  struct State;
  State& state();

 private:
  std::unique_ptr<State> s_;
};

}  // namespace platform
