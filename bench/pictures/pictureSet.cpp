// orvena-picture-set [OUT_DIR]: screenshots of the main menu, the help popup, every help
// page, the about screen, the favourites list and the story popup, in landscape and portrait,
// for anyone to look at.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

#include "shell/run.h"
#include "sim/simulator.h"

namespace {
bool shoot(sim::Simulator& s, const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name + ".png";
  const bool ok = s.shot(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
  return ok;
}

// The device every picture is taken on: a fixed day, and no network to wait for.
sim::Options deviceOptions(int w, int h) {
  sim::Options o;
  o.width = w;
  o.height = h;
  o.now = platform::DateTime{2026, 12, 23, 9, 0, 0};
  o.edition = platform::Json{{"probeURL", "http://127.0.0.1:9/"}};
  return o;
}

bool run(const std::string& dir, int w, int h, const std::string& tag) {
  sim::Simulator s(deviceOptions(w, h));
  bool ok = true;
  s.frames(2);
  ok &= shoot(s, dir, "mainMenu-" + tag);
  s.wait(5200);
  s.frames(90);
  ok &= shoot(s, dir, "mainMenu-hint-" + tag);
  const double helpX = shell::screen().maxVisX - 30, helpY = shell::screen().minVisY + 30;
  // Hint 1 rests against the help button; open it for the popup.
  const auto hints = s.dump()["mainMenu"]["hints"];
  if (!hints.empty()) {
    s.tap(hints[0]["x"].get<double>(), hints[0]["y"].get<double>());
    s.frames(2);
    ok &= shoot(s, dir, "helpPopup-page1-" + tag);
    const bool portrait = h > w;
    const double pw = shell::screen().contentWidth * (portrait ? 0.8 : 0.95), ph = shell::screen().contentHeight * (portrait ? 0.85 : 0.7);
    s.tap(shell::screen().contentWidth / 2 + pw / 2 - 0.59 * 64, shell::screen().contentHeight / 2 - ph / 2 + 0.59 * 64);  // its close control
    s.frames(2);
  }
  s.tap(helpX, helpY);
  s.frames(2);
  for (int p = 1; p <= 10; ++p) {
    ok &= shoot(s, dir, "helpScreen-page" + std::to_string(p) + "-" + tag);
    s.drag(shell::screen().contentWidth * 0.7, shell::screen().contentHeight / 2, shell::screen().contentWidth * 0.3, shell::screen().contentHeight / 2, 5);
    s.wait(1000);
  }
  s.keyBack();
  s.frames(2);
  // The About button: fourth from the right along the bottom.
  const double bw = 108 * (h > w ? 1.4 : 1);
  const double aboutX = shell::screen().maxVisX - 30 - bw / 2 - 3 * bw - 30 - 35 - 35;
  s.tap(aboutX, shell::screen().minVisY + 0.95 * shell::screen().screenHeight);
  s.frames(2);
  if (shell::currentState() != shell::State::aboutScreen) {
    std::printf("FAILED to open the about screen\n");
    return false;
  }
  ok &= shoot(s, dir, "aboutScreen-" + tag);
  return ok;
}

// A few stored favourites, so the list and a story can be shown without a network.
platform::Json sampleFavourites() {
  const char* titles[] = {
      "Phase III results for an oral GLP-1 agonist in type 2 diabetes",
      "Regulators publish draft guidance on real-world evidence",
      "Biosimilar uptake in hospital formularies, a year on",
      "Cell therapy manufacturing: closing the capacity gap",
      "What payers ask of rare-disease launches",
  };
  const std::string body =
      "The sponsor reported that the primary end point was met at week 40, with a mean fall in HbA1c of 1.8 "
      "points against 0.9 on the comparator. Discontinuations for gastrointestinal events were lower than in "
      "earlier trials of injectable agents. Investigators noted that adherence to a daily tablet remains the "
      "open question for routine practice, and that the cardiovascular outcomes study is due to read out next "
      "year. Analysts expect the filing before the end of the first quarter.";
  platform::Json list = platform::Json::array();
  long long t = 1766480000;
  int i = 0;
  for (const char* title : titles) {
    list.push_back({{"article", std::string(title) + ". " + body + " " + body},
                    {"link", "https://news.example/story/" + std::to_string(i)},
                    {"shorturl", "https://s.example/" + std::to_string(i)},
                    {"mediaType", 1 + i % 5},
                    {"categoryType", 1 + (i * 2) % 5},
                    {"text", title},
                    {"id", i},
                    {"guid", "https://news.example/content/" + std::to_string(i)},
                    {"title", title},
                    {"time", t + i}});
    ++i;
  }
  return list;
}

bool runStories(const std::string& dir, int w, int h, const std::string& tag) {
  QTemporaryDir docs;
  QFile f(docs.path() + "/favourites.json");
  const std::string text = sampleFavourites().dump();
  if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size())) return false;
  f.close();
  sim::Options o = deviceOptions(w, h);
  o.documents = docs.path().toStdString();
  sim::Simulator s(o);
  bool ok = true;
  s.frames(2);
  const auto fav = s.dump()["mainMenu"]["favourites"];
  s.tap(fav["x"].get<double>(), fav["y"].get<double>());
  s.frames(2);
  ok &= shoot(s, dir, "favourites-" + tag);
  // The second row: rows are 90 high from the top of the 750-high panel.
  s.tap(shell::screen().contentWidth / 2, shell::screen().contentHeight / 2 - 375 + 90 + 45);
  s.wait(1100);
  if (s.dump()["storyPopup"].is_null()) {
    std::printf("FAILED to open a favourite\n");
    return false;
  }
  ok &= shoot(s, dir, "storyPopup-" + tag);
  s.scroll(shell::screen().contentWidth / 2 - 150, shell::screen().contentHeight / 2, -200);
  ok &= shoot(s, dir, "storyPopup-scrolled-" + tag);
  return ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string dir = argc > 1 ? argv[1] : "pictures";
  QDir().mkpath(QString::fromStdString(dir));
  const bool ok = run(dir, 1024, 768, "landscape") && run(dir, 768, 1024, "portrait") &&
                  runStories(dir, 1024, 768, "landscape") && runStories(dir, 768, 1024, "portrait");
  return ok ? 0 : 1;
}
