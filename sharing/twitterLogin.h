#pragma once
// The Twitter client: OAuth 1.0a sign-in in a full-screen web view, tweets as signed requests,
// a switch of account. Credentials live in this object only, for the run.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sharing/signInCallback.h"
#include "sharing/oAuthClient.h"

namespace twitterLogin {

struct Callbacks {
  std::function<void()> twitterCancel, twitterSuccess, twitterFailed;
  std::function<void(const std::string&)> twitterTweetFailed;
};

// Request name, API path, method and parameters; a value "SELF" stands for the screen name.
struct Request {
  std::string name, path, method;
  oAuthLI::Params params;
};

struct Config {
  std::string consumerKey, consumerSecret;
  std::string webURL;  // the callback page
  std::string host;    // every endpoint, with a trailing slash
};

// What the answer to a signed request says ("" is no answer at all).
struct TweetAnswer {
  enum class Kind { Sent, Unreachable, ExpiredToken, Refused, Unreadable } kind;
  std::string message;  // Refused: the service's first error message
};
TweetAnswer readTweetAnswer(const std::string& response);

class TwitterLogin : public std::enable_shared_from_this<TwitterLogin> {
 public:
  TwitterLogin(Config c, std::shared_ptr<sharing::OAuthClient> client);
  bool haveKeys() const;
  void tweet(Callbacks cb, Request r);
  void switchUser(Callbacks cb, std::function<void()> pressTwitter);
  void logout();
  bool signedIn() const { return accessToken_.has_value(); }
  // The sign-in page's address for a request token.
  std::string authorizeURL(const std::string& token) const;
  // The sign-in page of a tweet while it shows; none once it is answered or closed.
  const std::optional<sharing::SignInPage>& shownSignInPage() const { return shownPage_; }
  void signInPageClosed() { shownPage_.reset(); }

 private:
  enum class Mode { Tweet, Switch };
  void getRequestToken(Mode mode);
  bool onURL(Mode mode, const std::string& url);
  void declined(Mode mode);
  void sendPending();
  void openSignIn(Mode mode, const std::string& page, const std::string& token);

  Config c_;
  std::shared_ptr<sharing::OAuthClient> client_;
  std::optional<std::string> accessToken_, accessTokenSecret_;
  std::string userId_, requestToken_, requestTokenSecret_;
  std::optional<Request> pending_;
  Callbacks callbacks_, switchCallbacks_;
  std::function<void()> pressTwitter_;
  std::optional<sharing::SignInPage> shownPage_;
};

}  // namespace twitterLogin
