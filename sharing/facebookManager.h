#pragma once
// The Facebook client: a fresh login request per post, then the feed dialog; the outcome in an alert.
#include <string>

namespace facebookManager {

struct Manager {
  std::string appID;
  bool loggedIn = false;
  std::string fbCommand;  // "postMessage" while a post waits for the login
  std::string customMessage, messageTitle, link;
  std::string clients;
};

// Starts a run's client: title and link default to the edition's.
void init(const std::string& appID, const std::string& fullTitle, const std::string& downloadLink,
          const std::string& clients);
void sendPost(const std::string& message, const std::string& title, const std::string& link);
const Manager& state();

}  // namespace facebookManager
