/*
 * Starts the services the window tests share, runs the built app against them and compares what it
 * shows. startSharedServices fills gShared first; testEdition then turns the running hosts into
 * the settings that an AppWindow or a simulator run starts with. An AppWindow sends input through
 * xdotool, asks the app for its state with a signal and a file, and grabs pixels over the test's
 * own X connection. SlowSearch stands between an app and the search server to delay its answers,
 * and the simulator functions produce the same kinds of results, a picture or a dump, from a
 * script.
 */
#include "tests/window/windowHarness.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/platform/loopbackServer.h"

namespace windowTesting {

namespace {

const char* kBuild = ORVENA_BUILD_DIR;

// Members are destroyed from the last to the first, so the search process is gone before dir
// removes the database and log it uses. An xServer of -1 means there is no X server to stop.
struct Shared {
  pid_t xServer = -1;
  QTemporaryDir dir;
  QProcess search;
  std::string searchHost;
  std::unique_ptr<social::SocialStandIn> social;
};
// Null outside startSharedServices and stopSharedServices. testEdition, socialServices and
// SlowSearch use it unchecked, so they may run only between the two.
Shared* gShared = nullptr;

// A file that cannot be opened reads as empty text, which dump() then meets as text that does not
// parse.
std::string readAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

void writeAll(const QString& file, const std::string& text) {
  QFile f(file);
  if (f.open(QIODevice::WriteOnly)) f.write(text.data(), qint64(text.size()));
}

// Xvfb on the first free display: it names the display it took on a pipe (no race with the
// other X servers on this machine). It goes when the test does.
bool startXServer() {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  // Taken before the fork, so that the child can tell whether its parent is still the same
  // process.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after prctl. If it died before that, the
    // child has a new parent by now and must end itself.
    if (::getppid() != parent) ::_exit(1);
    ::close(fds[0]);
    // The write end stays open across exec, and Xvfb is told its number.
    const std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1280x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // Read up to the newline or the end of the pipe. The parent has closed its own write end, so if
  // Xvfb cannot run, the child's exit ends the pipe and the read returns instead of blocking.
  std::string display;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') display += c;
  ::close(fds[0]);
  if (display.empty()) return false;
  // Kept for stopSharedServices to signal and reap. DISPLAY is set in this process, so the app,
  // xdotool, xwininfo and the test's own Qt application all inherit it.
  gShared->xServer = pid;
  ::setenv("DISPLAY", (":" + display).c_str(), 1);
  return true;
}

// Writes the demo database in one run of the program, then serves it with a second run that stays
// up until stopSharedServices.
bool startSearch() {
  const QString db = gShared->dir.filePath("demo.db");
  const QString program = QString(kBuild) + "/server/orvena-search";
  if (run(program, {"demo", "--db", db}, 60000) != 0) return false;
  const int port = testing_support::freeLoopbackPort();
  gShared->search.setProcessChannelMode(QProcess::MergedChannels);
  gShared->search.setStandardOutputFile(gShared->dir.filePath("search.log"));
  gShared->search.start(program, {"serve", "--db", db, "--port", QString::number(port)});
  if (!gShared->search.waitForStarted()) return false;
  gShared->searchHost = "127.0.0.1:" + std::to_string(port);
  QElapsedTimer t;
  t.start();
  // A started process may not be listening yet, so connect until it answers, with a new socket for
  // each try and 10 s in all.
  while (t.elapsed() < 10000) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (up) return true;
    QThread::msleep(20);
  }
  return false;
}

}  // namespace

// The X server comes first because it sets DISPLAY for what follows. On failure gShared stays
// partly filled, and the caller still has to call stopSharedServices, as main does.
bool startSharedServices() {
  gShared = new Shared;
  if (!startXServer()) return false;
  if (!startSearch()) return false;
  // The built-in edition's keys: the window signs in with those.
  gShared->social = std::make_unique<social::SocialStandIn>(
      social::Keys{"orvenaStandInKey00001", "orvenaStandInSecretForTheLocalServicesOnly1", "orvenastand1",
                   "orvenaLocalOnly1", "1000000000000001"});
  return gShared->social->start() > 0;
}

// Works after a partial start and does nothing when called again. The X server goes down here, so
// the QGuiApplication connected to it must be gone already; main closes its scope first for that.
void stopSharedServices() {
  if (!gShared) return;
  gShared->social.reset();
  gShared->search.terminate();
  gShared->search.waitForFinished(3000);
  if (gShared->xServer > 0) {
    ::kill(gShared->xServer, SIGTERM);
    ::waitpid(gShared->xServer, nullptr, 0);
  }
  delete gShared;
  gShared = nullptr;
}

// One thread accepts and each connection gets a relay thread of its own, so the delays of
// simultaneous connections overlap rather than add up.
SlowSearch::SlowSearch(int delayMs) : delayMs_(delayMs) {
  fd_ = testing_support::listenOnLoopback(port_);
  const int upstream = std::stoi(gShared->searchHost.substr(gShared->searchHost.find(':') + 1));
  thread_ = std::thread([this, upstream] {
    std::vector<std::thread> relays;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // Waits at most 20 ms at a time so that stop_ is noticed; a bare accept could block the
      // destructor's join for good.
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      relays.emplace_back([this, c, upstream] {
        // This sleep is not cut short by stop_, so destroying a SlowSearch can take up to delayMs_
        // longer.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
        const int u = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(upstream));
        if (::connect(u, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
          // Both ways until either side closes.
          pollfd f[2] = {{c, POLLIN, 0}, {u, POLLIN, 0}};
          char buf[16384];
          while (!stop_) {
            if (::poll(f, 2, 50) <= 0) continue;
            bool closed = false;
            for (int i = 0; i < 2 && !closed; ++i) {
              // A hang-up is read as well: the read then returns what is left, or 0 at the end,
              // which closes the relay.
              if (!(f[i].revents & (POLLIN | POLLHUP))) continue;
              const ssize_t n = ::read(f[i].fd, buf, sizeof buf);
              // What one side sends goes to the other: for i = 0 it is read from c and written to
              // f[1], which is u. A short write ends the relay too, since the rest is not sent
              // again.
              closed = n <= 0 || ::write(f[1 - i].fd, buf, std::size_t(n)) != n;
            }
            if (closed) break;
          }
        }
        ::close(u);
        ::close(c);
      });
    }
    // The relays read stop_ and delayMs_ through this, so they must all end before the object
    // does.
    for (auto& r : relays) r.join();
  });
}

// The listener is closed only after the join, because the accepting thread polls fd_ until then.
SlowSearch::~SlowSearch() {
  stop_ = true;
  thread_.join();
  ::close(fd_);
}

Json testEdition() {
  auto& s = socialServices();
  return {{"serverName", gShared->searchHost},
          {"probeURL", "http://127.0.0.1:9/"},
          {"twitterHost", s.twitterHost()},
          {"linkedInHost", s.linkedInHost()},
          {"linkedInWebHost", s.linkedInWebHost()},
          {"facebookHost", s.facebookHost()}};
}

social::SocialStandIn& socialServices() { return *gShared->social; }

// -1 stands for a program that did not start, ran past the limit or crashed. Its error output
// appears among the test's own.
int run(const QString& program, const QStringList& args, int timeoutMs) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(program, args);
  if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  return p.exitCode();
}

// With tolerance 8 a channel that is off by 8 still matches and one off by 9 differs. In a 100 x
// 100 image with 1000 pixels masked, 90 differing pixels give 90 / 9000 = 0.01.
double differingShare(const QImage& a0, const QImage& b0, int tolerance, const std::vector<QRect>& masks) {
  if (a0.size() != b0.size() || a0.isNull()) return 1.0;
  // Both in 32-bit pixels, so that the scan lines can be read as QRgb.
  const QImage a = a0.convertToFormat(QImage::Format_RGB32), b = b0.convertToFormat(QImage::Format_RGB32);
  long differing = 0, counted = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      bool masked = false;
      for (const auto& m : masks) masked = masked || m.contains(x, y);
      if (masked) continue;
      ++counted;
      if (std::abs(qRed(pa[x]) - qRed(pb[x])) > tolerance || std::abs(qGreen(pa[x]) - qGreen(pb[x])) > tolerance ||
          std::abs(qBlue(pa[x]) - qBlue(pb[x])) > tolerance)
        ++differing;
    }
  }
  // With everything masked nothing was compared, and the answer is 0 rather than a division by
  // zero.
  return counted ? double(differing) / double(counted) : 0.0;
}

// Returns once the app reports mainMenu. A failure on the way is recorded as a test failure, not
// thrown, so the object exists even without a window.
AppWindow::AppWindow(Options o) : w_(o.width), h_(o.height) {
  const QString home = dir_.filePath("home"), docs = dir_.filePath("documents");
  QDir().mkpath(home);
  QDir().mkpath(docs);
  docsPath_ = docs.toStdString();
  dumpFile_ = dir_.filePath("state.json");
  Json edition = testEdition();
  edition.update(o.edition);
  writeAll(dir_.filePath("edition.json"), edition.dump());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // HOME alone would not be enough: the XDG variables take precedence over the defaults below
  // HOME, so they are removed as well.
  env.insert("HOME", home);
  env.insert("QT_QPA_PLATFORM", "xcb");
  // A user of its own: no browser, no mail client, no settings of the machine's user.
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "BROWSER"})
    env.remove(v);
  // Applied last, so a test can override even HOME or put back a removed variable.
  for (const auto& k : o.environment.keys()) env.insert(k, o.environment.value(k));
  process_.setProcessEnvironment(env);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.setStandardOutputFile(dir_.filePath("app.log"));
  // ORVENA_WINDOW_APP: another build's orvena to try the tests on.
  const QString app = qEnvironmentVariableIsSet("ORVENA_WINDOW_APP") ? qEnvironmentVariable("ORVENA_WINDOW_APP")
                                                                     : QString(kBuild) + "/app/orvena";
  process_.start(app,
                 {"--documents", docs, "--edition", dir_.filePath("edition.json"), "--window",
                  QString("%1x%2").arg(w_).arg(h_), "--dump-on-signal", dumpFile_});
  if (!process_.waitForStarted()) {
    ADD_FAILURE() << "orvena did not start";
    return;
  }
  findAppWindow(15000);
  if (!window_) {
    ADD_FAILURE() << "the window of orvena never showed: " << log();
    return;
  }
  waitForState("mainMenu");
}

// xdotool prints one id a line and the first is taken. No match gives empty text, which converts
// to 0 and keeps the loop going; after the time limit window_ stays 0.
void AppWindow::findAppWindow(int timeoutMs) {
  QElapsedTimer t;
  t.start();
  window_ = 0;
  while (!window_ && t.elapsed() < timeoutMs) {
    QProcess q;
    q.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(process_.processId()), "--name", "^Orvena$"});
    q.waitForFinished();
    window_ = q.readAllStandardOutput().trimmed().split('\n').first().toULong();
    if (!window_) QThread::msleep(20);
  }
}

// Waits for the process to end, by force after 3 s, so that it no longer writes to dir_ when that
// is removed.
AppWindow::~AppWindow() {
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished();
    }
  }
}

std::string AppWindow::log() { return readAll(dir_.filePath("app.log")); }

Json AppWindow::dump() {
  if (process_.state() != QProcess::Running) {
    ADD_FAILURE() << "orvena is not running: " << log();
    return Json::object();
  }
  // The old dump goes first, so a file that appears afterwards is the answer to this signal.
  QFile::remove(dumpFile_);
  ::kill(pid_t(process_.processId()), SIGUSR1);
  QElapsedTimer t;
  t.start();
  while (!QFile::exists(dumpFile_) && t.elapsed() < 5000) QThread::msleep(5);
  const auto j = platform::parseJson(readAll(dumpFile_));
  if (!j) {
    ADD_FAILURE() << "no dump from the window within 5 s";
    return Json::object();
  }
  return *j;
}

// Always takes at least one dump and stops early if the app dies. The limit is checked between
// dumps, so a last slow one can overrun it by about 5 s. ok may run twice on the same dump and
// should have no side effects.
Json AppWindow::waitFor(const std::function<bool(const Json&)>& ok, const std::string& what, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  Json d = dump();
  while (!ok(d) && t.elapsed() < timeoutMs && process_.state() == QProcess::Running) {
    QThread::msleep(30);
    d = dump();
  }
  if (!ok(d)) ADD_FAILURE() << "the window never reached: " << what << "\nlast dump: " << d.dump().substr(0, 3000);
  return d;
}

Json AppWindow::waitForState(const std::string& currState) {
  return waitFor([&](const Json& d) { return d.value("currState", "") == currState; }, "currState " + currState);
}

// A replaced window's id is kept in window_, so later input goes to the new window too. The image
// is null if no window could be grabbed.
QImage AppWindow::shot() {
  QImage s = shotOf(window_);
  if (s.isNull() || !windowShown(window_)) {
    // The app's window was made anew (a new native window): the user sees the new one.
    findAppWindow(2000);
    s = shotOf(window_);
  }
  return s;
}

void AppWindow::save(const QImage& shot, const std::string& name) {
  const QByteArray dir = qgetenv("ORVENA_WINDOW_SHOTS");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString(dir));
  shot.save(QString(dir) + "/" + QString::fromStdString(name) + ".png");
}

// Compares at least once, even with a limit of 0. A null shot is skipped, because differingShare
// would count it as a complete change.
bool AppWindow::pictureChanges(const QImage& before, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  do {
    const QImage now = shot();
    if (!now.isNull() && differingShare(before, now, 8) > 0) return true;
    QThread::msleep(20);
  } while (t.elapsed() < timeoutMs);
  return false;
}

// The picture is taken before act, or a quick redraw would already be in it and no change would be
// seen. An action with no visible effect fails here even when the state is reached.
Json AppWindow::step(const std::string& what, const std::function<void()>& act, const std::function<bool(const Json&)>& ok) {
  const QImage before = shot();
  act();
  const Json d = waitFor(ok, what);
  EXPECT_TRUE(pictureChanges(before)) << "the window's picture stayed as it was after: " << what;
  return d;
}

void AppWindow::xdotool(const QStringList& args) {
  if (run("xdotool", args) != 0) ADD_FAILURE() << "xdotool " << args.join(' ').toStdString() << " failed";
}

namespace {
// Whole pixels, rounded for coordinates from 0 up: 12.4 becomes 12 and 12.6 becomes 13.
QString n(double v) { return QString::number(int(v + 0.5)); }
}  // namespace

void AppWindow::click(double x, double y) { clickIn(window_, x, y); }

void AppWindow::clickIn(unsigned long window, double x, double y) {
  xdotool({"mousemove", "--window", QString::number(window), "--sync", n(x), n(y), "click", "1"});
}

// Without a window argument xdotool's keys go to whatever has the focus, and no window manager
// runs on this X server to give it, so the focus is set first.
void AppWindow::keyIn(unsigned long window, const std::string& keysym) {
  xdotool({"windowfocus", "--sync", QString::number(window), "key", "--delay", "40", QString::fromStdString(keysym)});
}

void AppWindow::typeIn(unsigned long window, const std::string& text) {
  xdotool({"windowfocus", "--sync", QString::number(window), "type", "--delay", "20", QString::fromStdString(text)});
}

unsigned long AppWindow::windowNamed(const std::string& pattern, int timeoutMs) {
  const unsigned long id = findWindow(pattern, timeoutMs);
  if (!id) ADD_FAILURE() << "no window named " << pattern << " showed";
  return id;
}

// Not tied to the app's process, unlike findAppWindow. It searches at least once, even with a
// limit of 0.
unsigned long AppWindow::findWindow(const std::string& pattern, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  do {
    QProcess q;
    q.start("xdotool", {"search", "--onlyvisible", "--name", QString::fromStdString(pattern)});
    q.waitForFinished();
    if (const unsigned long id = q.readAllStandardOutput().trimmed().split('\n').first().toULong()) return id;
    QThread::msleep(30);
  } while (t.elapsed() < timeoutMs);
  return 0;
}

// Reads lines such as WIDTH=1024 and ignores other keys. If xdotool prints nothing, the result is
// an empty rectangle at 0, 0.
QRect AppWindow::geometryOf(unsigned long window) {
  QProcess q;
  q.start("xdotool", {"getwindowgeometry", "--shell", QString::number(window)});
  q.waitForFinished();
  int x = 0, y = 0, w = 0, h = 0;
  for (const QByteArray& l : q.readAllStandardOutput().split('\n')) {
    const auto kv = l.split('=');
    if (kv.size() != 2) continue;
    if (kv[0] == "X") x = kv[1].toInt();
    if (kv[0] == "Y") y = kv[1].toInt();
    if (kv[0] == "WIDTH") w = kv[1].toInt();
    if (kv[0] == "HEIGHT") h = kv[1].toInt();
  }
  return QRect(x, y, w, h);
}

bool AppWindow::ends(int timeoutMs) { return process_.waitForFinished(timeoutMs); }

// A window that no longer exists gives no such line, so it counts as not shown.
bool AppWindow::windowShown(unsigned long window) {
  QProcess q;
  q.start("xwininfo", {"-id", QString::number(window)});
  q.waitForFinished();
  return q.readAllStandardOutput().contains("IsViewable");
}

// Grabs through this process's own Qt application, so the QGuiApplication made in main must exist.
QImage AppWindow::shotOf(unsigned long window) {
  return QGuiApplication::primaryScreen()->grabWindow(WId(window)).toImage().convertToFormat(QImage::Format_RGB32);
}

// The whole gesture is one xdotool call, so its pace comes from the sleeps in the chain and not
// from starting programs. Equal start and end points with one step make a long press. The gesture
// has to fit in the 10 s that run allows.
void AppWindow::drag(double x1, double y1, double x2, double y2, int steps, int holdMs) {
  const QString w = QString::number(window_);
  QStringList a{"mousemove", "--window", w, "--sync", n(x1), n(y1), "mousedown", "1"};
  // From 100 to 220 in 12 steps the pointer goes to 110, 120 and so on, ending exactly on 220
  // after about 0.2 s. These moves go without --sync, so one that rounds to the same pixel does
  // not wait for movement.
  for (int i = 1; i <= steps; ++i)
    a << "sleep" << "0.016" << "mousemove" << "--window" << w << n(x1 + (x2 - x1) * i / steps)
      << n(y1 + (y2 - y1) * i / steps);
  if (holdMs > 0) a << "sleep" << QString::number(holdMs / 1000.0);
  a << "mouseup" << "1";
  xdotool(a);
}

// X reports the wheel as buttons, 4 for up and 5 for down: -3 notches are three clicks of button
// 5.
void AppWindow::wheel(double x, double y, int notches) {
  const QString w = QString::number(window_);
  xdotool({"mousemove", "--window", w, "--sync", n(x), n(y), "click", "--repeat", QString::number(std::abs(notches)),
           "--delay", "30", notches > 0 ? "4" : "5"});
}

void AppWindow::key(const std::string& keysym) { keyIn(window_, keysym); }
void AppWindow::type(const std::string& text) { typeIn(window_, text); }

void AppWindow::resize(int w, int h) {
  xdotool({"windowsize", "--sync", QString::number(window_), QString::number(w), QString::number(h)});
  w_ = w;
  h_ = h;
}

namespace {

// Runs the simulator on the script, its last command writing `last` to a file in dir; that file.
QString runSim(QTemporaryDir& dir, const std::string& script, const std::string& last, int w, int h,
               const Json& edition) {
  Json e = testEdition();
  e.update(edition);
  writeAll(dir.filePath("edition.json"), e.dump());
  const QString out = dir.filePath("out");
  writeAll(dir.filePath("script"), script + "\n" + last + " " + out.toStdString() + "\n");
  QDir().mkpath(dir.filePath("documents"));
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Draws without an X server, so the simulator does not use the test's display.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(QString(kBuild) + "/sim/orvena-sim",
          {"--documents", dir.filePath("documents"), "--edition", dir.filePath("edition.json"), "--window",
           QString("%1x%2").arg(w).arg(h), "--mail", "none", dir.filePath("script")});
  if (!p.waitForFinished(60000) || p.exitCode() != 0)
    ADD_FAILURE() << "orvena-sim failed: " << p.readAllStandardError().toStdString();
  // The path comes back even after a failure; the callers then find no file and return a null
  // image or null Json.
  return out;
}

}  // namespace

QImage simShot(const std::string& script, int w, int h, const Json& edition) {
  QTemporaryDir dir;
  // The image is loaded before dir goes out of scope and deletes the file. The name has no
  // extension, so Qt tells the format from the content.
  return QImage(runSim(dir, script, "shot", w, h, edition)).convertToFormat(QImage::Format_RGB32);
}

Json simDump(const std::string& script, int w, int h, const Json& edition) {
  QTemporaryDir dir;
  QFile f(runSim(dir, script, "dump", w, h, edition));
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  // Text that does not parse gives a discarded value instead of an exception.
  return Json::parse(f.readAll().toStdString(), nullptr, false);
}

}  // namespace windowTesting
