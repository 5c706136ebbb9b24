#pragma once
// The OAuth 1.0a client component the Twitter client asks for its three operations.
// Each completes with the service's response text ("" when no answer came).
#include <functional>
#include <string>

#include "sharing/oAuthLI.h"

namespace sharing {

class OAuthClient {
 public:
  using Done = std::function<void(const std::string& response)>;
  virtual ~OAuthClient() = default;
  virtual void requestToken(const std::string& consumerKey, const std::string& callbackURL, const std::string& url,
                            const std::string& consumerSecret, Done done) = 0;
  virtual void accessToken(const std::string& requestToken, const std::string& verifier,
                           const std::string& requestTokenSecret, const std::string& consumerKey,
                           const std::string& consumerSecret, const std::string& url, Done done) = 0;
  virtual void request(const std::string& url, const oAuthLI::Params& params, const std::string& consumerKey,
                       const std::string& accessToken, const std::string& consumerSecret,
                       const std::string& accessTokenSecret, const std::string& method, Done done) = 0;
};

}  // namespace sharing
