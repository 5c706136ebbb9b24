#pragma once
// OAuthClient over the app's signer: OAuth parameters in an Authorization header, the
// request's own parameters in the form body (POST) or the query (GET).
#include "sharing/oAuthClient.h"

namespace sharing {

class SignedOAuthClient : public OAuthClient {
 public:
  void requestToken(const std::string& consumerKey, const std::string& callbackURL, const std::string& url,
                    const std::string& consumerSecret, Done done) override;
  void accessToken(const std::string& requestToken, const std::string& verifier,
                   const std::string& requestTokenSecret, const std::string& consumerKey,
                   const std::string& consumerSecret, const std::string& url, Done done) override;
  void request(const std::string& url, const oAuthLI::Params& params, const std::string& consumerKey,
               const std::string& accessToken, const std::string& consumerSecret,
               const std::string& accessTokenSecret, const std::string& method, Done done) override;

  // The Authorization header for a request: oauth items sorted by name, signature last.
  static std::string authorization(const std::string& method, const std::string& url, const oAuthLI::Params& oauth,
                                   const oAuthLI::Params& requestParams, const std::string& consumerSecret,
                                   const std::string& tokenSecret);
};

}  // namespace sharing
