/*
 * Plays three social services over HTTP on one port, through a table of routes whose handlers are
 * lambdas. The constructor fills the table, and start binds the port and serves it on a thread of
 * its own. For Twitter and LinkedIn a client goes from request token to sign-in page, approval,
 * access token and post, each step looking up what an earlier one stored; Facebook goes by a
 * session cookie instead. Tokens, posts, the path log and the settings are shared between the
 * server's threads and the caller, so code that touches them holds m_.
 */
#include "social/socialStandIn.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <random>

#include "server/httpServer.h"
#include "social/oauthCheck.h"
#include "text/utf8.h"

namespace social {

namespace {
using Json = nlohmann::json;
using Request = orvena::server::HttpRequest;
using Response = orvena::server::HttpResponse;

// Escapes text for element content and for attributes in double quotes. A single quote passes
// unchanged, so an attribute filled from here must not be written in single quotes.
std::string html(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string hidden(const std::string& name, const std::string& value) {
  return "<input type=\"hidden\" name=\"" + html(name) + "\" value=\"" + html(value) + "\">";
}

// A sign-in or dialog page: a form with its fields and two buttons, "allow" and "deny".
std::string page(const std::string& title, const std::string& action, const std::string& fields,
                 const std::string& allowLabel, const std::string& denyLabel) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + html(title) +
         "</title><style>body{font-family:sans-serif;margin:2em;background:#f4f7f9}form{max-width:32em}"
         "button{font-size:1.2em;margin:.5em}</style></head><body><h1>" +
         html(title) + "</h1><form method=\"post\" action=\"" + html(action) + "\">" + fields +
         "<p><button id=\"allow\" name=\"action\" value=\"allow\">" + html(allowLabel) +
         "</button><button id=\"deny\" name=\"action\" value=\"deny\">" + html(denyLabel) +
         "</button></p></form></body></html>";
}

// A callback may bring a query of its own: "cb?a=1" with "b=2" gives "cb?a=1&b=2", while a bare
// "cb" gives "cb?b=2".
std::string withQuery(const std::string& url, const std::string& query) {
  return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

// Counts code points by leaving out UTF-8 continuation bytes, so a two-byte "é" counts once. The
// length limits on posts use this and not the byte size.
std::size_t characters(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += !text::utf8::isContinuation(c);
  return n;
}

// A string field of a JSON object; "" when the object, the field or its text is missing.
std::string textOf(const Json& j, const char* key) {
  if (!j.is_object()) return "";
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

void redirect(Response& res, const std::string& to) {
  res.status = 302;
  res.headers.emplace_back("Location", to);
}

// Parses the body whatever its content type says; an absent field and an empty one both give "".
std::string formValue(const Request& req, const std::string& key) {
  return valueOf(parseForm(req.body), key);
}
// Reads the target, which still has the query attached; the path used for matching routes has
// none.
std::string queryValue(const Request& req, const std::string& key) {
  const auto q = req.target.find('?');
  return q == std::string::npos ? "" : valueOf(parseForm(req.target.substr(q + 1)), key);
}

void setContent(Response& res, std::string body, std::string type) {
  res.body = std::move(body);
  res.contentType = std::move(type);
}

// The texts in an answer come from requests: bytes that are not UTF-8 are replaced, not thrown on.
void setJson(Response& res, const Json& j) {
  setContent(res, j.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}
}  // namespace

// The handlers made by routes() hold this and references to tw_ and li_, so they work only while
// the object stays at its address. The list of issued credentials starts with the two consumer
// secrets, so credentials() returns these as well as what is handed out later.
SocialStandIn::SocialStandIn(Keys keys) : keys_(std::move(keys)) {
  tw_.key = keys_.twitterKey;
  tw_.secret = keys_.twitterSecret;
  issued_ = {keys_.twitterSecret, keys_.linkedInSecret};
  li_.key = keys_.linkedInKey;
  li_.secret = keys_.linkedInSecret;
  routes();
}

// The server thread must have ended before the members its handlers use are destroyed; destroying
// a joinable std::thread would also end the program.
SocialStandIn::~SocialStandIn() { stop(); }

// Returns the port that was bound, or -1 when binding failed.
int SocialStandIn::start(int port) {
  orvena::server::HttpServerOptions options;
  options.port = port;
  options.threads = 2;
  server_ = std::make_unique<orvena::server::HttpServer>(
      options, [this](const Request& req, Response& res) { answer(req, res); },
      [this](const Request& req, const Response&, std::chrono::microseconds) {
        if (req.method.empty()) return;  // refused before it was read: no path to log
        std::lock_guard<std::mutex> l(m_);
        // The entry looks like "GET /linkedin/v1/people/~". The query is not in it, so tokens sent
        // there stay out of the log.
        paths_.push_back(req.method + " " + req.path);
      },
      nullptr);
  // Binding happens on the caller's thread, so a failure can be returned, and port_ is set before
  // a handler or a host method needs it. After a failure the server is dropped and no thread is
  // started.
  port_ = server_->bind();
  if (port_ < 0) {
    server_.reset();
    return -1;
  }
  // Connections made before the loop runs wait in the listening queue, so the port is usable now.
  thread_ = std::thread([this] { server_->run(); });
  return port_;
}

// The order matters: the loop is told to end, the thread is joined, and only then is the server it
// runs in destroyed. A second call finds no server and no joinable thread and does nothing, so the
// destructor may follow an explicit stop. Do not call it with m_ held: a handler waiting for the
// lock could then never finish, nor could the join.
void SocialStandIn::stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

void SocialStandIn::route(const char* method, const std::string& path, Handler handler) {
  routes_.push_back({method, path, std::move(handler)});
}

// Method and path must match exactly, and the first route registered wins. No lock is taken here
// because the handlers take m_ themselves, and locking a std::mutex twice on one thread is not
// allowed.
void SocialStandIn::answer(const Request& req, Response& res) const {
  for (const auto& r : routes_)
    if (r.method == req.method && r.path == req.path) return r.handler(req, res);
  res.status = 404;
  setContent(res, "not found\n", "text/plain; charset=utf-8");
}

// This and the other host methods give a usable address only after start has succeeded, since the
// port comes from binding. Each ends in "/", ready for a relative path.
std::string SocialStandIn::twitterHost() const { return "http://127.0.0.1:" + std::to_string(port_) + "/twitter/"; }
std::string SocialStandIn::linkedInHost() const { return "http://127.0.0.1:" + std::to_string(port_) + "/linkedin/"; }
std::string SocialStandIn::linkedInWebHost() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/linkedin-www/";
}
std::string SocialStandIn::facebookHost() const { return "http://127.0.0.1:" + std::to_string(port_) + "/facebook/"; }

// Returns a copy made under the lock, so the caller can go through it while the server adds more.
std::vector<Post> SocialStandIn::posts() const {
  std::lock_guard<std::mutex> l(m_);
  return posts_;
}
std::vector<std::string> SocialStandIn::paths() const {
  std::lock_guard<std::mutex> l(m_);
  return paths_;
}
std::vector<std::string> SocialStandIn::credentials() const {
  std::lock_guard<std::mutex> l(m_);
  return issued_;
}
// Makes later posts fail as expired. Request tokens are kept, so a sign-in already under way can
// still be finished.
void SocialStandIn::expireTokens() {
  std::lock_guard<std::mutex> l(m_);
  tw_.accessTokens.clear();
  li_.accessTokens.clear();
  fbSessions_.clear();
}
// Affects posting only; the handlers for signing in do not look at it.
void SocialStandIn::setThrottled(bool on) {
  std::lock_guard<std::mutex> l(m_);
  throttled_ = on;
}
// Reaches sign-ins approved from now on. An access token keeps the name that was copied to it when
// it was issued.
void SocialStandIn::setTwitterUser(const std::string& n) {
  std::lock_guard<std::mutex> l(m_);
  twitterUser_ = n;
}
void SocialStandIn::setLinkedInUser(const std::string& f, const std::string& la) {
  std::lock_guard<std::mutex> l(m_);
  liFirst_ = f;
  liLast_ = la;
}

// Approves a request token without the web page and returns the verifier the client must send
// next, or "" when the token is unknown. A service name other than "linkedin" means Twitter.
// Approving the same token again replaces its verifier, and the earlier one stops working.
std::string SocialStandIn::approve(const std::string& service, const std::string& requestToken) {
  std::lock_guard<std::mutex> l(m_);
  Service& svc = service == "linkedin" ? li_ : tw_;
  auto it = svc.requestTokens.find(requestToken);
  if (it == svc.requestTokens.end()) return "";
  it->second.approved = true;
  it->second.verifier = fresh("v");
  it->second.user = service == "linkedin" ? liFirst_ + " " + liLast_ : twitterUser_;
  return it->second.verifier;
}

// The counter keeps values distinct even if the random part repeats: the last 16 characters are
// always the random digits, so the rest is prefix and count. Callers hold m_, which guards the
// counter.
std::string SocialStandIn::fresh(const char* prefix) {
  static std::mt19937_64 rng{std::random_device{}()};
  // Room for a prefix of three characters, a count of up to 20 digits, 16 hex digits and the
  // closing NUL: exactly 40. A longer prefix could have its result cut short.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%lu%016llx", prefix, ++counter_, (unsigned long long)rng());
  return buf;
}

// Collects the parameters from the Authorization header, the query and a form body, and checks
// the nonce and the signature. Called with the lock held.
bool SocialStandIn::checkSigned(const Request& req, Service& svc, const std::string& tokenSecret,
                                std::string* why) {
  Received r;
  r.method = req.method;
  const std::string host = req.header("Host");
  // The client signed the address it called, so the base URI is put together from the Host header
  // as sent, port included. Without a "?" find gives npos and substr keeps the whole target.
  r.baseURI = "http://" + host + req.target.substr(0, req.target.find('?'));
  if (!req.header("Authorization").empty()) {
    auto items = parseAuthorization(req.header("Authorization"));
    if (!items) {
      *why = "malformed Authorization header";
      return false;
    }
    r.params = *items;
  }
  if (const auto q = req.target.find('?'); q != std::string::npos)
    for (auto& p : parseForm(req.target.substr(q + 1))) r.params.push_back(p);
  // Only a form body adds to the signed parameters. The JSON body of a LinkedIn share has another
  // content type and so stays outside the signature.
  if (req.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
    for (auto& p : parseForm(req.body)) r.params.push_back(p);
  // A malformed header has returned before this, so it shows up neither in this count nor among
  // the refused.
  ++signed_;
  const std::string key = valueOf(r.params, "oauth_consumer_key");
  // The nonce counts together with its timestamp: the same nonce at another timestamp is new. Both
  // services share the one set.
  const std::string nonce = valueOf(r.params, "oauth_nonce") + "|" + valueOf(r.params, "oauth_timestamp");
  // The tests run in order and the first to fail gives the reason. An empty configured key refuses
  // the request even when the client sends an empty key too.
  if (key != svc.key || svc.key.empty()) *why = "unknown consumer key";
  else if (valueOf(r.params, "oauth_signature_method") != "HMAC-SHA1") *why = "unsupported signature method";
  else if (valueOf(r.params, "oauth_nonce").empty() || nonces_.count(nonce)) *why = "nonce used before";
  else if (!signatureValid(r, svc.secret, tokenSecret)) *why = "signature invalid";
  else {
    // Remembered only once the signature has passed, so a refused request does not use up its
    // nonce. It also means a handler may check a request just once: a second call for it would
    // report the nonce as used.
    nonces_.insert(nonce);
    return true;
  }
  ++refused_;
  return false;
}

void SocialStandIn::routes() {
  twitter();
  linkedIn();
  facebook();
}

// The sign-in page and its form, shared by both OAuth services.
void SocialStandIn::signIn(const std::string& name, Service& svc, const std::string& authPath,
                           const std::string& webPrefix) {
  // Stored in the route table and run long after signIn has returned, so the strings are captured
  // by value. svc is captured by reference because the handler must see the tokens of the moment.
  auto showPage = [this, name, &svc, webPrefix](const Request& req, Response& res) {
    std::lock_guard<std::mutex> l(m_);
    const std::string token = queryValue(req, "oauth_token");
    if (!svc.requestTokens.count(token)) {
      res.status = 400;
      setContent(res, "<html><body><h1>This page is no longer valid.</h1></body></html>", "text/html");
      return;
    }
    const std::string who = name == "Twitter" ? twitterUser_ : liFirst_ + " " + liLast_;
    const std::string fields = hidden("oauth_token", token) + "<p>Sign in to " + html(name) +
                               " as <input id=\"user\" name=\"user\" value=\"" + html(who) +
                               "\"> and let the Orvena app post for you?</p>";
    setContent(res, page("Authorize Orvena to use your account?", webPrefix + "approve", fields, "Authorize app",
                         "Cancel"),
                    "text/html; charset=utf-8");
  };
  for (const auto& p : {authPath, std::string()}) {
    if (p.empty()) continue;
    route("GET", webPrefix + p, showPage);
  }
  route("POST", webPrefix + "approve", [this, name, &svc](const Request& req, Response& res) {
    std::lock_guard<std::mutex> l(m_);
    const std::string token = formValue(req, "oauth_token");
    auto it = svc.requestTokens.find(token);
    if (it == svc.requestTokens.end()) {
      res.status = 400;
      setContent(res, "unknown request token", "text/plain");
      return;
    }
    // An action other than "allow", or none, counts as a refusal. The client hears of it through
    // the callback, in the form its service uses, and the token is erased so that the page cannot
    // be used again.
    if (formValue(req, "action") != "allow") {
      const std::string cb = it->second.callback;
      redirect(res, withQuery(cb, name == "Twitter" ? "denied=" + token : "oauth_problem=user_refused"));
      svc.requestTokens.erase(it);
      return;
    }
    // The token stays in the map after approval: the access token step still has to find it and
    // compare the verifier.
    it->second.approved = true;
    it->second.verifier = fresh("v");
    const std::string user = formValue(req, "user");
    // The user field of the page can be edited, which lets a tester sign in under another name;
    // left empty, it falls back to the configured one.
    it->second.user = user.empty() ? (name == "Twitter" ? twitterUser_ : liFirst_ + " " + liLast_) : user;
    redirect(res, withQuery(it->second.callback, "oauth_token=" + token + "&oauth_verifier=" + it->second.verifier));
  });
}

void SocialStandIn::twitter() {
  const std::string p = "/twitter/";
  route("POST", p + "oauth/request_token", [this](const Request& req, Response& res) {
    std::lock_guard<std::mutex> l(m_);
    std::string why;
    // There is no token yet at this step, so the signature is made with the consumer secret and an
    // empty token secret.
    if (!checkSigned(req, tw_, "", &why)) {
      res.status = 401;
      setContent(res, R"({"errors":[{"code":32,"message":"Could not authenticate you."}]})", "application/json");
      return;
    }
    Received r;
    // The callback may come in the header or the body. Header items go first, and as valueOf takes
    // the first match, the header wins if both have it.
    auto items = parseAuthorization(req.header("Authorization")).value_or(Pairs{});
    for (auto& x : parseForm(req.body)) items.push_back(x);
    const std::string cb = valueOf(items, "oauth_callback");
    if (cb.empty()) {
      res.status = 401;
      setContent(res, "Callback URL required", "text/plain");
      return;
    }
    const std::string token = fresh("rt"), secret = fresh("rs");
    tw_.requestTokens[token] = Token{secret, cb, "", "", false};
    // Here only the secret joins the issued credentials; the access token step adds both token and
    // secret.
    issued_.push_back(secret);
    setContent(res, "oauth_token=" + token + "&oauth_token_secret=" + secret + "&oauth_callback_confirmed=true",
                    "application/x-www-form-urlencoded");
  });
  signIn("Twitter", tw_, "oauth/authenticate", p);
  route("GET", p + "oauth/authorize", [this, p](const Request& req, Response& res) {
    // The switch-user page is the same page.
    redirect(res, p + "oauth/authenticate?oauth_token=" + percentEncode(queryValue(req, "oauth_token")));
  });
  route("POST", p + "oauth/access_token", [this](const Request& req, Response& res) {
    std::lock_guard<std::mutex> l(m_);
    auto items = parseAuthorization(req.header("Authorization")).value_or(Pairs{});
    for (auto& x : parseForm(req.body)) items.push_back(x);
    auto it = tw_.requestTokens.find(valueOf(items, "oauth_token"));
    std::string why;
    // The order guards the later tests: the iterator must be valid before it is read, and the
    // signature, made with the request token's secret, comes last. A wrong verifier therefore uses
    // up no nonce.
    if (it == tw_.requestTokens.end() || !it->second.approved ||
        valueOf(items, "oauth_verifier") != it->second.verifier || !checkSigned(req, tw_, it->second.secret, &why)) {
      res.status = 401;
      setContent(res, "Invalid request token.", "text/plain");
      return;
    }
    const std::string token = "1" + fresh("-at"), secret = fresh("as");
    tw_.accessTokens[token] = Token{secret, "", "", it->second.user, true};
    issued_.insert(issued_.end(), {token, secret});
    // Copied first, because the erase on the next line invalidates the iterator. Erasing makes the
    // request token good for one exchange only.
    const std::string user = it->second.user;
    tw_.requestTokens.erase(it);
    setContent(res, "oauth_token=" + token + "&oauth_token_secret=" + secret + "&user_id=" +
                        std::to_string(1000 + user.size()) + "&screen_name=" + percentEncode(user),
                    "application/x-www-form-urlencoded");
  });
  route("POST", p + "1.1/statuses/update.json", [this](const Request& req, Response& res) {
    std::lock_guard<std::mutex> l(m_);
    auto error = [&](int status, int code, const std::string& message) {
      res.status = status;
      setJson(res, Json{{"errors", {{{"code", code}, {"message", message}}}}});
    };
    auto items = parseAuthorization(req.header("Authorization")).value_or(Pairs{});
    auto it = tw_.accessTokens.find(valueOf(items, "oauth_token"));
    // The token is looked up before the signature is checked because its secret is needed for the
    // check. An expired token thus gets code 89 and a bad signature code 32, which lets the client
    // tell them apart.
    if (it == tw_.accessTokens.end()) return error(401, 89, "Invalid or expired token");
    std::string why;
    if (!checkSigned(req, tw_, it->second.secret, &why)) return error(401, 32, "Could not authenticate you.");
    const std::string status = formValue(req, "status");
    // Comes after the signature check, so a throttled request has used its nonce and a retry needs
    // a new one.
    if (throttled_) return error(403, 185, "User is over daily status update limit.");
    if (status.empty()) return error(403, 170, "Missing required parameter: status.");
    // A status of exactly 140 characters is accepted; 141 are refused.
    if (characters(status) > 140) return error(403, 186, "Status is over 140 characters.");
    posts_.push_back({"twitter", it->second.user, status, "", "", ""});
    // The post is already in the list, so the first gets "1". Posts to the three services share
    // the one numbering.
    const std::string id = std::to_string(posts_.size());
    setJson(res, Json{{"id", posts_.size()}, {"id_str", id}, {"text", status},
                         {"user", {{"screen_name", it->second.user}}}}
                        );
  });
}

void SocialStandIn::linkedIn() {
  const std::string p = "/linkedin/";
  route("POST", p + "uas/oauth/requestToken", [this](const Request& req, Response& res) {
    std::lock_guard<std::mutex> l(m_);
    std::string why;
    // Unlike the Twitter step, this one looks for the callback in the form body alone.
    const Pairs form = parseForm(req.body);
    if (!checkSigned(req, li_, "", &why)) {
      res.status = 401;
      setContent(res, "oauth_problem=signature_invalid", "application/x-www-form-urlencoded");
      return;
    }
    const std::string cb = valueOf(form, "oauth_callback");
    if (cb.empty()) {
      res.status = 400;
      setContent(res, "oauth_problem=parameter_absent&oauth_parameters_absent=oauth_callback",
                      "application/x-www-form-urlencoded");
      return;
    }
    const std::string token = fresh("lr"), secret = fresh("ls");
    li_.requestTokens[token] = Token{secret, cb, "", "", false};
    issued_.push_back(secret);
    setContent(res, "oauth_token=" + token + "&oauth_token_secret=" + secret +
                        "&oauth_callback_confirmed=true&oauth_expires_in=599",
                    "application/x-www-form-urlencoded");
  });
  // The page lives under the web prefix and not the API's, matching linkedInWebHost.
  signIn("LinkedIn", li_, "uas/oauth/authenticate", "/linkedin-www/");
  route("POST", p + "uas/oauth/accessToken", [this](const Request& req, Response& res) {
    std::lock_guard<std::mutex> l(m_);
    const Pairs form = parseForm(req.body);
    auto it = li_.requestTokens.find(valueOf(form, "oauth_token"));
    std::string why;
    if (it == li_.requestTokens.end() || !it->second.approved ||
        valueOf(form, "oauth_verifier") != it->second.verifier || !checkSigned(req, li_, it->second.secret, &why)) {
      res.status = 401;
      setContent(res, "oauth_problem=token_rejected", "application/x-www-form-urlencoded");
      return;
    }
    const std::string token = fresh("la"), secret = fresh("lx");
    li_.accessTokens[token] = Token{secret, "", "", it->second.user, true};
    issued_.insert(issued_.end(), {token, secret});
    li_.requestTokens.erase(it);
    setContent(res, "oauth_token=" + token + "&oauth_token_secret=" + secret +
                        "&oauth_expires_in=5183999&oauth_authorization_expires_in=5183999",
                    "application/x-www-form-urlencoded");
  });
  // Handed to the handlers below by copy, since they run after this function has returned.
  auto unauthorized = [](Response& res, const std::string& message) {
    res.status = 401;
    setJson(res, Json{{"errorCode", 0}, {"message", message}, {"status", 401}});
  };
  route("GET", p + "v1/people/~", [this, unauthorized](const Request& req, Response& res) {
    std::lock_guard<std::mutex> l(m_);
    // The profile call carries its token in the query, where the share call carries it in the
    // header.
    auto it = li_.accessTokens.find(queryValue(req, "oauth_token"));
    std::string why;
    if (it == li_.accessTokens.end()) return unauthorized(res, "[unauthorized]. The token used in the OAuth request is not valid.");
    // A request with an Authorization header besides the query token is refused before its
    // signature is looked at.
    if (!req.header("Authorization").empty()) return unauthorized(res, "[unauthorized]. Credentials given twice.");
    if (!checkSigned(req, li_, it->second.secret, &why)) return unauthorized(res, "[unauthorized]. " + why);
    const std::string user = it->second.user;
    const auto blank = user.find(' ');
    Json j = Json::object();
    // The name is split at its first blank: "Ann Lee" gives "Ann" and "Lee". With no blank, substr
    // up to npos takes the whole as the first name and the last stays empty; an empty part is left
    // out of the answer.
    const std::string first = user.substr(0, blank), last = blank == std::string::npos ? "" : user.substr(blank + 1);
    if (!first.empty()) j["firstName"] = first;
    if (!last.empty()) j["lastName"] = last;
    j["headline"] = "Orvena demo account";
    setJson(res, j);
  });
  route("POST", p + "v1/people/~/shares", [this, unauthorized](const Request& req, Response& res) {
    std::lock_guard<std::mutex> l(m_);
    auto items = parseAuthorization(req.header("Authorization")).value_or(Pairs{});
    auto it = li_.accessTokens.find(valueOf(items, "oauth_token"));
    std::string why;
    if (it == li_.accessTokens.end()) return unauthorized(res, "[unauthorized]. The token used in the OAuth request is not valid.");
    if (!checkSigned(req, li_, it->second.secret, &why)) return unauthorized(res, "[unauthorized]. " + why);
    auto fail = [&](int status, const std::string& message) {
      res.status = status;
      setJson(res, Json{{"errorCode", 0}, {"message", message}, {"status", status}});
    };
    // Broken JSON gives a discarded value and no exception, and fails the object test below. The
    // tests there must keep their order: on a const object, [] with an absent key is undefined, so
    // contains comes first.
    const Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("comment") || !body["comment"].is_string())
      return fail(400, "Couldn't parse share document: missing comment");
    // textOf returns "" when visibility is not an object or has no text code, so those cases are
    // refused like a wrong code.
    if (const auto v = body.find("visibility"); v == body.end() || textOf(*v, "code") != "anyone")
      return fail(400, "Invalid visibility code");
    // A broken document gets its own 400 even while throttled, but the length is checked only
    // after this.
    if (throttled_) return fail(403, "Throttle limit for calls to this resource is reached.");
    const std::string comment = body["comment"];
    if (characters(comment) > 700) return fail(400, "Comment must be no longer than 700 characters");
    Post post{"linkedin", it->second.user, comment, "", "", ""};
    // The content part is optional. Without it, or without one of its fields, the post is still
    // accepted, with that text empty.
    if (const auto c = body.find("content"); c != body.end()) {
      post.link = textOf(*c, "submitted_url");
      post.title = textOf(*c, "title");
    }
    posts_.push_back(post);
    res.status = 201;
    setJson(res, Json{{"updateKey", "UPDATE-" + std::to_string(posts_.size())},
                         {"updateUrl", "http://127.0.0.1/linkedin/updates/" + std::to_string(posts_.size())}}
                        );
  });
}

void SocialStandIn::facebook() {
  const std::string p = "/facebook/";
  route("GET", p + "dialog/oauth", [this, p](const Request& req, Response& res) {
    // The dialog has no signature to check, so the app ID is the only test; an empty configured ID
    // refuses every request.
    if (queryValue(req, "client_id") != keys_.facebookAppID || keys_.facebookAppID.empty()) {
      res.status = 400;
      setContent(res, "<html><body><h1>Invalid App ID</h1></body></html>", "text/html");
      return;
    }
    // The return address travels in a hidden field, as the login handler sees only the submitted
    // form.
    const std::string fields = hidden("redirect_uri", queryValue(req, "redirect_uri")) +
                               "<p>The Orvena app asks to post to your timeline (" +
                               html(queryValue(req, "scope")) + ").</p>";
    setContent(res, page("Log in to Facebook", p + "login", fields, "Log in", "Cancel"), "text/html; charset=utf-8");
  });
  route("POST", p + "login", [this, p](const Request& req, Response& res) {
    std::lock_guard<std::mutex> l(m_);
    const std::string back = formValue(req, "redirect_uri");
    if (formValue(req, "action") != "allow")
      return redirect(res, withQuery(back, "error=access_denied&error_code=200&error_reason=user_denied"));
    const std::string session = fresh("fs");
    // The session decides whether the feed handler accepts a post. The access token in the
    // redirect's fragment is made for the app and stored nowhere here.
    fbSessions_.insert(session);
    res.headers.emplace_back("Set-Cookie", "fbs=" + session + "; Path=" + p + "; HttpOnly");
    redirect(res, back + "#access_token=" + fresh("ft") + "&expires_in=5183999");
  });
  route("GET", p + "dialog/feed", [this, p](const Request& req, Response& res) {
    std::string fields;
    // Nothing about the dialog is kept on the server: its query goes into hidden fields, and the
    // submitted form brings it back.
    for (const char* k : {"app_id", "redirect_uri", "link", "name", "caption", "message"})
      fields += hidden(k, queryValue(req, k));
    fields += "<p><b>" + html(queryValue(req, "name")) + "</b><br>" + html(queryValue(req, "caption")) +
              "<br><a href=\"#\">" + html(queryValue(req, "link")) + "</a></p><pre>" +
              html(queryValue(req, "message")) + "</pre>";
    setContent(res, page("Post to Facebook", p + "feed", fields, "Share", "Cancel"), "text/html; charset=utf-8");
  });
  route("POST", p + "feed", [this](const Request& req, Response& res) {
    std::lock_guard<std::mutex> l(m_);
    const std::string back = formValue(req, "redirect_uri");
    // Cancelling returns to the address as it is, with neither post_id nor error_code added.
    if (formValue(req, "action") != "allow") return redirect(res, back);
    std::string session;
    const std::string cookie = req.header("Cookie");
    // In "a=1; fbs=fs9; b=2" the name is found at 5 and the ";" at 12, so three characters from 9
    // are taken: "fs9". With no ";" after it the length becomes huge and substr stops at the end.
    if (auto at = cookie.find("fbs="); at != std::string::npos) session = cookie.substr(at + 4, cookie.find(';', at) - at - 4);
    // With no cookie the session is empty and not in the set, so the answer is the same as for an
    // expired one.
    if (!fbSessions_.count(session))
      return redirect(res, withQuery(back, "error_code=190&error_message=Session%20has%20expired"));
    if (throttled_)
      return redirect(res, withQuery(back, "error_code=368&error_message=You%20can%27t%20post%20right%20now"));
    // Facebook sign-in asks for no name, so the session ID takes the place that holds the user in
    // posts to the other services.
    posts_.push_back({"facebook", session, formValue(req, "message"), formValue(req, "link"), formValue(req, "name"),
                      formValue(req, "caption")});
    redirect(res, withQuery(back, "post_id=100_" + std::to_string(posts_.size())));
  });
}

}  // namespace social
