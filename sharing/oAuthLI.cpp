#include "sharing/oAuthLI.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/crypto.h"
#include "platform/device.h"
#include "platform/net.h"
#include "text/percent.h"

namespace oAuthLI {

namespace {
// Key and word of the nonce seed; any values give a fresh nonce per request.
constexpr const char* kNonceKey = "orvena";
constexpr const char* kNonceWord = "nonce";

struct State {
  std::string realm;
  std::string header;
  std::function<long long()> now;
};
State& state() {
  static State s;
  return s;
}

long long nowSeconds() {
  if (state().now) return state().now();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The URL without its query: what the request log may show of a signed GET.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

void send(const platform::net::Request& r, Handler handler) {
  platform::net::request(
      r, [handler = std::move(handler)](const platform::net::Response& resp) {
        if (handler) handler(resp.isError, resp.text);
      },
      withoutQuery(r.url));
}

Params baseParams(const std::string& consumerKey) {
  return {{"oauth_consumer_key", consumerKey},
          {"oauth_timestamp", getTimestamp()},
          {"oauth_version", "1.0"},
          {"oauth_nonce", getNonce()},
          {"oauth_signature_method", "HMAC-SHA1"}};
}
}  // namespace

void setRealm(const std::string& apiBaseURL) { state().realm = encodeParameter(apiBaseURL); }
void setClock(std::function<long long()> n) { state().now = std::move(n); }

std::string encodeParameter(const std::string& value) {
  return text::percent::encode(value, text::percent::unreserved, text::percent::HexCase::upper);
}

std::string sha1(const std::string& text, const std::string& key, bool raw) {
  const std::string digest = platform::crypto::hmacSha1(key, text);
  return raw ? digest : platform::crypto::hex(digest);
}

std::string getNonce() {
  char fraction[32];
  std::snprintf(fraction, sizeof fraction, "%.17g", platform::random::uniform());
  const std::string seed = std::string(fraction) + kNonceWord + std::to_string(nowSeconds());
  return platform::crypto::base64(sha1(seed, kNonceKey, false));
}

std::string getTimestamp() { return std::to_string(nowSeconds() + 1); }

std::string normalizedParameters(const Params& params) {
  Params enc;
  enc.reserve(params.size());
  for (const auto& [k, v] : params)
    if (k != "oauth_token_secret") enc.emplace_back(encodeParameter(k), encodeParameter(v));
  std::sort(enc.begin(), enc.end());  // by name, then by value, comparing bytes
  std::string out;
  for (const auto& [k, v] : enc) {
    if (!out.empty()) out += '&';
    out += k + "=" + v;
  }
  return out;
}

std::string signatureBaseString(const std::string& method, const std::string& url, const std::string& normalized) {
  return method + "&" + encodeParameter(url) + "&" + encodeParameter(normalized);
}

std::string signature(const std::string& baseString, const std::string& consumerSecret,
                      const std::string& tokenSecret) {
  const std::string key = encodeParameter(consumerSecret) + "&" + encodeParameter(tokenSecret);
  return platform::crypto::base64(sha1(baseString, key, true));
}

std::string oAuthSign(const std::string& url, const std::string& method, Params params,
                      const std::string& consumerSecret) {
  std::string tokenSecret;
  for (auto it = params.begin(); it != params.end();) {
    if (it->first == "oauth_token_secret") {
      tokenSecret = it->second;
      it = params.erase(it);
    } else {
      ++it;
    }
  }
  const std::string normalized = normalizedParameters(params);
  const std::string sig =
      encodeParameter(signature(signatureBaseString(method, url, normalized), consumerSecret, tokenSecret));
  std::string header = "OAuth realm=\"" + state().realm + "\"";
  for (const auto& [k, v] : params)
    if (k.rfind("oauth_", 0) == 0) header += ", " + k + "=\"" + encodeParameter(v) + "\"";
  header += ", oauth_signature=\"" + sig + "\"";
  state().header = std::move(header);
  const std::string signedString = normalized + "&oauth_signature=" + sig;
  return method == "GET" ? url + "?" + signedString : signedString;
}

const std::string& authorizationHeader() { return state().header; }

void getRequestToken(const std::string& consumerKey, const std::string& callbackURL,
                     const std::string& requestTokenURL, const std::string& consumerSecret,
                     const std::string& scope, Handler handler) {
  Params p = baseParams(consumerKey);
  p.emplace_back("oauth_callback", callbackURL);
  p.emplace_back("scope", scope);
  rawPostRequest(requestTokenURL, oAuthSign(requestTokenURL, "POST", p, consumerSecret), std::move(handler), false);
}

void getAccessToken(const std::string& requestToken, const std::string& verifier,
                    const std::string& requestTokenSecret, const std::string& consumerKey,
                    const std::string& consumerSecret, const std::string& accessTokenURL, Handler handler) {
  Params p = baseParams(consumerKey);
  p.emplace_back("oauth_token", requestToken);
  p.emplace_back("oauth_verifier", verifier);
  p.emplace_back("oauth_token_secret", requestTokenSecret);
  rawPostRequest(accessTokenURL, oAuthSign(accessTokenURL, "POST", p, consumerSecret), std::move(handler), false);
}

void makeRequest(const std::string& url, const std::string& body, const std::string& consumerKey,
                 const std::string& accessToken, const std::string& consumerSecret,
                 const std::string& accessTokenSecret, const std::string& method, Handler handler) {
  Params p = baseParams(consumerKey);
  p.emplace_back("oauth_token", accessToken);
  p.emplace_back("oauth_token_secret", accessTokenSecret);
  const std::string signedText = oAuthSign(url, method, p, consumerSecret);
  if (method == "GET") rawGetRequest(signedText, std::move(handler));
  else rawPostRequest(url, body, std::move(handler), true);
}

void rawGetRequest(const std::string& url, Handler handler) {
  platform::net::Request r;
  r.method = "GET";
  r.url = url;
  r.headers = {{"Accept-Encoding", ""}, {"Accept-Language", "en-us"}, {"Accept", "*/*"}, {"x-li-format", "json"}};
  send(r, std::move(handler));
}

void rawPostRequest(const std::string& url, const std::string& body, Handler handler, bool json) {
  platform::net::Request r;
  r.method = "POST";
  r.url = url;
  r.body = body;
  if (json)
    r.headers = {{"x-li-format", "json"},      {"Authorization", state().header},
                 {"Content-Length", std::to_string(body.size())},
                 {"Content-Type", "application/json"}, {"Connection", "keep-alive"},
                 {"Accept-Encoding", ""},      {"Accept-Language", "en-us"},
                 {"Accept", "*/*"}};
  else
    r.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                 {"Accept-Encoding", ""},
                 {"Accept-Language", "en-us"},
                 {"Accept", "*/*"}};
  send(r, std::move(handler));
}

}  // namespace oAuthLI
