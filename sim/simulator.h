#pragma once
// The whole app offscreen on the virtual clock, driven command by command.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/date.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/json.h"

namespace sim {

struct Options {
  std::string documents;  // empty: a fresh temporary folder, removed afterwards
  std::string resources;  // empty: the build's resource folder
  std::optional<platform::Json> edition;  // fields that replace the built-in edition's
  platform::device::Platform platform = platform::device::Platform::Desktop;
  int width = 1024, height = 768;
  std::optional<platform::DateTime> now;
  uint64_t seed = 1;
  bool mailClient = true;
};

class Simulator {
 public:
  explicit Simulator(Options o);  // starts the app as it starts on a device
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  void frames(int n);
  void wait(double ms);
  bool idle(double maxRealMs = 10000);  // false when requests were still in flight at the limit
  void touch(platform::TouchEvent::Phase phase, int id, double x, double y);
  void tap(double x, double y);
  void drag(double x1, double y1, double x2, double y2, int n);
  // A finger put down at x, y, dragged dy units (negative: upwards) over a few frames, held
  // still a moment so the view does not glide on, and lifted; never a tap.
  void scroll(double x, double y, double dy);
  // Two fingers (ids 1 and 2) centred on x, y, their distance going from d1 to d2 over n frames.
  void pinch(double x, double y, double d1, double d2, int n);
  // Two fingers d apart about x, y, turning by degrees over n frames.
  void twist(double x, double y, double d, double degrees, int n);
  void keyBack();
  void window(int w, int h);
  // The keyboard: false when no field has it (typeText) or none is shown.
  bool typeText(const std::string& text);
  bool submit();
  bool endEdit();
  void appEvent(platform::input::AppEvent e);
  bool alert(int button);
  // What a screen reader does: runs the action ("press", "toggle") of the accessible node at a
  // path of child indices from the window; false when there is no such node or action.
  bool accessible(const std::string& action, const std::vector<int>& path);
  bool shot(const std::string& file);
  platform::Json dump() const;

  // Runs a script; returns 0, or 2 with a message naming the line.
  int run(std::istream& script, std::string& error);

  platform::Engine& engine() { return *engine_; }
  const std::string& documents() const { return documents_; }

 private:
  std::string documents_;
  std::string tempDir_;
  std::unique_ptr<platform::Engine> engine_;
};

// Parses "YYYY-MM-DDTHH:MM:SS".
std::optional<platform::DateTime> parseNow(const std::string& s);

}  // namespace sim
