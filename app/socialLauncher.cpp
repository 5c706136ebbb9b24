#include "app/socialLauncher.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace socialLauncher {

std::optional<Endpoint> endpointOf(const std::string& url) {
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  const std::string rest = url.substr(scheme.size());
  return searchLauncher::loopbackEndpoint(rest.substr(0, rest.find('/')));
}

namespace {
// The keys go to the service in a file only the user can read, removed once it has read them.
bool writePrivately(const QString& path, const std::string& text) {
  const QByteArray p = QFile::encodeName(path);
  const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    ok = n > 0;
    if (ok) done += std::size_t(n);
  }
  return ::close(fd) == 0 && ok;
}

void note(const QString& log, const QString& line) {
  QFile f(log);
  if (f.open(QIODevice::WriteOnly | QIODevice::Append)) QTextStream(&f) << "orvena: " << line << "\n";
}
}  // namespace

Launcher::Launcher(QString program, QString stateDir) : program_(std::move(program)), stateDir_(std::move(stateDir)) {}

Launcher::~Launcher() { stop(); }

Outcome Launcher::start(const std::string& twitterHost, const std::string& builtInTwitterHost, const Keys& keys) {
  if (twitterHost != builtInTwitterHost) return Outcome::NotNeeded;
  const auto at = endpointOf(twitterHost);
  if (!at) return Outcome::NotNeeded;
  if (searchLauncher::answers(*at)) return Outcome::AlreadyAnswering;
  QDir().mkpath(stateDir_);
  QFile(logPath()).open(QIODevice::WriteOnly | QIODevice::Truncate);  // one run's log

  const QString keysFile = stateDir_ + "/social-keys.json";
  const nlohmann::json j = {{"twitterKey", keys.twitterKey},   {"twitterSecret", keys.twitterSecret},
                            {"linkedInKey", keys.linkedInKey}, {"linkedInSecret", keys.linkedInSecret},
                            {"facebookappID", keys.facebookAppId}};
  if (!writePrivately(keysFile, j.dump())) {
    note(logPath(), "could not write " + keysFile);
    return Outcome::Failed;
  }
  service_ = std::make_unique<QProcess>();
  const QStringList args = {"--keys", keysFile, "--port", QString::number(at->port)};
  note(logPath(), "starting " + program_ + " " + args.join(' '));
  QString error;
  const Outcome o = searchLauncher::startLocalService(*service_, program_, args, logPath(), *at, error);
  QFile::remove(keysFile);
  if (o != Outcome::Started) service_.reset();
  if (o == Outcome::Failed) {
    note(logPath(), "the social services: " + error);
    std::fprintf(stderr, "orvena: the stand-in social services did not start; see %s\n", qPrintable(logPath()));
  }
  return o;
}

void Launcher::stop() {
  if (!service_) return;
  searchLauncher::stopLocalService(*service_);
  service_.reset();
}

qint64 Launcher::servicePid() const {
  return service_ && service_->state() == QProcess::Running ? service_->processId() : 0;
}

}  // namespace socialLauncher
