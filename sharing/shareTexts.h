#pragma once
// The ready-made share texts for a story or for the app, and the byte limits of the channels.
#include <string>

namespace shareTexts {

// The title that marks a share of the app itself rather than of a story.
inline constexpr const char* kAppMarker = "Orvena Knowledge";
inline constexpr std::size_t kTwitterLimit = 140, kLinkedInLimit = 600;

struct Edition {
  std::string fullTitle, clients, downloadLink;
};
struct Share {
  std::string title, link, shortLink;
};

bool isAppShare(const Share& s);
std::size_t limitFor(const std::string& channel);  // "twitter" 140, "linkedin" 600

std::string twitterText(const Share& s, const Edition& e);       // the compose screen's
std::string nativeTweetText(const Share& s, const Edition& e);   // the device composer's
std::string linkedInText(const Share& s, const Edition& e);      // also Facebook's and a story mail's body
std::string storyMailSubject(const Share& s);

// "Twitter (n/140 characters)", n counted in bytes.
std::string counterTitle(const std::string& channel, const std::string& text);

}  // namespace shareTexts
