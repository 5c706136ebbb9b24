#pragma once
// The share popup: Twitter, Facebook, LinkedIn and Mail for one story or for the app,
// with the compose screen and its byte counter for Twitter and LinkedIn.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/json.h"
#include "platform/native.h"

namespace sharePopup {

struct Args {
  std::string link, shortLink, message, title;
  std::optional<platform::native::Mail> mail;  // the app share's subject, body and attachment
};

// Where the popup's channels hand their texts.
struct Outlets {
  std::function<void(const std::string&)> nativeTweet, sendTweet;
  std::function<void(const std::string&, const std::string&, const std::string&)> sendLIUpdate;  // text, link, title
  std::function<void(const std::string&, const std::string&, const std::string&)> sendPost;      // text, title, link
  std::function<void()> twitterSwitch;
};
void setOutlets(Outlets o);

// The popup's group, for the caller's top layer; null without a link.
platform::GroupPtr create(const Args& args);
// The open popup's group, or null.
platform::GroupPtr shown();
// Link, short link, text, title and mail as the main menu and the story popup give them.
Args argsFrom(const platform::Json& request);

void showInputField();
void pressTwitter();
void pressLinkedIn();
void pressFacebook();
void pressMail();
void pressShare();
void pressCancel();
// The close button: also what the back key does.
void close();
// A client's result arrived: the rows work again.
void clearWaiting();
// After a rotation: turn the backdrop, re-centre, bring to the front, rebuild the compose screen.
void reorient();

bool isShowingInput();
const std::string& txt();
// The compose screen's text box, when it is up (for typing in tests and the simulator).
void typeText(const std::string& utf8);
platform::Json debugState();  // null when no popup is open

}  // namespace sharePopup
