#include "sharing/facebookConnect.h"

#include "platform/net.h"
#include "platform/webView.h"
#include "sharing/oAuthLI.h"
#include "shell/run.h"

namespace facebookConnect {

namespace {
struct State {
  Config c;
  std::string appID;
  Listener listener;
  bool loggedIn = false;
};
State& state() {
  static State s;
  return s;
}

bool startsWith(const std::string& s, const std::string& p) { return !p.empty() && s.rfind(p, 0) == 0; }

void report(Event e) {
  auto l = state().listener;
  if (l) l(e);
}

void open(const std::string& url, std::function<bool(const std::string&)> handler, std::function<void()> closed) {
  platform::webView::show(shell::screen().minVisX, shell::screen().minVisY, shell::screen().screenWidth, shell::screen().screenHeight, url, std::move(handler),
                          std::move(closed));
}

std::string query(const std::map<std::string, std::string>& fields) {
  std::string q;
  for (const auto& [k, v] : fields) q += "&" + k + "=" + oAuthLI::encodeParameter(v);
  return q;
}
}  // namespace

void configure(Config c) { state().c = std::move(c); }
void reset() { state() = State{}; }

void login(const std::string& appID, Listener listener, const std::vector<std::string>& permissions) {
  auto& s = state();
  s.appID = appID;
  s.listener = std::move(listener);
  if (s.loggedIn) {
    // Already logged in this run: the facility reports it at once.
    report({Event::Type::Session, "login"});
    return;
  }
  std::string scope;
  for (const auto& p : permissions) scope += (scope.empty() ? "" : ",") + p;
  const std::string url = s.c.host + "dialog/oauth?client_id=" + oAuthLI::encodeParameter(appID) +
                          "&redirect_uri=" + oAuthLI::encodeParameter(s.c.callbackURL) +
                          "&scope=" + oAuthLI::encodeParameter(scope) + "&response_type=token";
  open(
      url,
      [](const std::string& u) {
        if (!startsWith(u, state().c.callbackURL)) return true;
        // The token in the fragment is not needed: the dialogs use the browser session.
        state().loggedIn = u.find("access_token=") != std::string::npos;
        report({Event::Type::Session, state().loggedIn ? "login" : "loginFailed", !state().loggedIn});
        return false;
      },
      []() { report({Event::Type::Session, "loginFailed", true}); });
}

void showDialog(const std::string& name, const std::map<std::string, std::string>& fields) {
  auto& s = state();
  const std::string url = s.c.host + "dialog/" + name + "?app_id=" + oAuthLI::encodeParameter(s.appID) +
                          "&redirect_uri=" + oAuthLI::encodeParameter(s.c.callbackURL) + "&display=touch" +
                          query(fields);
  open(
      url,
      [](const std::string& u) {
        if (!startsWith(u, state().c.callbackURL)) return true;
        Event e{Event::Type::Dialog, "cancelled"};
        if (u.find("error_code=") != std::string::npos) {
          e.phase = "failed";
          e.isError = true;
          // A refused session means the next post logs in again.
          state().loggedIn = false;
        } else if (u.find("post_id=") != std::string::npos) {
          e.phase = "completed";
          e.didComplete = true;
        }
        report(e);
        return false;
      },
      []() { report({Event::Type::Dialog, "cancelled"}); });
}

}  // namespace facebookConnect
