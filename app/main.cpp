// orvena: the app in a desktop window.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QSaveFile>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <malloc.h>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "app/boot.h"
#include "app/installLayout.h"
#include "app/searchLauncher.h"
#include "app/socialLauncher.h"
#include "app/stateDump.h"
#include "app/window.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "shell/edition.h"

namespace {
// --dump-on-signal: SIGUSR1 asks the window for the simulator's dump of its state. The handler
// only wakes the event loop through a pipe; the dump is written there, whole (written aside,
// then renamed), so a reader never sees half a file.
int gDumpPipe[2] = {-1, -1};
void askForDump(int) {
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(gDumpPipe[1], &c, 1);
}

void dumpOnSignal(const QString& file, const platform::Engine& engine, QObject* owner) {
  if (::pipe(gDumpPipe) != 0) return;
  auto* n = new QSocketNotifier(gDumpPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(n, &QSocketNotifier::activated, owner, [file, &engine]() {
    char buf[64];
    [[maybe_unused]] const auto got = ::read(gDumpPipe[0], buf, sizeof buf);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(QByteArray::fromStdString(stateDump::text(engine)));
    out.commit();
  });
  struct sigaction sa = {};
  sa.sa_handler = askForDump;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGUSR1, &sa, nullptr);
}
}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // One malloc heap for every thread: memory the renderer's worker and Qt's threads free would
  // otherwise stay with heaps of their own, and after ten stories the window held 104-113 MB
  // instead of 75-80 MB in some runs. Before any thread starts.
  ::mallopt(M_ARENA_MAX, 1);
#endif
  const QByteArray qpa = qgetenv("QT_QPA_PLATFORM");
  if (qgetenv("DISPLAY").isEmpty() && qgetenv("WAYLAND_DISPLAY").isEmpty() && qpa != "offscreen" && qpa != "minimal") {
    std::fprintf(stderr, "orvena: no display found (DISPLAY and WAYLAND_DISPLAY are unset).\n");
    return 1;
  }
  QApplication qapp(argc, argv);
  QApplication::setApplicationName("orvena");
  // Wayland compositors match the window to its desktop entry by this name.
  QGuiApplication::setDesktopFileName(ORVENA_APP_ID);
  QCommandLineParser cli;
  cli.setApplicationDescription("Orvena: a personal news and knowledge reader");
  cli.addHelpOption();
  cli.addOption({"documents", "Documents folder (user state).", "DIR"});
  cli.addOption({"resources", "Resource folder.", "DIR"});
  cli.addOption({"edition", "Edition file whose fields replace the built-in edition's.", "FILE"});
  cli.addOption({"window", "Window size in pixels.", "WxH", "1024x768"});
  cli.addOption({"dump-on-signal", "On SIGUSR1, write the app's state to FILE as the simulator's dump does.", "FILE"});
  cli.addOption({"seed", "Seed of the app's random source, as the simulator's --seed (0: from the clock).", "N", "0"});
  cli.process(qapp);

  platform::EngineConfig cfg;
  cfg.interactive = true;
  cfg.resourcesDir = cli.isSet("resources") ? cli.value("resources").toStdString() : boot::defaultResourcesDir();
  const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QString documents = cli.isSet("documents") ? cli.value("documents") : appData + "/documents";
  cfg.documentsDir = documents.toStdString();
  // The user's state is theirs alone. A folder named with --documents that exists keeps its mode.
  if (!cli.isSet("documents")) searchLauncher::makePrivateFolder(appData);
  if (!cli.isSet("documents") || !QFileInfo::exists(documents)) searchLauncher::makePrivateFolder(documents);
  const QStringList wh = cli.value("window").split('x');
  if (wh.size() != 2 || wh[0].toInt() <= 0 || wh[1].toInt() <= 0) {
    std::fprintf(stderr, "orvena: --window takes WIDTHxHEIGHT, e.g. 1024x768\n");
    return 2;
  }
  cfg.windowWidth = wh[0].toInt();
  cfg.windowHeight = wh[1].toInt();
  bool seedOk = false;
  cfg.seed = cli.value("seed").toULongLong(&seedOk);
  if (!seedOk) {
    std::fprintf(stderr, "orvena: --seed takes a whole number\n");
    return 2;
  }
  cfg.devicePixelRatio = qapp.primaryScreen() ? qapp.primaryScreen()->devicePixelRatio() : 1.0;

  std::optional<platform::Json> overlay;
  if (cli.isSet("edition")) {
    QFile f(cli.value("edition"));
    std::optional<platform::Json> j;
    if (f.open(QIODevice::ReadOnly)) j = platform::parseJson(f.readAll().toStdString());
    if (!j || !j->is_object()) {
      std::fprintf(stderr, "orvena: cannot read the edition file %s as a JSON object\n", qPrintable(cli.value("edition")));
      return 2;
    }
    overlay = j;
  }

  // The local services the built-in edition relies on, unless an edition file points elsewhere.
  // They start beside the first frame, on a thread of their own that also stops them, so that
  // neither the demo index nor their start-up holds the window back.
  const edition::Edition builtIn = edition::fromJson(boot::edition(), nullptr, "desktop");
  const edition::Edition shown = edition::fromJson(boot::edition(), overlay ? &*overlay : nullptr, "desktop");
  std::mutex servicesLock;
  std::condition_variable servicesEnd;
  bool stopServices = false;
  std::thread services;
  auto startServices = [&] {
    if (services.joinable()) return;
    services = std::thread([&, builtIn, shown] {
      const searchLauncher::Places places = searchLauncher::userPlaces(QString::fromStdString(installLayout::searchProgram()));
      searchLauncher::Launcher search(places);
      search.start(shown.serverName, builtIn.serverName);
      socialLauncher::Launcher social(QString::fromStdString(installLayout::socialProgram()), places.stateDir);
      social.start(shown.twitterHost, builtIn.twitterHost,
                   {shown.twitterKey, shown.twitterSecret, shown.linkedInKey, shown.linkedInSecret, shown.facebookappID});
      std::unique_lock<std::mutex> hold(servicesLock);
      servicesEnd.wait(hold, [&] { return stopServices; });
    });
  };

  platform::Engine engine(cfg);
  AppWindow window(engine);
  window.setWindowTitle("Orvena");
  window.resize(cfg.windowWidth, cfg.windowHeight);
  // Once the handler that asked (an alert's button) has returned: a quit from inside the alert's
  // own signal is lost while the alert is still open.
  engine.setExitHandler([]() { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); });
  if (cli.isSet("dump-on-signal")) dumpOnSignal(cli.value("dump-on-signal"), engine, &window);
  platform::sound::setPlayerModule(installLayout::soundModule());
  boot::start(overlay);
  engine.appEvent(platform::input::AppEvent::Start);
  // The icon and the sound player too come after the first frame: Qt decodes every size of the
  // icon as it is added, and the player brings the audio libraries with it.
  bool iconSet = false;
  auto afterFirstFrame = [&] {
    startServices();
    if (iconSet) return;
    iconSet = true;
    platform::sound::prepare();
    QIcon icon;
    for (const char* name : {"/images/appIcon.png", "/images/appIcon@2x.png"})
      icon.addFile(QString::fromStdString(cfg.resourcesDir) + name);
    window.setWindowIcon(icon);
  };
  window.setFirstFrameHandler(afterFirstFrame);
  // A window that is never drawn (minimised at start) still gets its services.
  QTimer::singleShot(2000, &window, afterFirstFrame);
  window.show();
  const int rc = qapp.exec();
  boot::stop();
  {
    std::lock_guard<std::mutex> hold(servicesLock);
    stopServices = true;
  }
  servicesEnd.notify_all();
  if (services.joinable()) services.join();
  return rc;
}
