#pragma once
// The app's own OAuth 1.0a request signer (HMAC-SHA1): signed form bodies, signed query strings
// and Authorization headers, and the HTTP calls that carry them.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace oAuthLI {

// Name and value pairs; a name may repeat. An `oauth_token_secret` entry is the token part
// of the signing key, never sent.
using Params = std::vector<std::pair<std::string, std::string>>;
// Error flag (no answer at the network level) and the response text.
using Handler = std::function<void(bool isError, const std::string& text)>;

// The LinkedIn API base URL (scheme, host, trailing slash); its encoded text is the realm.
void setRealm(const std::string& apiBaseURL);
// Seconds since the epoch for timestamps and nonces; the system clock unless replaced.
void setClock(std::function<long long()> nowSeconds);

std::string encodeParameter(const std::string& text);
// HMAC-SHA1 of text under key: the 20 raw bytes, or their hexadecimal text.
std::string sha1(const std::string& text, const std::string& key, bool raw);
std::string getNonce();
std::string getTimestamp();

// The pieces of signing, exposed for the services that check what we send.
std::string normalizedParameters(const Params& params);  // without oauth_token_secret
std::string signatureBaseString(const std::string& method, const std::string& url, const std::string& normalized);
// Base64 of the digest (not percent-encoded).
std::string signature(const std::string& baseString, const std::string& consumerSecret, const std::string& tokenSecret);

// Signed parameter string ("?"-prefixed by the URL for GET); rebuilds the Authorization header.
std::string oAuthSign(const std::string& url, const std::string& method, Params params,
                      const std::string& consumerSecret);
// The Authorization header text of the last signing.
const std::string& authorizationHeader();

void getRequestToken(const std::string& consumerKey, const std::string& callbackURL,
                     const std::string& requestTokenURL, const std::string& consumerSecret,
                     const std::string& scope, Handler handler);
void getAccessToken(const std::string& requestToken, const std::string& verifier,
                    const std::string& requestTokenSecret, const std::string& consumerKey,
                    const std::string& consumerSecret, const std::string& accessTokenURL, Handler handler);
// "POST" sends body (JSON) with the Authorization header; "GET" signs the query and ignores body.
void makeRequest(const std::string& url, const std::string& body, const std::string& consumerKey,
                 const std::string& accessToken, const std::string& consumerSecret,
                 const std::string& accessTokenSecret, const std::string& method, Handler handler);

void rawGetRequest(const std::string& url, Handler handler);
void rawPostRequest(const std::string& url, const std::string& body, Handler handler, bool json);

}  // namespace oAuthLI
