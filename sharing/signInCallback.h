#pragma once
// What a URL that a sign-in page is about to load says, for the Twitter and LinkedIn clients.
#include <functional>
#include <string>

namespace sharing {

struct SignInCallback {
  enum class Kind {
    Elsewhere,  // not the callback page: the page loads
    Declined,   // the callback page without this sign-in's request token: declined, stale or forged
    Approved,   // the callback page with the request token and the verifier
  } kind = Kind::Elsewhere;
  std::string token, verifier;
};

// A sign-in page while it shows: its request token and what hears the URLs it loads, to show it
// again over the new visible area after a turn.
struct SignInPage {
  std::string token;
  std::function<bool(const std::string&)> listener;
};

// Only a URL that starts with callbackURL is the callback page, not one that merely mentions it.
SignInCallback readSignInCallback(const std::string& url, const std::string& callbackURL,
                                  const std::string& requestToken);

}  // namespace sharing
