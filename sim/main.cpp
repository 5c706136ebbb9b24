// orvena-sim: the whole app offscreen on a virtual clock, driven by a script.
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "sim/simulator.h"

namespace {
// Returns the exit code, so main can report and leave in one statement. A failing script line ends
// with the same code 2.
int usage(const char* why) {
  std::fprintf(stderr,
               "orvena-sim: %s\nusage: orvena-sim [--documents DIR] [--resources DIR] [--edition FILE] "
               "[--platform desktop|android|ios] [--window WxH] [--now YYYY-MM-DDTHH:MM:SS] [--seed N] "
               "[--mail available|none] SCRIPT\n",
               why);
  return 2;
}
}  // namespace

// All options, the edition file and the script are checked before Qt or the engine is created, so
// a wrong call leaves no documents folder behind.
int main(int argc, char** argv) {
  // Qt reads this variable while QApplication is constructed, so it must be set before that. A
  // platform already chosen in the environment is kept.
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  sim::Options o;
  std::string script;
  std::string editionFile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances i past the value, so the loop does not take it for an option. The value is not
    // inspected: in "--documents --seed" the folder is "--seed".
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--documents") { if (!value(o.documents)) return usage("--documents needs a folder"); }
    else if (a == "--resources") { if (!value(o.resources)) return usage("--resources needs a folder"); }
    else if (a == "--edition") { if (!value(editionFile)) return usage("--edition needs a file"); }
    else if (a == "--platform") {
      if (!value(v)) return usage("--platform needs a value");
      if (v == "desktop") o.platform = platform::device::Platform::Desktop;
      else if (v == "android") o.platform = platform::device::Platform::Android;
      else if (v == "ios") o.platform = platform::device::Platform::IOS;
      else return usage("--platform is desktop, android or ios");
    } else if (a == "--window") {
      int w = 0, h = 0;
      char tail;
      // tail catches anything after the height: "768x1024" converts two fields, "768x1024px"
      // three, and "768" only one.
      if (!value(v) || std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1)
        return usage("--window takes WxH, e.g. 768x1024");
      o.width = w;
      o.height = h;
    } else if (a == "--now") {
      if (!value(v)) return usage("--now needs a time");
      auto t = sim::parseNow(v);
      if (!t) return usage("--now takes YYYY-MM-DDTHH:MM:SS");
      o.now = t;
    } else if (a == "--seed") {
      if (!value(v)) return usage("--seed needs a number");
      char* end = nullptr;
      o.seed = std::strtoull(v.c_str(), &end, 10);
      // end points at the first character not read, so "12x" is refused.
      if (!end || *end) return usage("--seed takes a whole number");
    } else if (a == "--mail") {
      if (!value(v) || (v != "available" && v != "none")) return usage("--mail is available or none");
      o.mailClient = v == "available";
    } else if (script.empty() && (a == "-" || a.rfind("--", 0) != 0)) {
      // The first bare word is the script and "-" means standard input; a second bare word ends in
      // the unknown option branch.
      script = a;
    } else {
      return usage(("unknown option " + a).c_str());
    }
  }
  if (script.empty()) return usage("no script given");
  if (!editionFile.empty()) {
    std::ifstream f(editionFile, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The iterators read the buffer directly and do not mark the stream at its end, so f is false
    // here only if opening failed.
    auto j = f ? platform::parseJson(text) : std::nullopt;
    if (!j || !j->is_object()) return usage(("cannot read the edition file " + editionFile + " as a JSON object").c_str());
    o.edition = j;
  }
  // Declared outside the if because in may point to it until the run ends.
  std::ifstream file;
  std::istream* in = &std::cin;
  if (script != "-") {
    file.open(script);
    if (!file) return usage(("cannot open " + script).c_str());
    in = &file;
  }
  // Qt is given none of our options: it would read --platform as its own plugin choice.
  int qtArgc = 1;
  // QApplication keeps a reference to qtArgc, so the variable must outlive app.
  QApplication app(qtArgc, argv);
  int rc;
  std::string error;
  {
    // The inner block destroys the simulator, and with it the app's run and the engine, while the
    // QApplication still exists.
    sim::Simulator s(o);
    rc = s.run(*in, error);
  }
  if (rc != 0) std::fprintf(stderr, "%s\n", error.c_str());
  return rc;
}
