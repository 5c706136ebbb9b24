#pragma once
// The Facebook facility: login and dialogs in the web view against the configured host.
// The login is kept for the run; the browser session lives in memory only.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace facebookConnect {

struct Event {
  enum class Type { Session, Dialog };
  Type type = Type::Session;
  std::string phase;  // session: "login" or "loginFailed"; dialog: "completed", "failed" or "cancelled"
  bool isError = false;
  bool didComplete = false;
};
using Listener = std::function<void(const Event&)>;

struct Config {
  std::string host;         // base URL with a trailing slash
  std::string callbackURL;  // where the pages send the user back
};

void configure(Config c);
void login(const std::string& appID, Listener listener, const std::vector<std::string>& permissions);
void showDialog(const std::string& name, const std::map<std::string, std::string>& fields);
void reset();  // forgets the login (the run ends)

}  // namespace facebookConnect
