#include "platform/webView.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>

#include <unistd.h>

#include "platform/engine_p.h"

namespace platform::webView {

namespace {

class Page : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* p, std::function<bool(const std::string&)> ask) : QWebEnginePage(p), ask_(std::move(ask)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (!isMainFrame) return true;
    return ask_(url.toEncoded().toStdString());
  }

 private:
  std::function<bool(const std::string&)> ask_;
};

struct View {
  int generation = 0;
  bool open = false;
  std::string url;
  Handler handler;
  std::function<void()> onUserClose;
  QPointer<Page> page;
  QPointer<QWidget> widget;  // interactive: the view and its close button over the window
  bool loading = false;
};

struct State {
  std::weak_ptr<bool> engine;
  View view;
  bool realPages = false;
};

QPointer<QWidget> gHost;
QWebEngineProfile* gProfile = nullptr;  // off the record: cookies and storage stay in memory

void dropPage(View& v) {
  if (v.widget) v.widget->deleteLater();
  if (v.page) v.page->deleteLater();
  v.widget.clear();
  v.page.clear();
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

QWebEngineProfile* profile() {
  if (!gProfile) {
    // The browser engine's sandbox refuses to start as root; as root only, run it without.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
      qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    gProfile = new QWebEngineProfile(qApp);
  }
  return gProfile;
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

QRect windowRect(double x, double y, double w, double h) {
  const auto& m = engineState().metrics;
  const double l = (x - m.originX) / m.contentScaleX, t = (y - m.originY) / m.contentScaleY;
  return QRect(int(l), int(t), int(w / m.contentScaleX + 0.5), int(h / m.contentScaleY + 0.5));
}

}  // namespace

void prepareApplication() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }
void setHostWindow(void* qwidget) { gHost = static_cast<QWidget*>(qwidget); }
void setRealPages(bool on) { state().realPages = on; }

void show(double x, double y, double w, double h, const std::string& url, Handler handler,
          std::function<void()> onUserClose) {
  auto& s = state();
  dropPage(s.view);
  const int generation = s.view.generation + 1;
  s.view = View{};
  s.view.generation = generation;
  s.view.open = true;
  s.view.handler = std::move(handler);
  s.view.onUserClose = std::move(onUserClose);
  const bool real = engineState().cfg.interactive || s.realPages;
  if (!real) {
    decide(generation, url);
    return;
  }
  auto* page = new Page(profile(), [generation](const std::string& u) { return decide(generation, u); });
  s.view.page = page;
  QObject::connect(page, &QWebEnginePage::loadStarted, page, [generation]() {
    if (state().view.generation == generation) state().view.loading = true;
  });
  QObject::connect(page, &QWebEnginePage::loadFinished, page, [generation](bool) {
    if (state().view.generation == generation) state().view.loading = false;
  });
  if (engineState().cfg.interactive && gHost) {
    auto* box = new QWidget(gHost);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* closeButton = new QToolButton(box);
    closeButton->setText(QStringLiteral("Close"));
    layout->addWidget(closeButton, 0, Qt::AlignRight);
    auto* view = new QWebEngineView(box);
    view->setPage(page);
    layout->addWidget(view, 1);
    QObject::connect(closeButton, &QToolButton::clicked, box, []() { userClose(); });
    box->setGeometry(windowRect(x, y, w, h));
    box->show();
    box->raise();
    view->setFocus();
    s.view.widget = box;
  }
  s.view.loading = true;
  page->load(QUrl::fromEncoded(QByteArray::fromStdString(url)));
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
  if (v.page) {
    v.loading = true;
    v.page->load(QUrl::fromEncoded(QByteArray::fromStdString(url)));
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
  if (!v.open || !v.page) return false;
  v.page->runJavaScript(QString::fromStdString(js));
  return true;
}

}  // namespace platform::webView
