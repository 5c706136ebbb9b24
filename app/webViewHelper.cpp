// orvena-webview: the sign-in web view, in a process of its own so that the app never loads the
// browser engine or a GL context unless a sign-in needs one. The app starts it on first use
// and talks to it in lines on its standard input and output:
//   app to view: open GEN X Y W H PARENT URL | geometry X Y W H | load URL | answer N 0|1
//                | script JS (percent-encoded) | close
//   view to app: ask GEN N URL (the page is about to load URL; the view waits for the answer)
//                | loading GEN 0|1 | closed GEN (the user closed it)
// It fills the app's window (X Y W H, in screen pixels) with a bar and a back button above
// the page, and ends with its standard input.
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>

// The browser engine frees some of its own objects through a mismatched delete, which
// AddressSanitizer reports from inside that library: in a sanitizer build that one check is off.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// Lines from the app. A page that asks about a URL waits here for its answer, while other
// lines that come first are kept for the event loop.
class Input {
 public:
  // The next whole line, or none yet; false at the end of the input.
  bool next(std::string& line) {
    const auto nl = buf_.find('\n');
    if (nl == std::string::npos) return !eof_;
    line = buf_.substr(0, nl);
    buf_.erase(0, nl + 1);
    return true;
  }
  bool hasLine() const { return buf_.find('\n') != std::string::npos; }
  bool eof() const { return eof_ && !hasLine(); }
  // Reads what is there; waits up to timeoutMs for something when told to.
  void fill(int timeoutMs) {
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return;
    char chunk[4096];
    const ssize_t n = ::read(0, chunk, sizeof chunk);
    if (n <= 0) eof_ = true;
    else buf_.append(chunk, std::size_t(n));
  }
  // Waits for "answer N ..." (10 s at most); the lines before it are kept.
  bool answer(int n) {
    const std::string want = "answer " + std::to_string(n) + " ";
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
      std::string line;
      while (hasLine() && next(line)) {
        if (line.rfind(want, 0) == 0) return line.substr(want.size()) == "1";
        kept_.push_back(line);
      }
      if (eof_) return false;
      fill(100);
    }
    return false;
  }
  std::deque<std::string>& kept() { return kept_; }

 private:
  std::string buf_;
  bool eof_ = false;
  std::deque<std::string> kept_;
};

Input gInput;
std::function<void()> gDrain;  // handles the lines that have come
int gGeneration = 0;
int gAsked = 0;

void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class Page : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (!isMainFrame) return true;
    const int n = ++gAsked;
    say("ask " + std::to_string(gGeneration) + " " + std::to_string(n) + " " + url.toEncoded().toStdString());
    const bool yes = gInput.answer(n);
    // Lines that came while waiting are handled once this decision is made.
    QMetaObject::invokeMethod(qApp, [] { gDrain(); }, Qt::QueuedConnection);
    return yes;
  }
};

// The whole window: a bar with the back button, then the page.
class Window : public QWidget {
 public:
  std::function<void()> onBack;
  explicit Window(QWebEngineProfile* profile) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle("Orvena sign-in");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName("bar");
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 16, 6);
    back_ = new QPushButton(QString::fromUtf8("\u2039  Back"), bar);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setFocusPolicy(Qt::NoFocus);
    title_ = new QLabel(bar);
    title_->setObjectName("title");
    // A long title is cut, never widening the window beyond the app's.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(back_);
    row->addSpacing(12);
    row->addWidget(title_, 1);
    // The app's palette: its title colour for the bar, white on it (about 7:1).
    setStyleSheet(
        "#bar { background: rgb(54, 96, 121); }"
        "QPushButton { color: white; background: rgba(255, 255, 255, 38); border: 1px solid rgba(255, 255, 255, 150);"
        " border-radius: 8px; padding: 6px 18px; font-family: Calibri, Carlito; font-size: 20px; font-weight: bold;"
        " min-height: 30px; }"
        "QPushButton:pressed { background: rgba(255, 255, 255, 90); }"
        "#title { color: white; font-family: Calibri, Carlito; font-size: 19px; }");
    layout->addWidget(bar);
    view_ = new QWebEngineView(this);
    page_ = new Page(profile, view_);
    view_->setPage(page_);
    layout->addWidget(view_, 1);
    connect(back_, &QPushButton::clicked, this, [this] { if (onBack) onBack(); });
    // The window bears the page's title too, so that a test can wait for the page.
    connect(page_, &QWebEnginePage::titleChanged, this, [this](const QString& t) {
      title_->setText(t);
      setWindowTitle("Orvena sign-in: " + t);
    });
    connect(page_, &QWebEnginePage::loadStarted, this, [] { say("loading " + std::to_string(gGeneration) + " 1"); });
    connect(page_, &QWebEnginePage::loadFinished, this, [](bool) { say("loading " + std::to_string(gGeneration) + " 0"); });
  }
  Page* page() const { return page_; }
  void clearTitle() {
    title_->clear();
    setWindowTitle("Orvena sign-in");
  }
  void focusPage() { view_->setFocus(); }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape && onBack) onBack();
    else QWidget::keyPressEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    // The window manager's close: the user leaves the page.
    if (isVisible() && onBack) onBack();
    QWidget::closeEvent(e);
  }

 private:
  QPushButton* back_;
  QLabel* title_;
  QWebEngineView* view_;
  Page* page_;
};

QUrl urlOf(const std::string& s) { return QUrl::fromEncoded(QByteArray::fromStdString(s)); }

}  // namespace

int main(int argc, char** argv) {
  // The app's child: it goes with the app.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The browser engine's sandbox refuses to start as root; as root only, run it without.
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName("orvena-webview");
  // Off the record: cookies and storage stay in memory for the length of the app's run.
  auto* profile = new QWebEngineProfile(&app);
  Window window(profile);
  window.onBack = [&window] {
    if (!window.isVisible()) return;
    window.hide();
    window.page()->setUrl(QUrl("about:blank"));
    say("closed " + std::to_string(gGeneration));
  };
  QWindow* parent = nullptr;

  auto handle = [&](const std::string& line) {
    const auto sp = line.find(' ');
    const std::string verb = line.substr(0, sp), rest = sp == std::string::npos ? "" : line.substr(sp + 1);
    if (verb == "open") {
      int gen, x, y, w, h;
      unsigned long long parentId;
      char url[8192];
      if (std::sscanf(rest.c_str(), "%d %d %d %d %d %llu %8191s", &gen, &x, &y, &w, &h, &parentId, url) != 7) return;
      gGeneration = gen;
      window.clearTitle();
      window.setGeometry(x, y, w, h);
      if (parentId && !parent) {
        window.winId();
        parent = QWindow::fromWinId(WId(parentId));
        if (window.windowHandle()) window.windowHandle()->setTransientParent(parent);
      }
      window.show();
      window.raise();
      window.activateWindow();
      window.focusPage();
      window.page()->load(urlOf(url));
    } else if (verb == "geometry") {
      int x, y, w, h;
      if (std::sscanf(rest.c_str(), "%d %d %d %d", &x, &y, &w, &h) != 4) return;
      window.setGeometry(x, y, w, h);
      // The app's window changed (a turn): the page stays above it.
      if (window.isVisible()) {
        window.raise();
        window.activateWindow();
      }
    } else if (verb == "load") {
      window.page()->load(urlOf(rest));
    } else if (verb == "script") {
      window.page()->runJavaScript(QUrl::fromPercentEncoding(QByteArray::fromStdString(rest)));
    } else if (verb == "close") {
      window.hide();
      window.page()->setUrl(QUrl("about:blank"));
    }
  };

  QSocketNotifier notifier(0, QSocketNotifier::Read);
  gDrain = [&] {
    // Lines kept while a page waited for its answer come first.
    while (!gInput.kept().empty()) {
      const std::string l = gInput.kept().front();
      gInput.kept().pop_front();
      handle(l);
    }
    std::string line;
    while (gInput.hasLine() && gInput.next(line)) handle(line);
    if (gInput.eof()) QApplication::quit();
  };
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
    gInput.fill(0);
    gDrain();
  });
  say("ready");
  return app.exec();
}
