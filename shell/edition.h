#pragma once
// The edition profile: what differs from one edition of the app to the next.
#include <optional>
#include <string>
#include <vector>

#include "insights/insight.h"
#include "platform/json.h"

namespace edition {

struct Rgba {
  int r = 0, g = 0, b = 0, a = 255;
};

struct DefaultInsight {
  std::string name;
  insight::Color color = insight::Color::Blue;
  insight::TimeWindow timeWindow = insight::TimeWindow::LastWeek;
  insight::NumItems numItems = insight::NumItems::Three;
  std::vector<std::string> keywords;
  std::vector<int> categoriesFilters, mediaFilters;
};

struct Partner {
  std::string name, logo, url;
};

struct Edition {
  std::string fullTitle;
  std::string clients;
  std::string serverName;
  std::vector<DefaultInsight> defaultInsights;
  Rgba popupColour{154, 204, 212, 230};
  Rgba titleColor{54, 96, 121, 255};
  std::string autofwd;
  std::string facebookappID, twitterKey, twitterSecret, linkedInKey, linkedInSecret;
  std::string flurryKey;  // chosen for the platform; "" on the desktop
  // Settings of this implementation.
  std::string probeURL, websiteURL, contactEmail;
  int probeTimeoutMs = 3000;
  // Each story keeps its place on the rings from one drawing of the same results to the next
  // (placed by its guid); off, every drawing lays the rings out afresh at random.
  bool ringsKeepPlaces = false;
  std::string twitterCallbackURL, linkedInCallbackURL, facebookCallbackURL;
  std::string twitterHost, linkedInHost, linkedInWebHost, facebookHost;
  std::string twitterDeveloperURL, linkedInDeveloperURL;  // "Learn More" of the missing-keys alerts
  std::vector<Partner> partners;
  std::string copyright;
};

// Builds the edition from the built-in profile, overlaid by the fields an override gives.
// Unknown keys are ignored; a field of the wrong type keeps the earlier value.
Edition fromJson(const platform::Json& base, const platform::Json* overlay, const std::string& platformName);
void merge(platform::Json& base, const platform::Json& overlay);

}  // namespace edition
