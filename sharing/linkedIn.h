#pragma once
// The LinkedIn client: OAuth 1.0a sign-in in a full-screen web view through the app's signer,
// the account's name, and JSON shares. Credentials live in this object only, for the run.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sharing/signInCallback.h"
#include "platform/json.h"

namespace linkedIn {

struct Callbacks {
  std::function<void()> LinkedInCancel, LinkedInSuccess, LinkedInFailed;
  std::function<void(const std::string&)> LinkedInPostFailed;
};

struct Config {
  std::string key, secret;
  std::string callbackURL;
  std::string apiHost;  // API base URL with a trailing slash; also the signer's realm
  std::string webHost;  // the sign-in page's base URL
};

inline constexpr const char* kScope = "rw_nus r_basicprofile";
inline constexpr const char* kThrottleMessage = "Throttle limit for calls to this resource is reached.";
inline constexpr const char* kMaxSharesText =
    "You have sent the maximum number\n of shares allowed by LinkedIn.\nThis count will be reset at midnight.";

// The share document: visibility, comment and, with a link or a title, the content.
platform::Json shareBody(const std::string& text, const std::string& link, const std::string& title);

// The account's name from the profile answer: first and last name, the first alone, or none.
std::optional<std::string> profileName(const std::string& response);
// What the answer to a share says.
struct ShareAnswer {
  enum class Kind { Posted, SignedOut, Failed, Refused } kind;
  std::string message;  // Refused: the service's text, the share-limit text for its throttle message
};
ShareAnswer readShareAnswer(bool isError, const std::string& response);

class LinkedIn : public std::enable_shared_from_this<LinkedIn> {
 public:
  explicit LinkedIn(Config c);
  bool haveKeys() const;
  void PostUpdate(Callbacks cb, const std::string& text, const std::string& link, const std::string& title);
  bool signedIn() const { return accessToken_.has_value(); }
  std::string authenticateURL(const std::string& token) const;
  // The sign-in page while it shows; none once it is answered or closed.
  const std::optional<sharing::SignInPage>& shownSignInPage() const { return shownPage_; }
  void signInPageClosed() { shownPage_.reset(); }
  // The name on the profile last read, for the status box's "Update Posted".
  const std::optional<std::string>& userName() const { return userName_; }

 private:
  bool onURL(const std::string& url);
  void declined();
  void readProfile();
  void postShare();

  Config c_;
  std::optional<std::string> accessToken_, accessTokenSecret_;
  std::string requestToken_, requestTokenSecret_;
  std::string text_, link_, title_;
  Callbacks callbacks_;
  std::optional<sharing::SignInPage> shownPage_;
  std::optional<std::string> userName_;
};

}  // namespace linkedIn
