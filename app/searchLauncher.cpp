/*
 * Decides whether a local search service is needed, prepares its index and log, and runs it as a
 * child process. Launcher::start goes from the cheap checks to the costly ones: server name, probe
 * of the port, age of the index, build, then launch. startLocalService and stopLocalService keep
 * no state of their own and work on the caller's QProcess, so other launchers can use them too.
 * The calls block, for up to two minutes during an index build, so they belong on a thread that
 * may wait. That thread must also live as long as the service does.
 */
#include "app/searchLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace searchLauncher {

namespace {
bool isLoopbackHost(const std::string& h) {
  if (h == "localhost" || h == "::1") return true;
  in_addr a{};
  return inet_pton(AF_INET, h.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

bool connectsWithin(const addrinfo* ai, int timeoutMs) {
  const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) return false;
  bool ok = connect(fd, ai->ai_addr, ai->ai_addrlen) == 0;
  if (!ok && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    // A socket also becomes writable when the connection is refused, so poll alone proves nothing;
    // SO_ERROR tells whether the connect succeeded.
    ok = poll(&p, 1, timeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
  }
  close(fd);
  return ok;
}

// The files a child makes are the user's alone; the app's own umask is left as it is, since
// the browser it opens inherits it.
void privateChild() { ::umask(077); }

QString xdgHome(const char* variable, const char* fallback) {
  const QString v = qEnvironmentVariable(variable);
  // Relative values are invalid and must be ignored.
  return QDir::isAbsolutePath(v) ? v : QDir::homePath() + "/" + fallback;
}
}  // namespace

std::optional<Endpoint> loopbackEndpoint(const std::string& serverName) {
  std::string host, port;
  if (!serverName.empty() && serverName.front() == '[') {
    const auto close = serverName.find(']');
    // For "[::1]:8642" the bracket closes at 4, the colon must be at 5 and the port starts at 6.
    // When the bracket is the last character, compare sees an empty string and the name is
    // refused.
    if (close == std::string::npos || serverName.compare(close + 1, 1, ":") != 0) return std::nullopt;
    host = serverName.substr(1, close - 1);
    port = serverName.substr(close + 2);
  } else {
    const auto colon = serverName.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    host = serverName.substr(0, colon);
    port = serverName.substr(colon + 1);
  }
  // At most five digits reach stoi, so it cannot throw: 99999 still fits an int and is turned down
  // by the range check after it.
  if (!isLoopbackHost(host) || port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int p = std::stoi(port);
  if (p < 1 || p > 65535) return std::nullopt;
  return Endpoint{host, p};
}

std::optional<Endpoint> serviceToStart(const std::string& serverName, const std::string& builtInServerName) {
  // An edition that names another server gets no service, even when that server is on loopback
  // too.
  if (serverName != builtInServerName) return std::nullopt;
  return loopbackEndpoint(serverName);
}

bool indexOutdated(const std::optional<QDateTime>& builtAt, const QDate& today,
                   const std::optional<QDateTime>& programBuiltAt) {
  // An index built at 09:00 today is still outdated if the program file dates from 10:00 today.
  return !builtAt || builtAt->date() != today || (programBuiltAt && *programBuiltAt > *builtAt);
}

bool answers(const Endpoint& at) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(at.host.c_str(), std::to_string(at.port).c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  // A name such as localhost may resolve to several addresses; they are tried in turn, up to 500
  // ms each, until one accepts.
  for (const addrinfo* ai = found; ai && !ok; ai = ai->ai_next) ok = connectsWithin(ai, 500);
  freeaddrinfo(found);
  return ok;
}

bool makePrivateFolder(const QString& path) {
  return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

bool startPrivateLog(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode given to open applies just to a file it creates, so a log that already exists needs
  // its mode set here.
  const bool ok = ::fchmod(fd, 0600) == 0;
  return ::close(fd) == 0 && ok;
}

Places userPlaces(const QString& program) {
  return {program, xdgHome("XDG_DATA_HOME", ".local/share") + "/orvena", xdgHome("XDG_STATE_HOME", ".local/state") + "/orvena"};
}

Launcher::Launcher(Places places) : places_(std::move(places)) {}

Launcher::~Launcher() { stop(); }

void Launcher::note(const QString& line) const {
  QFile f(logPath());
  if (f.open(QIODevice::WriteOnly | QIODevice::Append)) QTextStream(&f) << "orvena: " << line << "\n";
}

bool Launcher::buildIndex() {
  note("building the demo index " + indexPath());
  QProcess demo;
  demo.setProgram(places_.program);
  demo.setArguments({"demo", "--db", indexPath()});
  demo.setStandardOutputFile(logPath(), QIODevice::Append);
  demo.setStandardErrorFile(logPath(), QIODevice::Append);
  demo.setChildProcessModifier(privateChild);
  demo.start();
  // A build that outlasts the 120 seconds is still running at this point, so the failure branch
  // kills it and gives it a second to end.
  const bool ok = demo.waitForFinished(120000) && demo.exitStatus() == QProcess::NormalExit && demo.exitCode() == 0;
  if (!ok) {
    demo.kill();
    demo.waitForFinished(1000);
    note("could not build the demo index: " + demo.errorString());
  }
  return ok;
}

Outcome Launcher::start(const std::string& serverName, const std::string& builtInServerName) {
  const auto at = serviceToStart(serverName, builtInServerName);
  if (!at) return Outcome::NotNeeded;
  // This probe comes before the log is emptied, so a service that is already running keeps its
  // log.
  if (answers(*at)) return Outcome::AlreadyAnswering;
  makePrivateFolder(places_.dataDir);
  makePrivateFolder(places_.stateDir);
  startPrivateLog(logPath());  // one run's log
  // An index an older version built is kept (when current) but made private too.
  if (QFileInfo::exists(indexPath())) ::chmod(QFile::encodeName(indexPath()).constData(), 0600);

  const QFileInfo index(indexPath()), program(places_.program);
  // A file that does not exist is passed as nullopt: no index forces a build, while no program
  // file merely drops the comparison of ages. The build runs just when the index is outdated.
  if (indexOutdated(index.exists() ? std::optional(index.lastModified()) : std::nullopt, QDate::currentDate(),
                    program.exists() ? std::optional(program.lastModified()) : std::nullopt) &&
      !buildIndex()) {
    std::fprintf(stderr, "orvena: could not build the demo index; see %s\n", qPrintable(logPath()));
    return Outcome::Failed;
  }

  service_ = std::make_unique<QProcess>();
  const QStringList args = {"serve", "--db", indexPath(), "--host", QString::fromStdString(at->host), "--port",
                            QString::number(at->port)};
  note("starting " + places_.program + " " + args.join(' '));
  QString error;
  const Outcome o = startLocalService(*service_, places_.program, args, logPath(), *at, error);
  // Keeping the process just when it was started here means that stop() cannot touch a service
  // another app owns.
  if (o != Outcome::Started) service_.reset();
  if (o == Outcome::Failed) {
    note("the search service: " + error);
    std::fprintf(stderr, "orvena: the search service did not start; see %s\n", qPrintable(logPath()));
  }
  return o;
}

Outcome startLocalService(QProcess& process, const QString& program, const QStringList& arguments, const QString& log,
                          const Endpoint& at, QString& error, const QByteArray& input) {
  process.setProgram(program);
  process.setArguments(arguments);
  process.setStandardOutputFile(log, QIODevice::Append);
  process.setStandardErrorFile(log, QIODevice::Append);
  // The service must not outlive the app, also when the app is killed or crashes.
  const pid_t app = getpid();
  process.setChildProcessModifier([app]() {
    // The kernel sends this signal when the thread that started the child ends, not just when the
    // whole app does, so the calling thread must stay alive while the service is wanted.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the app died before prctl took effect, no signal would come; a changed parent reveals
    // that, and the child exits.
    if (getppid() != app) _exit(1);
    privateChild();
  });
  process.start();
  if (!process.waitForStarted(5000)) {
    error = "could not start " + program + ": " + process.errorString();
    return Outcome::Failed;
  }
  if (!input.isEmpty()) {
    // Far less than a pipe holds: written at once, whether or not the child reads it.
    process.write(input);
    process.waitForBytesWritten(5000);
  }
  process.closeWriteChannel();
  // Each round probes the port and then waits up to 50 ms for the child to exit, which gives a
  // silent service at least about five seconds.
  for (int i = 0; i < 100; ++i) {
    if (answers(at)) return Outcome::Started;
    if (process.waitForFinished(50)) {
      // Another app started at the same moment may hold the port.
      if (answers(at)) return Outcome::AlreadyAnswering;
      error = program + " stopped at once";
      return Outcome::Failed;
    }
  }
  error = program + " did not answer in time";
  // The child is still running here, so it is stopped before the failure is reported.
  stopLocalService(process);
  return Outcome::Failed;
}

void stopLocalService(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(3000)) {
    process.kill();
    process.waitForFinished(1000);
  }
}

void Launcher::stop() {
  if (!service_) return;
  stopLocalService(*service_);
  // Dropping the process makes a second stop(), such as the destructor's, do nothing.
  service_.reset();
}

qint64 Launcher::servicePid() const {
  return service_ && service_->state() == QProcess::Running ? service_->processId() : 0;
}

}  // namespace searchLauncher
