#include "sharing/shareActions.h"

#include "controls/retryBox.h"
#include "platform/input.h"
#include "platform/native.h"
#include "platform/tweetComposer.h"
#include "platform/webView.h"
#include "sharing/facebookConnect.h"
#include "sharing/facebookManager.h"
#include "sharing/sharePopup.h"
#include "sharing/signedOAuthClient.h"
#include "shell/run.h"
#include "shell/perRun.h"

namespace shareActions {

namespace {
struct Clients {
  std::shared_ptr<twitterLogin::TwitterLogin> twitter;
  std::shared_ptr<linkedIn::LinkedIn> linkedIn;
  int resizeListener = 0;
  int hideTimer = 0;
  ~Clients() {
    platform::input::removeResizeListener(resizeListener);
    if (hideTimer) platform::timer::cancel(hideTimer);
    // Nothing of a sign-in outlives the run.
    platform::webView::close();
    facebookConnect::reset();
  }
};
shell::PerRun<Clients> clients;

// A client's result: over everything (not in the status layer), hidden after ms.
void report(retryBox::Type type, const std::optional<std::string>& text, double ms) {
  sharePopup::clearWaiting();
  retryBox::setType(type, text);
  retryBox::show(false, false);
  auto& c = *clients;
  if (c.hideTimer) platform::timer::cancel(c.hideTimer);
  c.hideTimer = platform::timer::performWithDelay(ms, []() {
    clients->hideTimer = 0;
    retryBox::hide();
  });
}

void missingKeysAlert(const std::string& service, const std::string& site, std::function<void()> then) {
  platform::native::showAlert("Error",
                              "To develop for " + service +
                                  ", you need to get an API key and application secret. This is available from " +
                                  service + "'s website.",
                              {"Learn More", "Cancel"}, [site, then](int button) {
                                if (button == 1 && !site.empty()) platform::native::openURL(site);
                                if (then) then();
                              });
}
}  // namespace

twitterLogin::TwitterLogin& TwitterManager() { return *clients->twitter; }
linkedIn::LinkedIn& LinkedInManager() { return *clients->linkedIn; }

void ready() {
  const auto& u = shell::edition();
  auto& c = *clients;
  c.twitter = std::make_shared<twitterLogin::TwitterLogin>(
      twitterLogin::Config{u.twitterKey, u.twitterSecret, u.twitterCallbackURL, u.twitterHost},
      std::make_shared<sharing::SignedOAuthClient>());
  c.linkedIn = std::make_shared<linkedIn::LinkedIn>(
      linkedIn::Config{u.linkedInKey, u.linkedInSecret, u.linkedInCallbackURL, u.linkedInHost, u.linkedInWebHost});
  facebookConnect::reset();
  facebookConnect::configure({u.facebookHost, u.facebookCallbackURL});
  facebookManager::init(u.facebookappID, u.fullTitle, u.autofwd, u.clients);
  sharePopup::setOutlets({nativeTweet, sendTweet, sendLIUpdate, facebookManager::sendPost, twitterSwitch});
  // One alert at a time: LinkedIn's follows Twitter's.
  const bool twitterMissing = !c.twitter->haveKeys(), linkedInMissing = !c.linkedIn->haveKeys();
  auto linkedInAlert = [site = u.linkedInDeveloperURL]() { missingKeysAlert("LinkedIn", site, nullptr); };
  if (twitterMissing)
    missingKeysAlert("Twitter", u.twitterDeveloperURL, linkedInMissing ? std::function<void()>(linkedInAlert) : nullptr);
  else if (linkedInMissing)
    linkedInAlert();
}

twitterLogin::Callbacks twitterCallbacks() {
  using enum retryBox::Type;
  return {[]() { sharePopup::clearWaiting(); },
          []() { report(TwitterSuccess, std::nullopt, 2000); },
          []() { report(TwitterFailure, std::nullopt, 2000); },
          [](const std::string& m) { report(TwitterFailure, m, 2000); }};
}

linkedIn::Callbacks linkedInCallbacks() {
  using enum retryBox::Type;
  return {[]() { sharePopup::clearWaiting(); },
          []() { report(LinkedInSuccess, std::nullopt, 2000); },
          []() { report(LinkedInFailure, std::nullopt, 2000); },
          [](const std::string& m) { report(LinkedInPostFailure, m, 3000); }};
}

void sendTweet(const std::string& text) {
  TwitterManager().tweet(twitterCallbacks(), {"tweet", "statuses/update.json", "POST", {{"status", text}}});
}

void twitterSwitch() { TwitterManager().switchUser(twitterCallbacks(), sharePopup::pressTwitter); }

void nativeTweet(const std::string& message) {
  platform::tweetComposer::open(message, [](const std::string& result) {
    if (!shell::running() || result == "cancelled") return;
    report(retryBox::Type::TwitterSuccess, std::nullopt, 2000);
  });
}

void sendLIUpdate(const std::string& text, const std::string& link, const std::string& title) {
  LinkedInManager().PostUpdate(linkedInCallbacks(), text, link, title);
}

platform::GroupPtr makeSharePopup(const platform::Json& request) {
  auto& c = *clients;
  // Registered after start-up, so it runs after the shell has rebuilt the screen for a new
  // orientation: the popup then follows it.
  if (!c.resizeListener)
    c.resizeListener = platform::input::addResizeListener([](const platform::input::ResizeEvent&) {
      if (shell::running() && sharePopup::shown()) sharePopup::reorient();
    });
  return sharePopup::create(sharePopup::argsFrom(request));
}

bool closeSharePopup() {
  if (!sharePopup::shown()) return false;
  sharePopup::close();
  return true;
}

void reopenSignInPages() {
  if (const auto page = TwitterManager().shownSignInPage()) {
    platform::webView::close();
    platform::webView::show(shell::screen().minVisX, shell::screen().minVisY, shell::screen().screenWidth, shell::screen().screenHeight,
                            TwitterManager().authorizeURL(page->token), page->listener, []() {
                              TwitterManager().signInPageClosed();
                              sharePopup::clearWaiting();
                            });
  }
  if (const auto page = LinkedInManager().shownSignInPage()) {
    platform::webView::close();
    platform::webView::show(shell::screen().minVisX, shell::screen().minVisY, shell::screen().screenWidth, shell::screen().screenHeight,
                            LinkedInManager().authenticateURL(page->token), page->listener, []() {
                              LinkedInManager().signInPageClosed();
                              sharePopup::clearWaiting();
                            });
  }
}

}  // namespace shareActions
