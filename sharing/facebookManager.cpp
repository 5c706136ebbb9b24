#include "sharing/facebookManager.h"

#include "platform/native.h"
#include "sharing/facebookConnect.h"

namespace facebookManager {

namespace {
Manager& m() {
  static Manager s;
  return s;
}

void listener(const facebookConnect::Event& e) {
  auto& s = m();
  using T = facebookConnect::Event::Type;
  if (e.type == T::Session) {
    s.loggedIn = e.phase == "login";
    if (!s.loggedIn || s.fbCommand != "postMessage") return;
    s.fbCommand.clear();
    facebookConnect::showDialog("feed", {{"message", s.customMessage},
                                         {"name", s.messageTitle},
                                         {"caption", "Curated by the Orvena app for " + s.clients + "."},
                                         {"link", s.link}});
    return;
  }
  if (e.isError)
    platform::native::showAlert("Facebook Error", "Unable to perform request.", {"OK"}, nullptr);
  else if (e.didComplete)
    platform::native::showAlert("Success", "Message succesfully posted!", {"OK"}, nullptr);
}
}  // namespace

void init(const std::string& appID, const std::string& fullTitle, const std::string& downloadLink,
          const std::string& clients) {
  m() = Manager{appID, false, "", "", fullTitle, downloadLink, clients};
}

void sendPost(const std::string& message, const std::string& title, const std::string& link) {
  auto& s = m();
  s.customMessage = message;
  s.messageTitle = title;
  s.link = link;
  s.fbCommand = "postMessage";
  facebookConnect::login(s.appID, listener, {"publish_actions"});
}

const Manager& state() { return m(); }

}  // namespace facebookManager
