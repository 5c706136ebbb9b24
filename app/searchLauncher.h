#pragma once
// searchLauncher: the local search service for the length of the desktop app's run. When the
// edition's search server is the built-in loopback one and nothing answers there, it builds the
// demo index in the user's data folder (again once its day has passed), starts orvena-search
// on it, logs it in the user's state folder, and stops it when the app exits. The service gets
// a parent-death signal, so it also stops when the app crashes.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

namespace searchLauncher {

struct Endpoint {
  std::string host;
  int port = 0;
};

// The loopback address and port a server name ("127.0.0.1:8642", "localhost:8642",
// "[::1]:8642") gives, or nothing when it names another host or no usable port.
std::optional<Endpoint> loopbackEndpoint(const std::string& serverName);

// Whether the app should start the service: the edition keeps the built-in server, and that
// server is on this machine.
std::optional<Endpoint> serviceToStart(const std::string& serverName, const std::string& builtInServerName);

// The demo corpus is dated relative to the day it is indexed: an index built on another day
// than today (or none at all) is built again, and so is one older than the service program,
// whose new version may read another index format.
bool indexOutdated(const std::optional<QDateTime>& builtAt, const QDate& today,
                   const std::optional<QDateTime>& programBuiltAt = std::nullopt);

// Whether something accepts connections there.
bool answers(const Endpoint& at);

// The user's folders and files hold their queries and state, for them alone: the folder is
// made (its parents as usual) or kept 0700.
bool makePrivateFolder(const QString& path);
// Empties the log, or makes it, 0600 either way (an older version's may be 0644).
bool startPrivateLog(const QString& path);

// Starts a local service that must not outlive the app (a parent-death signal also stops it
// when the app crashes), its output appended to `log`, and waits until it answers at `at`.
// The files it makes are the user's alone. `input`, when given, goes to its standard input,
// which is then closed. Started, AlreadyAnswering when another copy took the port first, else
// Failed with `error`.
enum class Outcome { NotNeeded, AlreadyAnswering, Started, Failed };
Outcome startLocalService(QProcess& process, const QString& program, const QStringList& arguments, const QString& log,
                          const Endpoint& at, QString& error, const QByteArray& input = {});
// Ends what startLocalService started: SIGTERM, then SIGKILL after 3 s.
void stopLocalService(QProcess& process);

struct Places {
  QString program;   // orvena-search
  QString dataDir;   // holds demo.db
  QString stateDir;  // holds search.log
};

// The user's folders: $XDG_DATA_HOME/orvena and $XDG_STATE_HOME/orvena, or their defaults.
Places userPlaces(const QString& program);

class Launcher {
 public:
  explicit Launcher(Places places);
  ~Launcher();  // stops the service it started
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  Outcome start(const std::string& serverName, const std::string& builtInServerName);
  void stop();
  // The service's process id while it runs, else 0.
  qint64 servicePid() const;
  QString logPath() const { return places_.stateDir + "/search.log"; }
  QString indexPath() const { return places_.dataDir + "/demo.db"; }

 private:
  bool buildIndex();
  void note(const QString& line) const;
  Places places_;
  std::unique_ptr<QProcess> service_;
};

}  // namespace searchLauncher
