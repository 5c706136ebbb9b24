// The edition profile: the built-in values and the overlay of an edition file.
#include <gtest/gtest.h>

#include "app/boot.h"
#include "shell/edition.h"

namespace {

using platform::Json;

// Checks how the built-in profile and an optional overlay combine into one Edition. The tests go
// through this helper, which hands boot::edition(), the overlay pointer and a platform name to
// edition::fromJson. A null overlay gives the bare built-in profile, which several tests use as
// the baseline that a rejected or absent field must match. The tests share no state, so their
// order does not matter.
edition::Edition builtIn(const std::string& platform = "desktop", const Json* overlay = nullptr) {
  return edition::fromJson(boot::edition(), overlay, platform);
}

TEST(Edition, TheBuiltInProfileHoldsThisEditionsValues) {
  const auto e = builtIn();
  EXPECT_EQ(e.fullTitle, "Orvena Dudaru & Rodezoz");
  EXPECT_EQ(e.clients, "pharma and biotech professionals");
  // rfind with a start position of 0 can match only at index 0, so this is a prefix test that
  // leaves the port open.
  EXPECT_EQ(e.serverName.rfind("127.0.0.1:", 0), 0u) << e.serverName;  // the local search service
  EXPECT_EQ((std::vector<int>{e.popupColour.r, e.popupColour.g, e.popupColour.b, e.popupColour.a}),
            (std::vector<int>{154, 204, 212, 230}));
  EXPECT_EQ((std::vector<int>{e.titleColor.r, e.titleColor.g, e.titleColor.b}), (std::vector<int>{54, 96, 121}));
  EXPECT_FALSE(e.probeURL.empty());
  EXPECT_FALSE(e.websiteURL.empty());
  EXPECT_NE(e.contactEmail.find('@'), std::string::npos);
  EXPECT_LE(e.probeTimeoutMs, 3000);
  EXPECT_GT(e.probeTimeoutMs, 0);
  EXPECT_EQ(e.flurryKey, "");  // no analytics key on the desktop
  EXPECT_FALSE(e.ringsKeepPlaces);  // the rings are laid out afresh on every drawing

  // The loop below indexes entries 0 and 1, so a wrong size has to end the test here.
  ASSERT_EQ(e.defaultInsights.size(), 2u);
  const char* names[] = {"Monoclonal Antibodies", "Biosimilars"};
  const insight::Color colours[] = {insight::Color::Blue, insight::Color::Red};
  for (int i = 0; i < 2; ++i) {
    const auto& d = e.defaultInsights[std::size_t(i)];
    EXPECT_EQ(d.name, names[i]);
    EXPECT_EQ(d.color, colours[i]);
    EXPECT_EQ(d.timeWindow, insight::TimeWindow::LastSixMonths);
    EXPECT_EQ(d.numItems, insight::NumItems::Twenty);
    // The single keyword of each default is its own name.
    EXPECT_EQ(d.keywords, std::vector<std::string>{names[i]});
    EXPECT_EQ(d.categoriesFilters, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(d.mediaFilters, (std::vector<int>{1, 2, 3, 4, 5}));
  }
}

TEST(Edition, AnOverlayReplacesOnlyTheFieldsItGives) {
  const Json overlay = {{"serverName", "search.example:80"},
                        {"popupColour", {1, 2, 3, 4}},
                        {"probeURL", "http://127.0.0.1:9/"},
                        {"ringsKeepPlaces", true},
                        {"noSuchField", 1}};
  const auto base = builtIn();
  const auto e = builtIn("desktop", &overlay);
  EXPECT_EQ(e.serverName, "search.example:80");
  // 1 + 2 + 3 + 4 = 10, against 154 + 204 + 212 + 230 = 800 for the built-in colour, so the sum
  // tells the two apart.
  EXPECT_EQ(e.popupColour.r + e.popupColour.g + e.popupColour.b + e.popupColour.a, 10);
  EXPECT_EQ(e.probeURL, "http://127.0.0.1:9/");
  EXPECT_TRUE(e.ringsKeepPlaces);
  // Fields missing from the overlay are compared with the baseline, not with literals, so these
  // checks hold when the built-in values change.
  EXPECT_EQ(e.fullTitle, base.fullTitle);
  EXPECT_EQ(e.websiteURL, base.websiteURL);
  EXPECT_EQ(e.contactEmail, base.contactEmail);
  EXPECT_EQ(e.titleColor.b, base.titleColor.b);
  EXPECT_EQ(e.defaultInsights.size(), 2u);
}

TEST(Edition, AFieldOfTheWrongTypeKeepsTheBuiltInValue) {
  // Five fields have a wrong type, among them null for a text and the number 1 for a flag. The one
  // good field, clients, shows that a bad neighbour does not discard the whole overlay.
  const Json overlay = {{"fullTitle", 5}, {"serverName", {"a", "b"}}, {"popupColour", "blue"},
                        {"contactEmail", nullptr}, {"clients", "new audience"}, {"ringsKeepPlaces", 1}};
  const auto base = builtIn();
  const auto e = builtIn("desktop", &overlay);
  EXPECT_EQ(e.fullTitle, base.fullTitle);
  EXPECT_EQ(e.serverName, base.serverName);
  EXPECT_EQ(e.popupColour.r, base.popupColour.r);
  EXPECT_EQ(e.contactEmail, base.contactEmail);
  // The number 1 is not taken as true.
  EXPECT_FALSE(e.ringsKeepPlaces);
  EXPECT_EQ(e.clients, "new audience");
}

TEST(Edition, DefaultInsightsMayBeGivenByNameOrNumber) {
  const Json overlay = {{"defaultInsights",
                         {{{"name", "One"}, {"color", "PURPLE"}, {"timeWindow", 0}, {"numItems", "TEN"},
                           {"keywords", {"a", "b"}}, {"categoriesFilters", {"JOBS", 2, "NOPE"}},
                           {"mediaFilters", {"WEB"}}},
                          {{"name", "Two"}, {"color", 5}}}}};
  const auto e = builtIn("desktop", &overlay);
  ASSERT_EQ(e.defaultInsights.size(), 2u);
  const auto& d = e.defaultInsights[0];
  EXPECT_EQ(d.color, insight::Color::Purple);
  EXPECT_EQ(d.timeWindow, insight::TimeWindow::LastWeek);
  EXPECT_EQ(d.numItems, insight::NumItems::Ten);
  EXPECT_EQ(d.keywords, (std::vector<std::string>{"a", "b"}));
  // "JOBS" becomes 5, the number 2 stays and the unknown "NOPE" is dropped. The result keeps the
  // order given and is not sorted.
  EXPECT_EQ(d.categoriesFilters, (std::vector<int>{5, 2}));
  // Media names have codes of their own: "WEB" is 5 here, as "JOBS" is 5 among the categories.
  EXPECT_EQ(d.mediaFilters, std::vector<int>{5});
  EXPECT_EQ(e.defaultInsights[1].color, insight::Color::Yellow);
}

TEST(Edition, TheProbeTimeOutIsAtMostThreeSeconds) {
  // Values no int can hold fall back too, never through an overflowing conversion.
  const std::pair<Json, int> cases[] = {{1500, 1500},   {3000, 3000},        {10000, 3000},
                                        {0, 3000},      {-5, 3000},          {1e300, 3000},
                                        {-1e300, 3000}, {4294968796LL, 3000}, {1500.5, 1500}};
  // A whole value from 1 to 3000 is used as given, 1500.5 loses its fraction, and the rest give
  // 3000. 4294968796 is 2^32 + 1500, so cutting it to 32 bits would yield a plausible 1500 instead
  // of 3000.
  for (const auto& [given, want] : cases) {
    const Json overlay = {{"probeTimeoutMs", given}};
    EXPECT_EQ(builtIn("desktop", &overlay).probeTimeoutMs, want) << given;
  }
}

TEST(Edition, TheAnalyticsKeyFollowsThePlatform) {
  const Json overlay = {{"flurryKeyIOS", "IOSKEY"}, {"flurryKeyAndroid", "ANDROIDKEY"}};
  EXPECT_EQ(builtIn("ios", &overlay).flurryKey, "IOSKEY");
  EXPECT_EQ(builtIn("android", &overlay).flurryKey, "ANDROIDKEY");
  // The overlay sets both mobile keys, yet neither reaches the desktop.
  EXPECT_EQ(builtIn("desktop", &overlay).flurryKey, "");
}

TEST(Edition, ColourComponentsOutOfRangeKeepTheBuiltInColour) {
  const auto base = builtIn();
  // One component outside 0 to 255 rejects the whole colour; the good ones beside it are not mixed
  // in. 4294967297 is 2^32 + 1 and would pass as 1 if cut to 32 bits. The third list goes wrong
  // only in its fourth component, and titleColor refuses that list too.
  for (const Json& given : {Json{300, 2, 3}, Json{-1, 2, 3}, Json{1, 2, 3, 1e300}, Json{1, 2, 4294967297LL}}) {
    const Json overlay = {{"popupColour", given}, {"titleColor", given}};
    const auto e = builtIn("desktop", &overlay);
    EXPECT_EQ((std::vector<int>{e.popupColour.r, e.popupColour.g, e.popupColour.b, e.popupColour.a}),
              (std::vector<int>{base.popupColour.r, base.popupColour.g, base.popupColour.b, base.popupColour.a}))
        << given;
    EXPECT_EQ(e.titleColor.r, base.titleColor.r) << given;
  }
}

}  // namespace
