/*
 * Runs the app without a window loop, driven by a script of one command per line. The constructor
 * prepares the folders and the engine and starts the app; run then checks each line and turns it
 * into a call on the simulator. Virtual time moves only through frames, which the waits and the
 * moving gestures use, while idle spends real time on network answers without stepping the engine.
 * Single touches, taps and keys take no frame of their own. The destructor undoes the
 * constructor's work in reverse order.
 */
#include "sim/simulator.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <istream>
#include <sstream>
#include <vector>

#include "app/boot.h"
#include "app/stateDump.h"
#include "controls/retryBox.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/textField.h"
#include "platform/webView.h"
#include "shell/run.h"

namespace sim {

// The seventh conversion is there to fail: a full time gives exactly 6, a trailing "Z" makes it 7,
// and a time without seconds gives 5.
std::optional<platform::DateTime> parseNow(const std::string& s) {
  int y, mo, d, h, mi, se;
  char tail;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &tail) != 6) return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59)
    return std::nullopt;
  return platform::DateTime{y, mo, d, h, mi, se};
}

// Takes the options by value because it fills in o.now when none was given.
Simulator::Simulator(Options o) {
  if (o.documents.empty()) {
    QTemporaryDir tmp(QDir::tempPath() + "/orvena-sim-XXXXXX");
    // tmp is local and would delete the folder at the end of this block. The destructor removes it
    // instead, and a non-empty tempDir_ marks the folder as ours to remove.
    tmp.setAutoRemove(false);
    tempDir_ = tmp.path().toStdString();
    documents_ = tempDir_;
  } else {
    documents_ = o.documents;
    // Creates missing parent folders too. tempDir_ stays empty on this path, so a folder named by
    // the caller survives the run.
    QDir().mkpath(QString::fromStdString(documents_));
  }
  platform::EngineConfig cfg;
  cfg.documentsDir = documents_;
  cfg.resourcesDir = o.resources.empty() ? boot::defaultResourcesDir() : o.resources;
  cfg.platform = o.platform;
  cfg.windowWidth = o.width;
  cfg.windowHeight = o.height;
  // Local time starts at --now, or at the real time, and then follows the virtual clock.
  if (!o.now) {
    // The clock is read once, so all six fields belong to the same instant even when a minute or
    // day is just turning.
    const QDateTime n = QDateTime::currentDateTime();
    o.now = platform::DateTime{n.date().year(), n.date().month(), n.date().day(),
                               n.time().hour(), n.time().minute(), n.time().second()};
  }
  cfg.startTime = o.now;
  cfg.seed = o.seed;
  cfg.interactive = false;
  cfg.mailClient = o.mailClient;
  engine_ = std::make_unique<platform::Engine>(cfg);
  // The engine must exist before the app starts, as start-up already uses the stage, storage and
  // input.
  boot::start(o.edition);
}

// The app stops while the engine is still there to take its layers and listeners, and the folder
// goes last, when neither can use it.
Simulator::~Simulator() {
  boot::stop();
  engine_.reset();
  if (!tempDir_.empty()) QDir(QString::fromStdString(tempDir_)).removeRecursively();
}

void Simulator::frames(int n) {
  // Answers that have come in are delivered between frames, as the window's event loop does.
  for (int i = 0; i < n; ++i) {
    // Events come before the step, so an answer that has already arrived is handled ahead of this
    // frame's work.
    engine_->processEvents();
    engine_->step(platform::kFrameMs);
  }
}

void Simulator::wait(double ms) {
  if (ms <= 0) return;
  // Rounds up to whole frames. The small amount taken off keeps a rounding error from adding a
  // frame: a quotient of 3.0000000001 gives 3 frames, while 3.2 gives 4.
  frames(int(std::ceil(ms / platform::kFrameMs - 1e-9)));
}

// Waits until no request is in flight, or gives up with false after maxRealMs of real time. The
// count is read afresh in each round, so a request started by an answer's handler is waited for as
// well.
bool Simulator::idle(double maxRealMs) {
  QElapsedTimer t;
  t.start();
  engine_->processEvents();
  while (platform::net::inFlight() > 0) {
    if (t.elapsed() > maxRealMs) return false;
    engine_->processEvents();
    // The short sleep keeps the loop from using a full processor core, and is skipped once the
    // last request has finished.
    if (platform::net::inFlight() > 0) QThread::msleep(1);
  }
  // One more pass handles events queued while the last request was finishing.
  engine_->processEvents();
  return true;
}

void Simulator::touch(platform::TouchEvent::Phase phase, int id, double x, double y) { engine_->touch(phase, id, x, y); }

// The tap is an event of its own, sent after the touch pair, and all three fall between the same
// two frames.
void Simulator::tap(double x, double y) {
  engine_->touch(platform::TouchEvent::Phase::Began, 1, x, y);
  engine_->touch(platform::TouchEvent::Phase::Ended, 1, x, y);
  engine_->tap(x, y);
}

void Simulator::drag(double x1, double y1, double x2, double y2, int n) {
  using P = platform::TouchEvent::Phase;
  engine_->touch(P::Began, 1, x1, y1);
  // At least one move is sent, even for n of 0 or less.
  n = std::max(n, 1);
  for (int k = 1; k <= n; ++k) {
    frames(1);
    // The last step lands exactly on the end point: from 0 to 100 with n = 4 the moves go to 25,
    // 50, 75 and 100.
    engine_->touch(P::Moved, 1, x1 + (x2 - x1) * k / n, y1 + (y2 - y1) * k / n);
  }
  engine_->touch(P::Ended, 1, x2, y2);
}

void Simulator::scroll(double x, double y, double dy) {
  using P = platform::TouchEvent::Phase;
  // Six frames of movement and four of holding make ten frames for each scroll. A dy of 60 moves
  // 10 per step.
  constexpr int kSteps = 6, kHold = 4;
  engine_->touch(P::Began, 1, x, y);
  for (int k = 1; k <= kSteps; ++k) {
    frames(1);
    engine_->touch(P::Moved, 1, x, y + dy * k / kSteps);
  }
  frames(kHold);
  // A move to the place already reached, after the hold, so the finger is at rest when it lifts
  // and the scroll covers just dy.
  engine_->touch(P::Moved, 1, x, y + dy);
  engine_->touch(P::Ended, 1, x, y + dy);
}

namespace {
// Both fingers at distance d and angle deg (degrees) about the centre, as touches of one frame.
void twoFingers(platform::Engine& e, platform::TouchEvent::Phase p, double x, double y, double d, double deg) {
  // Each finger stands half of d from the centre, on opposite sides. With d = 100, angle 0 puts
  // them at x - 50 and x + 50, and angle 90 at y - 50 and y + 50.
  const double r = deg * 3.14159265358979323846 / 180, dx = std::cos(r) * d / 2, dy = std::sin(r) * d / 2;
  e.touch(p, 1, x - dx, y - dy);
  e.touch(p, 2, x + dx, y + dy);
}
}  // namespace

void Simulator::pinch(double x, double y, double d1, double d2, int n) {
  using P = platform::TouchEvent::Phase;
  n = std::max(n, 1);
  twoFingers(*engine_, P::Began, x, y, d1, 0);
  for (int k = 1; k <= n; ++k) {
    frames(1);
    // The angle stays 0 and only the distance changes: from 100 to 200 with n = 4 it is 125, 150,
    // 175 and 200.
    twoFingers(*engine_, P::Moved, x, y, d1 + (d2 - d1) * k / n, 0);
  }
  twoFingers(*engine_, P::Ended, x, y, d2, 0);
}

void Simulator::twist(double x, double y, double d, double degrees, int n) {
  using P = platform::TouchEvent::Phase;
  n = std::max(n, 1);
  twoFingers(*engine_, P::Began, x, y, d, 0);
  for (int k = 1; k <= n; ++k) {
    frames(1);
    // The distance stays fixed and the angle is measured from the start, not from the last step:
    // 90 degrees with n = 3 gives 30, 60 and 90. A negative angle turns the other way.
    twoFingers(*engine_, P::Moved, x, y, d, degrees * k / n);
  }
  twoFingers(*engine_, P::Ended, x, y, d, degrees);
}

void Simulator::keyBack() {
  engine_->key("back", "down");
  engine_->key("back", "up");
}

bool Simulator::typeText(const std::string& text) {
  // Typing needs the field that has the focus, whereas submit and endEdit act on the one that is
  // shown.
  auto f = platform::native::focusedTextField();
  if (!f) return false;
  f->typeText(text);
  return true;
}

bool Simulator::submit() {
  auto f = platform::native::shownTextField();
  if (!f) return false;
  f->submit();
  return true;
}

bool Simulator::endEdit() {
  auto f = platform::native::shownTextField();
  if (!f) return false;
  f->endEditing();
  return true;
}

void Simulator::window(int w, int h) { engine_->resizeWindow(w, h); }
void Simulator::appEvent(platform::input::AppEvent e) { engine_->appEvent(e); }
bool Simulator::alert(int button) { return engine_->pressAlertButton(button); }
bool Simulator::shot(const std::string& file) { return engine_->renderPNG(file); }
// Gives the state as JSON to callers in code; the script's dump command writes stateDump::text
// instead.
platform::Json Simulator::dump() const { return stateDump::dumpState(*engine_); }

namespace {
// The whole word must be a finite number: "12x", "nan" and "1e999", which overflows to infinity,
// are refused. v may be changed even when the result is false.
bool number(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && std::isfinite(v);
}
// Works through number, so "3.0" and "1e3" count as 3 and 1000 while "2.5" is refused. The bound
// of 1e9 keeps the cast within int.
bool integer(const std::string& s, int& v) {
  double d;
  if (!number(s, d) || d != std::floor(d) || std::fabs(d) > 1e9) return false;
  v = int(d);
  return true;
}
}  // namespace

// Stops at the first line that fails, with 2 and a message in error; what earlier lines did stays
// done. Reaching the end of the input gives 0.
int Simulator::run(std::istream& in, std::string& error) {
  std::string raw;
  int lineNo = 0;
  using P = platform::TouchEvent::Phase;
  while (std::getline(in, raw)) {
    // Counted before blank and comment lines are skipped, so the number in a message matches the
    // script.
    ++lineNo;
    // Without a "#", find gives npos and substr takes the whole line.
    std::string line = raw.substr(0, raw.find('#'));
    std::istringstream ss(line);
    std::vector<std::string> t;
    // Splitting on white space also drops the carriage return of a script with CRLF line ends.
    for (std::string w; ss >> w;) t.push_back(w);
    if (t.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = "orvena-sim: line " + std::to_string(lineNo) + ": " + why + ": " + raw;
      return 2;
    };
    const std::string& c = t[0];
    const std::size_t n = t.size();
    // Not initialised: a branch may read only the entries its own number calls have filled. Those
    // checks are joined by || after the test of n, so a short line fails before a missing word is
    // indexed.
    double a[4];
    int i1 = 0, i2 = 0;
    if (c == "frames") {
      if (n != 2 || !integer(t[1], i1) || i1 < 0) return fail("expected: frames N");
      frames(i1);
    } else if (c == "wait") {
      if (n != 2 || !number(t[1], a[0]) || a[0] < 0) return fail("expected: wait MS");
      wait(a[0]);
    } else if (c == "idle") {
      if (n != 1) return fail("expected: idle");
      idle();
    } else if (c == "touch") {
      static const std::pair<const char*, P> phases[] = {
          {"began", P::Began}, {"moved", P::Moved}, {"ended", P::Ended}, {"cancelled", P::Cancelled}};
      const P* ph = nullptr;
      // p must be bound by reference, since ph keeps its address after the loop; the static array
      // it points into stays valid.
      for (const auto& [name, p] : phases)
        if (n > 1 && t[1] == name) ph = &p;
      if (n != 5 || !ph || !integer(t[2], i1) || !number(t[3], a[0]) || !number(t[4], a[1]))
        return fail("expected: touch began|moved|ended|cancelled ID X Y");
      touch(*ph, i1, a[0], a[1]);
    } else if (c == "tap") {
      if (n != 3 || !number(t[1], a[0]) || !number(t[2], a[1])) return fail("expected: tap X Y");
      tap(a[0], a[1]);
    } else if (c == "drag") {
      if (n != 6 || !number(t[1], a[0]) || !number(t[2], a[1]) || !number(t[3], a[2]) || !number(t[4], a[3]) ||
          !integer(t[5], i1) || i1 < 1)
        return fail("expected: drag X1 Y1 X2 Y2 N");
      drag(a[0], a[1], a[2], a[3], i1);
    } else if (c == "scroll") {
      if (n != 4 || !number(t[1], a[0]) || !number(t[2], a[1]) || !number(t[3], a[2]))
        return fail("expected: scroll X Y DY");
      scroll(a[0], a[1], a[2]);
    } else if (c == "pinch") {
      // Centre coordinates may be any finite number, but both distances must be above zero, or the
      // fingers would coincide or swap sides.
      if (n != 6 || !number(t[1], a[0]) || !number(t[2], a[1]) || !number(t[3], a[2]) || !number(t[4], a[3]) ||
          !integer(t[5], i1) || i1 < 1 || a[2] <= 0 || a[3] <= 0)
        return fail("expected: pinch X Y D1 D2 N");
      pinch(a[0], a[1], a[2], a[3], i1);
    } else if (c == "twist") {
      double deg;
      if (n != 6 || !number(t[1], a[0]) || !number(t[2], a[1]) || !number(t[3], a[2]) || !number(t[4], deg) ||
          !integer(t[5], i1) || i1 < 1 || a[2] <= 0)
        return fail("expected: twist X Y D A N");
      twist(a[0], a[1], a[2], deg, i1);
    } else if (c == "key") {
      if (n != 2 || t[1] != "back") return fail("expected: key back");
      keyBack();
    } else if (c == "window") {
      if (n != 3 || !integer(t[1], i1) || !integer(t[2], i2) || i1 < 1 || i2 < 1) return fail("expected: window W H");
      window(i1, i2);
    } else if (c == "app") {
      using E = platform::input::AppEvent;
      if (n != 2) return fail("expected: app suspend|resume|start|exit");
      if (t[1] == "suspend") appEvent(E::Suspend);
      else if (t[1] == "resume") appEvent(E::Resume);
      else if (t[1] == "start") appEvent(E::Start);
      else if (t[1] == "exit") appEvent(E::Exit);
      else return fail("expected: app suspend|resume|start|exit");
    } else if (c == "alert") {
      if (n != 2 || !integer(t[1], i1)) return fail("expected: alert N");
      if (!alert(i1)) return fail("no open alert has button " + t[1]);
    } else if (c == "type") {
      // The rest of the line, spaces included, after one blank.
      const std::size_t at = line.find("type") + 4;
      // Just one blank is dropped: with two blanks before "hi", the text typed is " hi".
      std::string text = at + 1 < line.size() && line[at] == ' ' ? line.substr(at + 1) : "";
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (text.empty()) return fail("expected: type TEXT");
      if (!typeText(text)) return fail("no text field has the keyboard");
    } else if (c == "submit") {
      if (n != 1) return fail("expected: submit");
      if (!submit()) return fail("no text field is shown");
    } else if (c == "endedit") {
      if (n != 1) return fail("expected: endedit");
      if (!endEdit()) return fail("no text field is shown");
    } else if (c == "shot") {
      if (n != 2) return fail("expected: shot FILE");
      if (!shot(t[1])) return fail("cannot write " + t[1]);
    } else if (c == "dump") {
      if (n != 2) return fail("expected: dump FILE");
      std::FILE* f = std::fopen(t[1].c_str(), "wb");
      if (!f) return fail("cannot write " + t[1]);
      const std::string text = stateDump::text(*engine_);
      const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
      // fclose is called first in the condition, so the file is closed even after a short write.
      // Its result counts too, because buffered data may fail to reach the disk only then.
      if (std::fclose(f) != 0 || !ok) return fail("cannot write " + t[1]);
    } else if (c == "web") {
      // The URL is one word; a "#" inside it is its fragment, not a comment.
      std::istringstream whole(raw);
      // Reads raw because line ends at the first "#". In "web page#top # note" the address is
      // page#top, and the next word is let through because it starts with "#".
      std::string word, url, extra;
      whole >> word >> url;
      whole >> extra;
      if (url.empty() || (!extra.empty() && extra[0] != '#')) return fail("expected: web URL");
      if (!platform::webView::navigate(url)) return fail("no web view is open");
    } else if (c == "webclose") {
      if (n != 1) return fail("expected: webclose");
      if (!platform::webView::userClose()) return fail("no web view is open");
    } else {
      return fail("unknown command");
    }
  }
  return 0;
}

}  // namespace sim
