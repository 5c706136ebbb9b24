#pragma once
// The shell started for real on an engine, with recording stand-ins for the screens and
// for the hooks of the modules above it, and the real status box.
#include <optional>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/boot.h"
#include "controls/retryBox.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "shell/run.h"
#include "shell/controller.h"
#include "tests/support/fixtures.h"

namespace testing_support {

struct ShellConfig {
  int width = 1024, height = 768;
  platform::device::Platform platform = platform::device::Platform::Desktop;
  std::string documents;  // empty: the run's own temporary folder
  std::string resources;  // empty: the build's resource folder
  platform::Json overlay = platform::Json{{"probeURL", kDeadProbe}, {"serverName", "127.0.0.1:9"}};
};

class ShellRun {
 public:
  explicit ShellRun(ShellConfig c = {}) : cfg_(std::move(c)) { start(); }
  ~ShellRun() {
    shell::stop();
    engine.reset();
  }

  // Drops the run and starts the app afresh on the same documents folder.
  void restart() {
    shell::stop();
    engine.reset();
    start();
  }
  // The same, with another edition overlay.
  void restart(platform::Json overlay) {
    cfg_.overlay = std::move(overlay);
    restart();
  }

  std::string docsPath() const { return cfg_.documents.empty() ? docs.path() : cfg_.documents; }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->step();
  }
  void window(int w, int h, bool faceUpOrDown = false) { engine->resizeWindow(w, h, faceUpOrDown); }
  bool back() {
    const bool down = engine->key("back", "down");
    return engine->key("back", "up") || down;
  }
  // What was logged since the last call.
  std::vector<std::string> take() {
    std::vector<std::string> out(log.begin() + std::ptrdiff_t(taken_), log.end());
    taken_ = log.size();
    return out;
  }
  const std::vector<std::string>& events() const { return platform::analytics::events(); }

  Docs docs;
  std::unique_ptr<platform::Engine> engine;
  std::vector<std::string> log;          // lifecycle calls and hook calls, in order
  // What the shell asks of the map, as a stand-in map keeps it.
  struct MapStandIn {
    std::optional<std::string> openStory;
    bool storedResults = false, panelOpen = false;
    int turnedUpright = 0;
  } map;
  std::map<std::string, int> updates;    // frame updates per screen
  // Runs inside a screen's start operation, given the state name.
  std::function<void(const std::string&)> duringStart;
  std::function<void(const std::string&)> duringRestart;
  // Runs inside the first resize of the status box, during start-up.
  std::function<void()> duringFirstResize;
  // Whether the stand-in share popup is open, for the back key.
  bool sharePopupShown = false;
  // What the back key's end of a text entry does; none: there is no entry to end.
  std::function<bool()> endTextEntry;

 private:
  void start() {
    platform::EngineConfig ec;
    ec.documentsDir = docsPath();
    ec.resourcesDir = cfg_.resources.empty() ? boot::defaultResourcesDir() : cfg_.resources;
    ec.platform = cfg_.platform;
    ec.windowWidth = cfg_.width;
    ec.windowHeight = cfg_.height;
    ec.startTime = platform::DateTime{2026, 12, 23, 9, 7, 5};
    ec.seed = 7;
    engine = std::make_unique<platform::Engine>(ec);
    log.clear();
    updates.clear();
    taken_ = 0;
    firstResize_ = true;
    shell::StartOptions o;
    o.edition = boot::edition();
    o.editionOverlay = cfg_.overlay;
    o.screens = screens();
    o.ports = ports();
    shell::start(o);
  }

  // Screens and modules that only record what the shell asks of them.
  shell::Screens screens() {
    shell::Screens out;
    for (auto id : {shell::State::mainMenu, shell::State::cloudView, shell::State::helpScreen, shell::State::aboutScreen}) {
      const std::string s = shell::stateName(id);
      shell::ScreenFunctions f;
      f.start = [this, s] {
        log.push_back("start " + s);
        if (duringStart) duringStart(s);
      };
      f.end = [this, s] { log.push_back("end " + s); };
      f.restart = [this, s] {
        log.push_back("restart " + s);
        if (duringRestart) duringRestart(s);
      };
      f.suspend = [this, s] { log.push_back("suspend " + s); };
      f.resume = [this, s] { log.push_back("resume " + s); };
      f.update = [this, s](const platform::FrameEvent&) { ++updates[s]; };
      out[id] = shell::screenOf(std::move(f));
    }
    return out;
  }

  struct Recorder final : shell::ModulesPort, shell::StatusBoxPort, shell::MapPort, shell::StoriesPort, shell::SharePort,
                          shell::EditingPort {
    explicit Recorder(ShellRun& r) : run(r) {}
    ShellRun& run;
    void readyModules() override { run.log.push_back("readyModules"); }
    void create() override {
      run.log.push_back("createStatusBox");
      auto& box = retryBox::create();
      retryBox::reset();
      shell::screen().retryLayer->insert(box.group);
    }
    void reposition(double x, double y) override {
      run.log.push_back("repositionStatusBox " + num(x) + " " + num(y));
      retryBox::reposition(x, y);
    }
    void resize() override {
      run.log.push_back("resizeStatusBox");
      retryBox::resize();
      if (run.firstResize_ && run.duringFirstResize) run.duringFirstResize();
      run.firstResize_ = false;
    }
    bool endTextEntry() override { return run.endTextEntry && run.endTextEntry(); }
    bool closeSharePopup() override {
      if (!run.sharePopupShown) return false;
      run.log.push_back("closeSharePopup");
      run.sharePopupShown = false;
      return true;
    }
    bool closeOpenStory() override {
      if (!run.map.openStory) return false;
      run.log.push_back("closeOpenStory " + *run.map.openStory);
      run.map.openStory.reset();
      return true;
    }
    void forgetOpenStory() override { run.map.openStory.reset(); }
    void forgetResults() override { run.map.storedResults = false; }
    void leave() override { run.map.storedResults = run.map.panelOpen = false; }
    void turnUpright() override { ++run.map.turnedUpright; }
    void rebuildFavouritesAndPopup() override { run.log.push_back("rebuildFavouritesAndPopup"); }
    void reopenSignInPages() override { run.log.push_back("reopenSignInPages"); }
    void closeStoryPage() override { run.log.push_back("closeStoryPage"); }
    void requireNewSearch(bool initial) override {
      run.log.push_back(std::string("requireNewSearch ") + (initial ? "true" : "false"));
    }
  };

  shell::Ports ports() {
    auto r = std::make_shared<Recorder>(*this);
    shell::Ports p;
    p.modules = r;
    p.statusBox = r;
    p.map = r;
    p.stories = r;
    p.share = r;
    p.editing = r;
    return p;
  }

  static std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
  }

  ShellConfig cfg_;
  std::size_t taken_ = 0;
  bool firstResize_ = true;
};

}  // namespace testing_support
