#pragma once
// Stand-ins for the Twitter, LinkedIn and Facebook services on loopback: OAuth 1.0a sign-in
// (request token, sign-in page that redirects to the callback, access token, signed calls)
// and the Facebook login and feed dialog. Every signature received is checked.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/httpServer.h"

namespace social {

struct Keys {
  std::string twitterKey, twitterSecret, linkedInKey, linkedInSecret, facebookAppID;
};

struct Post {
  std::string service;  // "twitter", "linkedin", "facebook"
  std::string user;     // screen name, or first and last name
  std::string text, link, title, caption;
};

class SocialStandIn {
 public:
  explicit SocialStandIn(Keys keys);
  ~SocialStandIn();
  SocialStandIn(const SocialStandIn&) = delete;
  SocialStandIn& operator=(const SocialStandIn&) = delete;

  // Answers one request as the server hands it over (the fuzz target calls it with no socket).
  void answer(const orvena::server::HttpRequest& req, orvena::server::HttpResponse& res) const;

  // Listens on 127.0.0.1 (port 0: any free one) on its own thread; the port, or -1.
  int start(int port = 0);
  void stop();
  int port() const { return port_; }
  // Base URLs, each with a trailing slash.
  std::string twitterHost() const;
  std::string linkedInHost() const;
  std::string linkedInWebHost() const;
  std::string facebookHost() const;

  std::vector<Post> posts() const;
  int refusedSignatures() const { return refused_; }
  int signedRequests() const { return signed_; }
  std::vector<std::string> paths() const;  // every request's method and path, in order
  // Every access token and token secret handed out, and the consumer secrets.
  std::vector<std::string> credentials() const;

  // Every access token issued so far stops working.
  void expireTokens();
  // Posts are refused with the service's limit message while set.
  void setThrottled(bool on);
  // The account that signs in on the next sign-in pages.
  void setTwitterUser(const std::string& screenName);
  void setLinkedInUser(const std::string& firstName, const std::string& lastName);
  // Approves a pending request token as the sign-in page would; the verifier, or "".
  std::string approve(const std::string& service, const std::string& requestToken);

 private:
  struct Token {
    std::string secret, callback, verifier, user;
    bool approved = false;
  };
  struct Service {
    std::string key, secret;
    std::map<std::string, Token> requestTokens, accessTokens;
  };
  using Handler = std::function<void(const orvena::server::HttpRequest&, orvena::server::HttpResponse&)>;
  struct Route {
    std::string method, path;
    Handler handler;
  };
  void routes();
  void route(const char* method, const std::string& path, Handler handler);
  bool checkSigned(const orvena::server::HttpRequest& req, Service& svc, const std::string& tokenSecret, std::string* why);
  std::string fresh(const char* prefix);
  void signIn(const std::string& name, Service& svc, const std::string& authPath, const std::string& webPrefix);
  void twitter();
  void linkedIn();
  void facebook();

  Keys keys_;
  std::vector<Route> routes_;  // exact paths, as the services have them
  std::unique_ptr<orvena::server::HttpServer> server_;
  std::thread thread_;
  int port_ = -1;
  mutable std::mutex m_;
  Service tw_, li_;
  std::set<std::string> nonces_;
  std::set<std::string> fbSessions_;
  std::vector<Post> posts_;
  std::vector<std::string> paths_;
  std::vector<std::string> issued_;
  std::string twitterUser_ = "orvena_demo", liFirst_ = "Ada", liLast_ = "Rodezoz";
  bool throttled_ = false;
  unsigned long counter_ = 0;
  std::atomic<int> refused_{0}, signed_{0};
};

}  // namespace social
