#include "platform/webView.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <sstream>

#include "platform/engine_p.h"

namespace platform::webView {

namespace {

// The browser engine lives in a helper program (orvena-webview), started when a page is first
// shown and kept for the run; its protocol is described in that program.
class Helper {
 public:
  std::function<void(const std::string&)> onLine;
  bool running() const { return p_ && p_->state() != QProcess::NotRunning; }
  bool start(const std::string& program) {
    if (running()) return true;
    if (program.empty()) return false;
    p_ = new QProcess(qApp);
    p_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(p_, &QProcess::readyReadStandardOutput, p_, [this] {
      while (p_ && p_->canReadLine()) {
        const QByteArray l = p_->readLine().trimmed();
        if (onLine) onLine(l.toStdString());
      }
    });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, p_, [this] { stop(); });
    // Tests end without leaving an event loop: the program goes with the application object.
    QObject::connect(qApp, &QObject::destroyed, p_, [this] {
      p_->disconnect();
      p_->kill();
      p_->waitForFinished(1000);
    });
    p_->start(QString::fromStdString(program), {});
    if (!p_->waitForStarted(5000)) {
      log::warn("cannot start the web view's program " + program);
      stop();
      return false;
    }
    return true;
  }
  void send(const std::string& line) {
    if (!running()) return;
    p_->write(QByteArray::fromStdString(line + "\n"));
  }
  void stop() {
    if (!p_) return;
    p_->closeWriteChannel();
    if (!p_->waitForFinished(2000)) p_->kill();
    p_->waitForFinished(1000);
    p_->deleteLater();
    p_ = nullptr;
  }

 private:
  QPointer<QProcess> p_;
};

struct View {
  int generation = 0;
  bool open = false;
  std::string url;
  Handler handler;
  std::function<void()> onUserClose;
  bool real = false;  // shown by the helper program
  bool loading = false;
};

struct State {
  std::weak_ptr<bool> engine;
  View view;
  bool realPages = false;
};

QPointer<QWidget> gHost;
std::string gProgram;
Helper gHelper;
int gGenerations = 0;  // across engines, so that a late report of an old view is never taken for a new one

State& state();

void dropPage(View& v) {
  if (v.real) {
    // The helper hides its page once the view is gone for good: a page that replaces it at
    // once (a turn reopens the sign-in page) loads in the same window, without a flicker of
    // the app between the two. The keyboard then goes back to the app.
    QTimer::singleShot(0, [] {
      if (!haveEngine() || state().view.real) return;
      gHelper.send("close");
      if (gHost && engineState().cfg.interactive) gHost->activateWindow();
    });
  }
  v.real = false;
  v.loading = false;
}

State& state() {
  static State s;
  auto& e = engineState();
  if (s.engine.lock() != e.alive) {
    dropPage(s.view);
    s = State{};
    s.engine = e.alive;
  }
  return s;
}

// Asks the handler; a refusal closes the view unless the handler opened another meanwhile.
bool decide(int generation, const std::string& url) {
  auto& v = state().view;
  if (!v.open || v.generation != generation) return false;
  Handler h = v.handler;  // the handler may replace the view
  const bool load = !h || h(url);
  auto& now = state().view;
  if (now.generation != generation) return load;
  if (load) now.url = url;
  else close();
  return load;
}

// The whole of the app's window, in screen pixels: the page fills it.
std::string hostGeometry() {
  if (!gHost) return "0 0 1024 768";
  const QPoint at = gHost->mapToGlobal(QPoint(0, 0));
  return std::to_string(at.x()) + " " + std::to_string(at.y()) + " " + std::to_string(gHost->width()) + " " +
         std::to_string(gHost->height());
}

// Follows the app's window while a page is shown over it.
class HostWatcher : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == gHost && (e->type() == QEvent::Resize || e->type() == QEvent::Move) && state().view.real)
      gHelper.send("geometry " + hostGeometry());
    return false;
  }
};

void heard(const std::string& line) {
  if (!haveEngine()) return;  // a report after the app's run
  std::istringstream in(line);
  std::string verb;
  int generation = 0;
  in >> verb >> generation;
  auto& v = state().view;
  if (verb == "ask") {
    int n = 0;
    std::string url;
    in >> n >> url;
    const bool load = decide(generation, url);
    gHelper.send("answer " + std::to_string(n) + (load ? " 1" : " 0"));
  } else if (verb == "loading") {
    int on = 0;
    in >> on;
    if (v.open && v.generation == generation) v.loading = on != 0;
  } else if (verb == "closed") {
    if (v.open && v.generation == generation) {
      v.real = false;  // the helper has hidden it already
      userClose();
    }
    if (gHost) gHost->activateWindow();
  }
}

}  // namespace

void setHostWindow(void* qwidget) {
  gHost = static_cast<QWidget*>(qwidget);
  if (gHost) gHost->installEventFilter(new HostWatcher(gHost));  // goes with the window
}
void setHelperProgram(const std::string& path) { gProgram = path; }
void setRealPages(bool on) { state().realPages = on; }

void show(double, double, double, double, const std::string& url, Handler handler, std::function<void()> onUserClose) {
  auto& s = state();
  dropPage(s.view);
  const int generation = ++gGenerations;
  s.view = View{};
  s.view.generation = generation;
  s.view.open = true;
  s.view.handler = std::move(handler);
  s.view.onUserClose = std::move(onUserClose);
  const bool real = engineState().cfg.interactive || s.realPages;
  if (!real || !gHelper.start(gProgram)) {
    // Offscreen, or no browser engine to be had: the view is a model driven by navigate().
    decide(generation, url);
    return;
  }
  gHelper.onLine = heard;
  s.view.real = true;
  s.view.loading = true;
  const unsigned long long parent = engineState().cfg.interactive && gHost ? gHost->winId() : 0;
  gHelper.send("open " + std::to_string(generation) + " " + hostGeometry() + " " + std::to_string(parent) + " " +
               QUrl::fromEncoded(QByteArray::fromStdString(url)).toEncoded().toStdString());
}

void close() {
  auto& v = state().view;
  if (!v.open) return;
  dropPage(v);
  const int generation = v.generation;
  v = View{};
  v.generation = generation;
}

bool isOpen() { return state().view.open; }
std::string url() { return state().view.url; }
bool loading() { return state().view.open && state().view.loading; }

bool navigate(const std::string& url) {
  auto& v = state().view;
  if (!v.open) return false;
  if (v.real) {
    v.loading = true;
    gHelper.send("load " + QUrl::fromEncoded(QByteArray::fromStdString(url)).toEncoded().toStdString());
  } else {
    decide(v.generation, url);
  }
  return true;
}

bool userClose() {
  auto& v = state().view;
  if (!v.open) return false;
  auto done = std::move(v.onUserClose);
  close();
  if (done) done();
  return true;
}

bool runScript(const std::string& js) {
  auto& v = state().view;
  if (!v.open || !v.real) return false;
  gHelper.send("script " + QUrl::toPercentEncoding(QString::fromStdString(js)).toStdString());
  return true;
}

}  // namespace platform::webView
