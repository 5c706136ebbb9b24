#include "sharing/linkedIn.h"

#include "platform/webView.h"
#include "sharing/oAuthLI.h"
#include "sharing/responseToTable.h"
#include "sharing/signInCallback.h"
#include "shell/run.h"

namespace linkedIn {

namespace {
void run(const std::function<void()>& f) {
  if (f) f();
}
}  // namespace

platform::Json shareBody(const std::string& text, const std::string& link, const std::string& title) {
  platform::Json j = {{"visibility", {{"code", "anyone"}}}, {"comment", text}};
  if (!link.empty() || !title.empty()) {
    platform::Json content = platform::Json::object();
    if (!link.empty()) content["submitted_url"] = link;
    if (!title.empty()) content["title"] = title;
    j["content"] = content;
  }
  return j;
}

LinkedIn::LinkedIn(Config c) : c_(std::move(c)) { oAuthLI::setRealm(c_.apiHost); }

bool LinkedIn::haveKeys() const { return !c_.key.empty() && !c_.secret.empty(); }

std::string LinkedIn::authenticateURL(const std::string& token) const {
  return c_.webHost + "uas/oauth/authenticate?oauth_token=" + oAuthLI::encodeParameter(token);
}

void LinkedIn::PostUpdate(Callbacks cb, const std::string& text, const std::string& link, const std::string& title) {
  callbacks_ = std::move(cb);
  text_ = text;
  link_ = link;
  title_ = title;
  if (accessToken_) return postShare();
  if (!haveKeys()) return run(callbacks_.LinkedInFailed);
  std::weak_ptr<LinkedIn> self = weak_from_this();
  oAuthLI::getRequestToken(c_.key, c_.callbackURL, c_.apiHost + "uas/oauth/requestToken", c_.secret, kScope,
                           [self](bool, const std::string& response) {
                             auto me = self.lock();
                             if (!me || !shell::running()) return;
                             auto t = sharing::responseToTable(response, "=", "&");
                             if (t["oauth_token"].empty()) return run(me->callbacks_.LinkedInFailed);
                             me->requestTokenSecret_ = t["oauth_token_secret"];
                             me->requestToken_ = t["oauth_token"];
                             auto handler = [self](const std::string& url) {
                               auto m = self.lock();
                               return m ? m->onURL(url) : true;
                             };
                             me->shownPage_ = sharing::SignInPage{me->requestToken_, handler};
                             platform::webView::show(shell::screen().minVisX, shell::screen().minVisY, shell::screen().screenWidth, shell::screen().screenHeight,
                                                     me->authenticateURL(me->requestToken_), handler, [self]() {
                                                       if (auto m = self.lock()) m->declined();
                                                     });
                           });
}

void LinkedIn::declined() {
  shownPage_.reset();
  run(callbacks_.LinkedInCancel);
}

bool LinkedIn::onURL(const std::string& url) {
  const auto cb = sharing::readSignInCallback(url, c_.callbackURL, requestToken_);
  if (cb.kind == sharing::SignInCallback::Kind::Approved) {
    shownPage_.reset();
    std::weak_ptr<LinkedIn> self = weak_from_this();
    oAuthLI::getAccessToken(cb.token, cb.verifier, requestTokenSecret_, c_.key, c_.secret,
                            c_.apiHost + "uas/oauth/accessToken", [self](bool, const std::string& r) {
                              auto me = self.lock();
                              if (!me || !shell::running()) return;
                              auto at = sharing::responseToTable(r, "=", "&");
                              if (at["oauth_token"].empty()) return;
                              me->accessToken_ = at["oauth_token"];
                              me->accessTokenSecret_ = at["oauth_token_secret"];
                              me->readProfile();
                            });
    return false;
  }
  if (cb.kind == sharing::SignInCallback::Kind::Declined) {
    declined();
    return false;
  }
  return true;
}

std::optional<std::string> profileName(const std::string& response) {
  const auto j = platform::parseJson(response);
  auto text = [&](const char* k) -> std::string {
    if (!j || !j->is_object() || !j->contains(k) || !(*j)[k].is_string()) return "";
    return (*j)[k].get<std::string>();
  };
  const std::string first = text("firstName"), last = text("lastName");
  if (!first.empty() && !last.empty()) return first + " " + last;
  if (!first.empty()) return first;
  return std::nullopt;
}

ShareAnswer readShareAnswer(bool isError, const std::string& response) {
  using Kind = ShareAnswer::Kind;
  const auto j = isError ? std::nullopt : platform::parseJson(response);
  // No answer, or one that is not a JSON object: the share cannot be confirmed.
  if (!j || !j->is_object()) return {Kind::Failed, ""};
  const auto status = j->find("status");
  if (status == j->end()) return {Kind::Posted, ""};
  // Read as a double: a status beyond the range of int is no status code, not a fault.
  const double code = status->is_number() ? status->get<double>() : 0;
  if (code == 200 || code == 201 || code == 202) return {Kind::Posted, ""};
  if (code == 401) return {Kind::SignedOut, ""};
  std::string message;
  if (auto m = j->find("message"); m != j->end() && m->is_string()) message = *m;
  if (message == kThrottleMessage) message = kMaxSharesText;
  return {Kind::Refused, message};
}

void LinkedIn::readProfile() {
  std::weak_ptr<LinkedIn> self = weak_from_this();
  oAuthLI::makeRequest(c_.apiHost + "v1/people/~", "", c_.key, *accessToken_, c_.secret, *accessTokenSecret_,
                       "GET", [self](bool, const std::string& response) {
                         auto me = self.lock();
                         if (!me || !shell::running()) return;
                         me->userName_ = profileName(response);
                         // A profile that could not be read still lets the share go out.
                         if (me->accessToken_) me->postShare();
                       });
}

void LinkedIn::postShare() {
  std::weak_ptr<LinkedIn> self = weak_from_this();
  oAuthLI::makeRequest(c_.apiHost + "v1/people/~/shares", shareBody(text_, link_, title_).dump(), c_.key,
                       *accessToken_, c_.secret, *accessTokenSecret_, "POST",
                       [self](bool isError, const std::string& response) {
                         auto me = self.lock();
                         if (!me || !shell::running()) return;
                         const ShareAnswer answer = readShareAnswer(isError, response);
                         switch (answer.kind) {
                           case ShareAnswer::Kind::Posted: return run(me->callbacks_.LinkedInSuccess);
                           case ShareAnswer::Kind::SignedOut:
                             me->accessToken_.reset();
                             me->accessTokenSecret_.reset();
                             return run(me->callbacks_.LinkedInFailed);
                           case ShareAnswer::Kind::Failed: return run(me->callbacks_.LinkedInFailed);
                           case ShareAnswer::Kind::Refused:
                             if (me->callbacks_.LinkedInPostFailed) me->callbacks_.LinkedInPostFailed(answer.message);
                             return;
                         }
                       });
}

}  // namespace linkedIn
