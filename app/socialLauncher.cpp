/*
 * Runs the local social services as a child process, using searchLauncher for the probe, the
 * private log, the launch and the stop. Launcher::start takes the port from the Twitter address,
 * sends the keys to the child as JSON on its standard input, and keeps the process just when it
 * was started here. As with the search service, the thread that calls start() must outlive the
 * child.
 */
#include "app/socialLauncher.h"

#include <QFile>
#include <QTextStream>

#include <nlohmann/json.hpp>

namespace socialLauncher {

std::optional<Endpoint> endpointOf(const std::string& url) {
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  const std::string rest = url.substr(scheme.size());
  return searchLauncher::loopbackEndpoint(rest.substr(0, rest.find('/')));
}

namespace {
void note(const QString& log, const QString& line) {
  QFile f(log);
  if (f.open(QIODevice::WriteOnly | QIODevice::Append)) QTextStream(&f) << "orvena: " << line << "\n";
}
}  // namespace

Launcher::Launcher(QString program, QString stateDir) : program_(std::move(program)), stateDir_(std::move(stateDir)) {}

Launcher::~Launcher() { stop(); }

Outcome Launcher::start(const std::string& twitterHost, const std::string& builtInTwitterHost, const Keys& keys) {
  // Older versions handed the keys over in this file, which stayed when the app was killed.
  QFile::remove(stateDir_ + "/social-keys.json");
  // The old key file is removed before these early returns, so it goes even when no service is
  // started.
  if (twitterHost != builtInTwitterHost) return Outcome::NotNeeded;
  const auto at = endpointOf(twitterHost);
  if (!at) return Outcome::NotNeeded;
  if (searchLauncher::answers(*at)) return Outcome::AlreadyAnswering;
  searchLauncher::makePrivateFolder(stateDir_);
  searchLauncher::startPrivateLog(logPath());

  // The keys go down a pipe: nothing holds them on disk, however the app ends.
  const nlohmann::json j = {{"twitterKey", keys.twitterKey},   {"twitterSecret", keys.twitterSecret},
                            {"linkedInKey", keys.linkedInKey}, {"linkedInSecret", keys.linkedInSecret},
                            {"facebookappID", keys.facebookAppId}};
  service_ = std::make_unique<QProcess>();
  const QStringList args = {"--keys", "-", "--port", QString::number(at->port)};
  note(logPath(), "starting " + program_ + " " + args.join(' '));
  QString error;
  // startLocalService closes the child's input after writing, so the child sees the end of the
  // JSON.
  const Outcome o = searchLauncher::startLocalService(*service_, program_, args, logPath(), *at, error,
                                                      QByteArray::fromStdString(j.dump()));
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
  // A process that is still starting or has already ended gives 0, as does having none.
  return service_ && service_->state() == QProcess::Running ? service_->processId() : 0;
}

}  // namespace socialLauncher
