#include "sharing/signInCallback.h"

#include "sharing/responseToTable.h"

namespace sharing {

SignInCallback readSignInCallback(const std::string& url, const std::string& callbackURL,
                                  const std::string& requestToken) {
  using Kind = SignInCallback::Kind;
  if (callbackURL.empty() || url.rfind(callbackURL, 0) != 0) return {Kind::Elsewhere, "", ""};
  if (url.find("oauth_token") == std::string::npos) return {Kind::Declined, "", ""};
  auto t = responseToTable(queryOf(url), "=", "&");
  if (t["oauth_token"] != requestToken) return {Kind::Declined, "", ""};
  return {Kind::Approved, t["oauth_token"], t["oauth_verifier"]};
}

}  // namespace sharing
