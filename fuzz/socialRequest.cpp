// A request to the stand-in social services, after the HTTP layer: its Authorization header,
// its query and form body, and the handler its path leads to. The input is
//   METHOD TARGET
//   Name: value        (header lines, up to an empty line)
//   BODY
// A request with no Authorization header to a Twitter or LinkedIn path is signed here with an
// access token that a sign-in on the same stand-in gave, so that the fuzzer reaches what lies
// behind the signature check.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzzCheck.h"
#include "server/httpServer.h"
#include "social/oauthCheck.h"
#include "social/socialStandIn.h"

namespace {

using orvena::server::HttpRequest;
using orvena::server::HttpResponse;
using social::Pairs;

const social::Keys kKeys{"tw-key", "tw-secret", "li-key", "li-secret", "fb-app"};
const std::string kHost = "127.0.0.1:8643";

struct Credentials {
  std::string consumerKey, consumerSecret, token, tokenSecret;
};

std::string formOf(const Pairs& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) out += (out.empty() ? "" : "&") + social::percentEncode(k) + "=" + social::percentEncode(v);
  return out;
}

std::string headerOf(const Pairs& pairs) {
  std::string out = "OAuth ";
  for (const auto& [k, v] : pairs) out += (out.size() > 6 ? ", " : "") + k + "=\"" + social::percentEncode(v) + "\"";
  return out;
}

bool formBody(const HttpRequest& req) {
  return req.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
}

// Adds the OAuth parameters and their signature as the stand-in checks them.
void sign(HttpRequest& req, const Credentials& c) {
  static unsigned long nonce = 0;
  Pairs oauth = {{"oauth_consumer_key", c.consumerKey}, {"oauth_nonce", "n" + std::to_string(++nonce)},
                 {"oauth_signature_method", "HMAC-SHA1"}, {"oauth_timestamp", "1780000000"},
                 {"oauth_version", "1.0"}};
  const Pairs body = formBody(req) ? social::parseForm(req.body) : Pairs{};
  if (!c.token.empty() && social::valueOf(body, "oauth_token").empty()) oauth.emplace_back("oauth_token", c.token);
  social::Received r;
  r.method = req.method;
  r.baseURI = "http://" + req.header("Host") + req.target.substr(0, req.target.find('?'));
  r.params = oauth;
  if (const auto q = req.target.find('?'); q != std::string::npos)
    for (auto& p : social::parseForm(req.target.substr(q + 1))) r.params.push_back(p);
  r.params.insert(r.params.end(), body.begin(), body.end());
  oauth.emplace_back("oauth_signature", social::signatureOf(r, c.consumerSecret, c.tokenSecret));
  req.headers.emplace_back("Authorization", headerOf(oauth));
}

HttpResponse answer(const social::SocialStandIn& s, HttpRequest req) {
  req.path = req.target.substr(0, req.target.find('?'));
  HttpResponse res;
  s.answer(req, res);
  FUZZ_CHECK(res.status >= 100 && res.status <= 599);
  return res;
}

HttpRequest formPost(const std::string& target, const Pairs& form) {
  HttpRequest req;
  req.method = "POST";
  req.target = target;
  req.headers = {{"Host", kHost}, {"Content-Type", "application/x-www-form-urlencoded"}};
  req.body = formOf(form);
  return req;
}

// A sign-in as the app makes it: request token, approval, access token.
Credentials signIn(social::SocialStandIn& s, const std::string& service, const std::string& requestPath,
                   const std::string& accessPath, bool verifierInBody) {
  Credentials c = service == "twitter" ? Credentials{kKeys.twitterKey, kKeys.twitterSecret, "", ""}
                                       : Credentials{kKeys.linkedInKey, kKeys.linkedInSecret, "", ""};
  HttpRequest ask = formPost(requestPath, {{"oauth_callback", "http://callback.example/done"}});
  sign(ask, c);
  const Pairs requestToken = social::parseForm(answer(s, ask).body);
  c.token = social::valueOf(requestToken, "oauth_token");
  c.tokenSecret = social::valueOf(requestToken, "oauth_token_secret");
  const std::string verifier = s.approve(service, c.token);
  HttpRequest exchange = formPost(accessPath, verifierInBody ? Pairs{{"oauth_token", c.token}, {"oauth_verifier", verifier}}
                                                             : Pairs{{"oauth_verifier", verifier}});
  sign(exchange, c);
  const Pairs access = social::parseForm(answer(s, exchange).body);
  c.token = social::valueOf(access, "oauth_token");
  c.tokenSecret = social::valueOf(access, "oauth_token_secret");
  FUZZ_CHECK(!c.token.empty() && !c.tokenSecret.empty());
  return c;
}

// The request the input spells; none when it has no request line.
bool parseInput(std::string_view in, HttpRequest& req) {
  auto line = [&in]() {
    const auto end = in.find('\n');
    std::string_view l = in.substr(0, end);
    in = end == std::string_view::npos ? std::string_view() : in.substr(end + 1);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return l;
  };
  const std::string_view first = line();
  const auto blank = first.find(' ');
  if (blank == std::string_view::npos) return false;
  req.method = std::string(first.substr(0, blank));
  req.target = std::string(first.substr(blank + 1));
  while (!in.empty()) {
    const std::string_view h = line();
    if (h.empty()) break;
    const auto colon = h.find(':');
    std::string_view value = colon == std::string_view::npos ? std::string_view() : h.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    req.headers.emplace_back(std::string(h.substr(0, colon)), std::string(value));
  }
  req.body = std::string(in);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HttpRequest req;
  if (!parseInput(std::string_view(reinterpret_cast<const char*>(data), size), req)) return 0;

  // The parsers give back what they read when it is written out again their way.
  const std::string authorization = req.header("Authorization");
  if (const auto items = social::parseAuthorization(authorization)) {
    const auto again = social::parseAuthorization(headerOf(*items));
    FUZZ_CHECK(again && *again == *items);
  }
  const auto q = req.target.find('?');
  for (const std::string& form : {req.body, q == std::string::npos ? std::string() : req.target.substr(q + 1)}) {
    const Pairs pairs = social::parseForm(form);
    FUZZ_CHECK(social::parseForm(formOf(pairs)) == pairs);
  }

  // A stand-in of its own for each input, with a user signed in to each service.
  social::SocialStandIn s(kKeys);
  const Credentials twitter = signIn(s, "twitter", "/twitter/oauth/request_token", "/twitter/oauth/access_token", false);
  const Credentials linkedIn = signIn(s, "linkedin", "/linkedin/uas/oauth/requestToken", "/linkedin/uas/oauth/accessToken", true);
  if (req.header("Host").empty()) req.headers.emplace_back("Host", kHost);
  if (authorization.empty()) {
    if (req.target.rfind("/twitter/", 0) == 0) sign(req, twitter);
    if (req.target.rfind("/linkedin/", 0) == 0) sign(req, linkedIn);
  }
  answer(s, req);
  return 0;
}
