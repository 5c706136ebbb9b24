#pragma once
// The app's side of sharing: the clients made from the edition, the callback records that turn
// their results into status boxes, the entry points the share popup calls, and the
// sign-in pages reopened after a rotation.
#include <string>

#include "platform/display.h"
#include "platform/json.h"
#include "sharing/linkedIn.h"
#include "sharing/twitterLogin.h"

namespace shareActions {

// At start-up: makes TwitterManager and LinkedInManager, shows the missing-keys alerts once.
void ready();

void sendTweet(const std::string& text);
void twitterSwitch();
void nativeTweet(const std::string& message);
void sendLIUpdate(const std::string& text, const std::string& link, const std::string& title);
twitterLogin::Callbacks twitterCallbacks();
linkedIn::Callbacks linkedInCallbacks();

// The share popup for a request of the main menu or the story popup (link, shortLink, text, title, mail).
platform::GroupPtr makeSharePopup(const platform::Json& request);
// As the popup's close button does; false when none is open.
bool closeSharePopup();
// Orientation: the open sign-in page again over the new visible area, with the same token.
void reopenSignInPages();

twitterLogin::TwitterLogin& TwitterManager();
linkedIn::LinkedIn& LinkedInManager();

}  // namespace shareActions
