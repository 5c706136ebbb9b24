#include "sharing/twitterLogin.h"

#include "platform/json.h"
#include "platform/webView.h"
#include "sharing/oAuthLI.h"
#include "sharing/responseToTable.h"
#include "sharing/signInCallback.h"
#include "shell/run.h"
#include "shell/userState.h"

namespace twitterLogin {

namespace {
void run(const std::function<void()>& f) {
  if (f) f();
}
}  // namespace

TwitterLogin::TwitterLogin(Config c, std::shared_ptr<sharing::OAuthClient> client)
    : c_(std::move(c)), client_(std::move(client)) {}

bool TwitterLogin::haveKeys() const { return !c_.consumerKey.empty() && !c_.consumerSecret.empty(); }

std::string TwitterLogin::authorizeURL(const std::string& token) const {
  return c_.host + "oauth/authorize?oauth_token=" + oAuthLI::encodeParameter(token);
}

void TwitterLogin::tweet(Callbacks cb, Request r) {
  pending_ = std::move(r);
  callbacks_ = std::move(cb);
  if (accessToken_) return sendPending();
  if (!haveKeys()) return run(callbacks_.twitterFailed);
  getRequestToken(Mode::Tweet);
}

void TwitterLogin::switchUser(Callbacks cb, std::function<void()> pressTwitter) {
  pressTwitter_ = std::move(pressTwitter);
  switchCallbacks_ = std::move(cb);
  if (!haveKeys()) return run(switchCallbacks_.twitterFailed);
  getRequestToken(Mode::Switch);
}

void TwitterLogin::logout() {
  accessToken_.reset();
  accessTokenSecret_.reset();
}

void TwitterLogin::getRequestToken(Mode mode) {
  std::weak_ptr<TwitterLogin> self = weak_from_this();
  client_->requestToken(c_.consumerKey, c_.webURL, c_.host + "oauth/request_token", c_.consumerSecret,
                        [self, mode](const std::string& response) {
                          auto me = self.lock();
                          if (!me || !shell::running()) return;
                          auto t = sharing::responseToTable(response, "=", "&");
                          const Callbacks& cb = mode == Mode::Tweet ? me->callbacks_ : me->switchCallbacks_;
                          if (t["oauth_token"].empty()) return run(cb.twitterFailed);
                          me->requestTokenSecret_ = t["oauth_token_secret"];
                          me->openSignIn(mode, mode == Mode::Tweet ? "oauth/authenticate" : "oauth/authorize",
                                         t["oauth_token"]);
                        });
}

void TwitterLogin::openSignIn(Mode mode, const std::string& page, const std::string& token) {
  requestToken_ = token;
  std::weak_ptr<TwitterLogin> self = weak_from_this();
  auto handler = [self, mode](const std::string& url) {
    auto me = self.lock();
    return me ? me->onURL(mode, url) : true;
  };
  if (mode == Mode::Tweet) {
    shownPage_ = sharing::SignInPage{token, handler};
  }
  platform::webView::show(shell::screen().minVisX, shell::screen().minVisY, shell::screen().screenWidth, shell::screen().screenHeight,
                          c_.host + page + "?oauth_token=" + oAuthLI::encodeParameter(token), handler, [self, mode]() {
                            if (auto me = self.lock()) me->declined(mode);
                          });
}

void TwitterLogin::declined(Mode mode) {
  if (mode == Mode::Tweet) shownPage_.reset();
  run(mode == Mode::Tweet ? callbacks_.twitterCancel : switchCallbacks_.twitterCancel);
}

bool TwitterLogin::onURL(Mode mode, const std::string& url) {
  const auto cb = sharing::readSignInCallback(url, c_.webURL, requestToken_);
  if (cb.kind == sharing::SignInCallback::Kind::Approved) {
    if (mode == Mode::Tweet) shownPage_.reset();
    std::weak_ptr<TwitterLogin> self = weak_from_this();
    client_->accessToken(cb.token, cb.verifier, requestTokenSecret_, c_.consumerKey,
                         c_.consumerSecret, c_.host + "oauth/access_token", [self, mode](const std::string& r) {
                           auto me = self.lock();
                           if (!me || !shell::running()) return;
                           auto at = sharing::responseToTable(r, "=", "&");
                           if (at.count("screen_name") && !at["screen_name"].empty()) shell::setTwitterUsername(at["screen_name"]);
                           else shell::setTwitterUsername(std::nullopt);
                           shell::saveJsonData();
                           if (at["oauth_token"].empty()) return;
                           me->accessToken_ = at["oauth_token"];
                           me->accessTokenSecret_ = at["oauth_token_secret"];
                           me->userId_ = at["user_id"];
                           if (mode == Mode::Tweet) me->sendPending();
                           else run(me->pressTwitter_);
                         });
    return false;
  }
  if (cb.kind == sharing::SignInCallback::Kind::Declined || url.find("about:blank") != std::string::npos) {
    declined(mode);
    return false;
  }
  return true;
}

TweetAnswer readTweetAnswer(const std::string& response) {
  using Kind = TweetAnswer::Kind;
  // No answer at all: the service could not be reached.
  if (response.empty()) return {Kind::Unreachable, ""};
  const auto j = platform::parseJson(response);
  if (!j || !j->is_object()) return {Kind::Unreadable, ""};
  const auto errors = j->find("errors");
  if (errors == j->end()) return {Kind::Sent, ""};
  if (!errors->is_array() || errors->empty() || !(*errors)[0].is_object()) return {Kind::Unreadable, ""};
  const auto message = (*errors)[0].find("message");
  if (message == (*errors)[0].end() || !message->is_string()) return {Kind::Unreadable, ""};
  const std::string m = *message;
  if (m == "Invalid or expired token") return {Kind::ExpiredToken, ""};
  return {Kind::Refused, m};
}

void TwitterLogin::sendPending() {
  if (!pending_ || !accessToken_) return;
  oAuthLI::Params params;
  for (const auto& [k, v] : pending_->params) params.emplace_back(k, v == "SELF" ? shell::twitterUsername().value_or("") : v);
  std::weak_ptr<TwitterLogin> self = weak_from_this();
  client_->request(c_.host + "1.1/" + pending_->path, params, c_.consumerKey, *accessToken_, c_.consumerSecret,
                   *accessTokenSecret_, pending_->method, [self](const std::string& response) {
                     auto me = self.lock();
                     if (!me || !shell::running()) return;
                     const TweetAnswer answer = readTweetAnswer(response);
                     switch (answer.kind) {
                       case TweetAnswer::Kind::Sent: return run(me->callbacks_.twitterSuccess);
                       case TweetAnswer::Kind::Unreachable: return run(me->callbacks_.twitterFailed);
                       case TweetAnswer::Kind::ExpiredToken: {
                         me->logout();
                         Request again = *me->pending_;
                         me->tweet(me->callbacks_, again);
                         return;
                       }
                       case TweetAnswer::Kind::Refused:
                         if (me->callbacks_.twitterTweetFailed) me->callbacks_.twitterTweetFailed(answer.message);
                         return;
                       case TweetAnswer::Kind::Unreadable: return;
                     }
                   });
}

}  // namespace twitterLogin
