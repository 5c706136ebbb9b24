#pragma once
// socialLauncher: the stand-in Twitter, LinkedIn and Facebook services (orvena-social) for the
// length of the desktop app's run, when the edition keeps the built-in loopback hosts and
// nothing answers there, so that sharing works in an installed demo as it does from run.sh.
// The service is given the edition's consumer keys to check the app's signatures against.
#include <QProcess>
#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "app/searchLauncher.h"

namespace socialLauncher {

using searchLauncher::Endpoint;
using searchLauncher::Outcome;

// The loopback endpoint of a service address ("http://127.0.0.1:8643/twitter/"); none for
// another scheme or host, or no port.
std::optional<Endpoint> endpointOf(const std::string& url);

struct Keys {
  std::string twitterKey, twitterSecret, linkedInKey, linkedInSecret, facebookAppId;
};

class Launcher {
 public:
  Launcher(QString program, QString stateDir);
  ~Launcher();  // stops the service it started
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // `twitterHost` is the edition's, `builtInTwitterHost` the built-in edition's.
  Outcome start(const std::string& twitterHost, const std::string& builtInTwitterHost, const Keys& keys);
  void stop();
  qint64 servicePid() const;
  QString logPath() const { return stateDir_ + "/social.log"; }

 private:
  QString program_, stateDir_;
  std::unique_ptr<QProcess> service_;
};

}  // namespace socialLauncher
