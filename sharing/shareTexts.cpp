#include "sharing/shareTexts.h"
#include <algorithm>

#include "text/utf8.h"

namespace shareTexts {

bool isAppShare(const Share& s) { return s.title == kAppMarker; }

std::size_t limitFor(const std::string& channel) { return channel == "linkedin" ? kLinkedInLimit : kTwitterLimit; }

namespace {
std::string appLine(const Edition& e) {
  return "The " + e.fullTitle + " App helps you stay on top of what is relevant to you";
}
// A story without a short link is shared with its full link.
const std::string& shortOrLink(const Share& s) { return s.shortLink.empty() ? s.link : s.shortLink; }
}  // namespace

std::string twitterText(const Share& s, const Edition& e) {
  if (isAppShare(s)) return appLine(e) + " \n" + e.downloadLink;
  const std::string tail = shortOrLink(s) + "\nCurated by " + e.downloadLink;
  if (s.title.empty()) return tail;
  const long room = 140 - long(tail.size()) - 5;
  std::string head = s.title + "\n";
  if (room - long(head.size()) < 0) head = text::utf8::clip(s.title, std::size_t(std::max(0L, room - 10))) + "...\n";
  return head + tail;
}

std::string nativeTweetText(const Share& s, const Edition& e) {
  return isAppShare(s) ? appLine(e) : twitterText(s, e);
}

std::string linkedInText(const Share& s, const Edition& e) {
  if (isAppShare(s))
    return "I am using the " + e.fullTitle +
           " App.\nThe Orvena App is a powerful yet simple to use tool to help " + e.clients +
           " stay on top of what is relevant and nothing else.\nThe Orvena app for iOS and Android is free to "
           "download at: " +
           e.downloadLink;
  const std::string head = s.title.empty() ? "" : s.title + "\n\n";
  return head + s.link + "\n\nCurated by the Orvena app for " + e.clients +
         ".\nTry it free on iOS and Android: " + e.downloadLink;
}

std::string storyMailSubject(const Share& s) { return "Orvena Insight: " + s.title; }

std::string counterTitle(const std::string& channel, const std::string& text) {
  const bool li = channel == "linkedin";
  return std::string(li ? "LinkedIn (" : "Twitter (") + std::to_string(text.size()) + "/" +
         std::to_string(limitFor(channel)) + " characters)";
}

}  // namespace shareTexts
