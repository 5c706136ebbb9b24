#include "sharing/signedOAuthClient.h"

#include <algorithm>

#include "platform/net.h"

namespace sharing {

namespace {
oAuthLI::Params oauthParams(const std::string& consumerKey) {
  return {{"oauth_consumer_key", consumerKey},
          {"oauth_nonce", oAuthLI::getNonce()},
          {"oauth_signature_method", "HMAC-SHA1"},
          {"oauth_timestamp", oAuthLI::getTimestamp()},
          {"oauth_version", "1.0"}};
}

std::string form(const oAuthLI::Params& p) {
  std::string out;
  for (const auto& [k, v] : p) out += (out.empty() ? "" : "&") + oAuthLI::encodeParameter(k) + "=" + oAuthLI::encodeParameter(v);
  return out;
}

void send(const std::string& method, const std::string& url, const std::string& header, const oAuthLI::Params& params,
          OAuthClient::Done done) {
  platform::net::Request r;
  r.method = method;
  r.url = url;
  const std::string query = method == "GET" ? form(params) : "";
  if (!query.empty()) r.url += (url.find('?') == std::string::npos ? "?" : "&") + query;
  if (method != "GET") {
    r.body = form(params);
    r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  }
  r.headers.emplace_back("Authorization", header);
  platform::net::request(
      r, [done = std::move(done)](const platform::net::Response& resp) {
        if (done) done(resp.isError ? std::string() : resp.text);
      },
      url);
}
}  // namespace

std::string SignedOAuthClient::authorization(const std::string& method, const std::string& url,
                                             const oAuthLI::Params& oauth, const oAuthLI::Params& requestParams,
                                             const std::string& consumerSecret, const std::string& tokenSecret) {
  oAuthLI::Params all = oauth;
  all.insert(all.end(), requestParams.begin(), requestParams.end());
  const std::string sig = oAuthLI::signature(
      oAuthLI::signatureBaseString(method, url, oAuthLI::normalizedParameters(all)), consumerSecret, tokenSecret);
  oAuthLI::Params items = oauth;
  std::sort(items.begin(), items.end());
  std::string h = "OAuth ";
  for (const auto& [k, v] : items) h += k + "=\"" + oAuthLI::encodeParameter(v) + "\", ";
  return h + "oauth_signature=\"" + oAuthLI::encodeParameter(sig) + "\"";
}

void SignedOAuthClient::requestToken(const std::string& consumerKey, const std::string& callbackURL,
                                     const std::string& url, const std::string& consumerSecret, Done done) {
  auto oauth = oauthParams(consumerKey);
  oauth.emplace_back("oauth_callback", callbackURL);
  send("POST", url, authorization("POST", url, oauth, {}, consumerSecret, ""), {}, std::move(done));
}

void SignedOAuthClient::accessToken(const std::string& requestToken, const std::string& verifier,
                                    const std::string& requestTokenSecret, const std::string& consumerKey,
                                    const std::string& consumerSecret, const std::string& url, Done done) {
  auto oauth = oauthParams(consumerKey);
  oauth.emplace_back("oauth_token", requestToken);
  oauth.emplace_back("oauth_verifier", verifier);
  send("POST", url, authorization("POST", url, oauth, {}, consumerSecret, requestTokenSecret), {}, std::move(done));
}

void SignedOAuthClient::request(const std::string& url, const oAuthLI::Params& params, const std::string& consumerKey,
                                const std::string& accessToken, const std::string& consumerSecret,
                                const std::string& accessTokenSecret, const std::string& method, Done done) {
  auto oauth = oauthParams(consumerKey);
  oauth.emplace_back("oauth_token", accessToken);
  send(method, url, authorization(method, url, oauth, params, consumerSecret, accessTokenSecret), params,
       std::move(done));
}

}  // namespace sharing
