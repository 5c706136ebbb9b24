// orvena-picture-set [OUT_DIR]: screenshots of the main menu, the help popup, every help
// page and the about screen, in landscape and portrait, for anyone to look at.
#include <QApplication>
#include <QDir>

#include <cstdio>
#include <string>

#include "shell/app.h"
#include "sim/simulator.h"

namespace {
bool shoot(sim::Simulator& s, const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name + ".png";
  const bool ok = s.shot(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
  return ok;
}

bool run(const std::string& dir, int w, int h, const std::string& tag) {
  sim::Options o;
  o.width = w;
  o.height = h;
  o.now = platform::DateTime{2026, 12, 23, 9, 0, 0};
  o.edition = platform::Json{{"probeURL", "http://127.0.0.1:9/"}};
  sim::Simulator s(o);
  bool ok = true;
  s.frames(2);
  ok &= shoot(s, dir, "mainMenu-" + tag);
  s.wait(5200);
  s.frames(90);
  ok &= shoot(s, dir, "mainMenu-hint-" + tag);
  auto& a = shell::app();
  const double helpX = a.screen.maxVisX - 30, helpY = a.screen.minVisY + 30;
  // Hint 1 rests against the help button; open it for the popup.
  const auto hints = s.dump()["mainMenu"]["hints"];
  if (!hints.empty()) {
    s.tap(hints[0]["x"].get<double>(), hints[0]["y"].get<double>());
    s.frames(2);
    ok &= shoot(s, dir, "helpPopup-page1-" + tag);
    const bool portrait = h > w;
    const double pw = a.screen._W * (portrait ? 0.8 : 0.95), ph = a.screen._H * (portrait ? 0.85 : 0.7);
    s.tap(a.screen._W / 2 + pw / 2 - 0.59 * 64, a.screen._H / 2 - ph / 2 + 0.59 * 64);  // its close control
    s.frames(2);
  }
  s.tap(helpX, helpY);
  s.frames(2);
  for (int p = 1; p <= 10; ++p) {
    ok &= shoot(s, dir, "helpScreen-page" + std::to_string(p) + "-" + tag);
    s.drag(a.screen._W * 0.7, a.screen._H / 2, a.screen._W * 0.3, a.screen._H / 2, 5);
    s.wait(1000);
  }
  s.keyBack();
  s.frames(2);
  // The About button: fourth from the right along the bottom.
  const double bw = 108 * (h > w ? 1.4 : 1);
  const double aboutX = a.screen.maxVisX - 30 - bw / 2 - 3 * bw - 30 - 35 - 35;
  s.tap(aboutX, a.screen.minVisY + 0.95 * a.screen.screenHeight);
  s.frames(2);
  if (a.currState != "aboutScreen") {
    std::printf("FAILED to open the about screen\n");
    return false;
  }
  ok &= shoot(s, dir, "aboutScreen-" + tag);
  return ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string dir = argc > 1 ? argv[1] : "pictures";
  QDir().mkpath(QString::fromStdString(dir));
  const bool ok = run(dir, 1024, 768, "landscape") && run(dir, 768, 1024, "portrait");
  return ok ? 0 : 1;
}
