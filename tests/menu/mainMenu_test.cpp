/*
 * Runs the main menu inside a simulated app and checks its layout, its timed help hints and what
 * its buttons do. A test sets window size, documents or options on an App where it needs them,
 * starts it, then moves simulated time on and sends touches. Results come mostly from the JSON
 * dump, which is a snapshot and has to be taken again after each step. The hint tests also lean on
 * the record of opened hints in the documents folder, which outlives a restart.
 */
#include <gtest/gtest.h>

#include "menu/mainMenu.h"
#include "platform/json.h"
#include "controls/backdrop.h"
#include "tests/support/appFixture.h"
#include "tests/support/lightText.h"
#include "shell/run.h"

using platform::Json;
using testing_support::App;

namespace {

// Writes n Insights (ids 1..n) with the given names into the documents folder.
void writeInsights(const testing_support::Docs& docs, const std::vector<std::string>& names) {
  // The index file is the count followed by one id a line: two names give 2, 1, 2. Each id then
  // names its own .eye file.
  std::string dat = std::to_string(names.size()) + "\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int id = int(i) + 1;
    dat += std::to_string(id) + "\n";
    docs.write(std::to_string(id) + ".eye", names[i] + "\n1\nhost\n1\n2\n1\nkw\n0\n0\n");
  }
  docs.write("insights.dat", dat);
}

Json menu(App& a) { return a.dump()["mainMenu"]; }

struct LayoutCase {
  const char* name;
  int insights;
  bool favourites;
  int w, h;
  // One y for each slot expected on the menu, so the length is the expected slot count too. It can
  // be smaller than insights: the case of four Insights lists three.
  std::vector<double> slotYs;
  // Checked for a hidden button as well: with three slots filled it still has to stand at 560,
  // unseen.
  double createY;
  bool createVisible;
  double favY;  // 0: no Favourites button
};

class MenuLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MenuLayout, SlotsCreateAndFavouritesFollowTheRunningY) {
  const auto& c = GetParam();
  App a;
  a.w = c.w;
  a.h = c.h;
  std::vector<std::string> names;
  for (int i = 0; i < c.insights; ++i) names.push_back("Insight " + std::to_string(i + 1));
  writeInsights(a.docs, names);
  if (c.favourites) a.docs.write("favourites.json", R"([{"guid":"g1","title":"t"}])");
  a.start();
  a.sim->frames(1);
  const Json m = menu(a);
  ASSERT_EQ(m["slots"].size(), c.slotYs.size());
  for (std::size_t i = 0; i < c.slotYs.size(); ++i) {
    EXPECT_DOUBLE_EQ(m["slots"][i]["y"].get<double>(), c.slotYs[i]);
    EXPECT_EQ(m["slots"][i]["insightId"], int(i) + 1);
  }
  EXPECT_DOUBLE_EQ(m["createNewInsight"]["y"].get<double>(), c.createY);
  EXPECT_EQ(m["createNewInsight"]["visible"].get<bool>(), c.createVisible);
  EXPECT_EQ(m["favourites"]["visible"].get<bool>(), c.favY > 0);
  if (c.favY > 0) {
    EXPECT_DOUBLE_EQ(m["favourites"]["y"].get<double>(), c.favY);
  }
}

// In landscape the ys start at 170 and step by 130, in portrait at 190 by 180. Each button takes
// the next y: after two slots Create is at 430 and Favourites at 560. Three slots hide Create, and
// Favourites takes its 560 instead of going on to 690. The case names become part of the test
// names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuLayout,
    ::testing::Values(LayoutCase{"twoNoFaves", 2, false, 1024, 768, {170, 300}, 430, true, 0},
                      LayoutCase{"twoWithFaves", 2, true, 1024, 768, {170, 300}, 430, true, 560},
                      LayoutCase{"threeFavesTakeCreatePlace", 3, true, 1024, 768, {170, 300, 430}, 560, false, 560},
                      LayoutCase{"fourShowsThree", 4, false, 1024, 768, {170, 300, 430}, 560, false, 0},
                      LayoutCase{"portraitSteps", 2, true, 768, 1024, {190, 370}, 550, true, 730}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainMenu, LongNameShowsOneLineEndingInEllipsis) {
  App a;
  writeInsights(a.docs, {"Oncology biomarkers and companion diagnostics", "Short"});
  a.start();
  const Json m = menu(a);
  EXPECT_EQ(m["slots"][0]["text"], "Oncology biomarkers and ...");
  EXPECT_EQ(m["slots"][1]["text"], "Short");
}

TEST(MainMenu, InsightNamesReadOnTheDarkestPartOfTheBackdrop) {
  for (const int w : {1024, 768}) {
    App a;
    a.w = w;
    a.h = w == 1024 ? 768 : 1024;
    // Nothing is written to the documents here, so the menu shows the two Insights a fresh app
    // starts with, whose names are matched below.
    a.start();
    int names = 0;
    for (const auto& o : shell::screen().mainLayer->children()) {
      if (o->kind() != platform::ObjectKind::Group) continue;
      for (const auto& line : std::static_pointer_cast<platform::Group>(o)->children()) {
        if (line->kind() != platform::ObjectKind::Text) continue;
        const auto& t = static_cast<const platform::Text&>(*line);
        if (t.text() != "Monoclonal Antibodies" && t.text() != "Biosimilars") continue;
        ++names;
        // 4.5 to 1 is the WCAG AA minimum contrast for text of normal size.
        EXPECT_GE(contrast::ratio(testing_support::rgbOf(t.fillColor()), backdrop::kDarkTone), 4.5) << t.text();
      }
    }
    // Without this count the contrast check would pass when no name was found at all.
    EXPECT_EQ(names, 2) << w;
  }
}

std::vector<int> hintIndexes(App& a) {
  std::vector<int> out;
  // The named copy keeps the document alive through the loop; looping over menu(a)["hints"]
  // directly could leave a reference into a temporary already destroyed.
  const Json m = menu(a);
  for (const auto& h : m["hints"]) out.push_back(h["index"].get<int>());
  return out;
}

TEST(MainMenuHints, FreshUserGetsThreeHintsOnTheirTimers) {
  App a;
  auto& s = a.start();
  // 60 frames a second: 5000 ms is frame 300, 13000 ms frame 780, 21000 ms frame 1260.
  s.frames(299);
  // 299 frames come to about 4983 ms, one frame short of the first timer.
  EXPECT_TRUE(hintIndexes(a).empty());
  s.frames(1);
  EXPECT_EQ(hintIndexes(a), std::vector<int>{1});
  s.frames(479);
  EXPECT_EQ(hintIndexes(a).size(), 1u);
  s.frames(1);
  EXPECT_EQ(hintIndexes(a), (std::vector<int>{1, 2}));
  s.frames(480);
  EXPECT_EQ(hintIndexes(a), (std::vector<int>{1, 2, 3}));
  s.wait(30000);
  EXPECT_EQ(hintIndexes(a).size(), 3u);
}

TEST(MainMenuHints, NewHintFadesInThenPulsesBetweenHalfAndFull) {
  App a;
  auto& s = a.start();
  s.wait(5000);
  EXPECT_LT(menu(a)["hints"][0]["alpha"].get<double>(), 0.1);
  double lo = 1, hi = 0, minX = 1e9, maxX = -1e9;
  s.frames(100);  // past the fade-in
  // 400 frames are about 6.7 seconds. Every frame is sampled because the extremes of the pulse and
  // the sway last only a moment, and the span has to hold both ends of each.
  for (int i = 0; i < 400; ++i) {
    s.frames(1);
    const Json h = menu(a)["hints"][0];
    lo = std::min(lo, h["alpha"].get<double>());
    hi = std::max(hi, h["alpha"].get<double>());
    minX = std::min(minX, h["x"].get<double>());
    maxX = std::max(maxX, h["x"].get<double>());
  }
  EXPECT_NEAR(lo, 0.5, 0.01);
  EXPECT_NEAR(hi, 1.0, 0.01);
  // Resting x is the help button's x less 0.2 of its width; the sway reaches 10 to the left.
  EXPECT_NEAR(maxX, 1024 - 0.2 * 140, 0.5);
  // Rest is 1024 - 28 = 996, so the hint moves between 986 and 996.
  EXPECT_NEAR(maxX - minX, 10, 0.05);
}

TEST(MainMenuHints, TappedHintOpensItsPageIsStoredAndNeverOfferedAgain) {
  App a;
  auto& s = a.start();
  s.wait(13000);
  const Json h1 = menu(a)["hints"][0];
  s.tap(h1["x"].get<double>(), h1["y"].get<double>());
  EXPECT_EQ(a.dump()["helpPopup"]["page"], 1);
  EXPECT_EQ(hintIndexes(a), std::vector<int>{2});
  const auto info = platform::parseJson(a.docs.read("userInfo.json"));
  ASSERT_TRUE(info);
  // The stored list counts from 0 and the hints from 1: hint 1 is pressed[0].
  EXPECT_EQ((*info)["pressed"][0], true);
  EXPECT_EQ((*info)["pressed"][1], false);

  // While the popup is open another hint does nothing.
  const Json h2 = menu(a)["hints"][0];
  s.tap(h2["x"].get<double>(), h2["y"].get<double>());
  EXPECT_EQ(a.dump()["helpPopup"]["page"], 1);
  EXPECT_EQ(hintIndexes(a), std::vector<int>{2});

  // Rotating shows exactly the remaining hints again, pulsing at once.
  s.window(768, 1024);
  EXPECT_EQ(hintIndexes(a), std::vector<int>{2});
  // At least half means the fade-in was skipped, since a fading hint begins near 0.
  EXPECT_GE(menu(a)["hints"][0]["alpha"].get<double>(), 0.5);
  EXPECT_EQ(a.dump()["helpPopup"]["page"], 1);

  // A second start over the same documents reads the stored record. From here on the test goes
  // through a.sim, because s was taken from the first start.
  a.start();
  a.sim->wait(5000);
  // The timers belong to places in the queue, not to particular hints: with hint 1 opened, hint 2
  // comes at 5000 ms, where it first came at 13000, and hint 3 at 13000 instead of 21000.
  EXPECT_EQ(hintIndexes(a), std::vector<int>{2});
  a.sim->wait(8000);
  EXPECT_EQ(hintIndexes(a), (std::vector<int>{2, 3}));
}

TEST(MainMenuHints, LeavingAndReturningOffersTheUnopenedHintsAgain) {
  App a;
  auto& s = a.start();
  s.wait(5000);
  ASSERT_EQ(hintIndexes(a).size(), 1u);
  mainMenu::onPressAbout();
  // Far longer than the first timer, yet it must not count: on return the hints are gone and the
  // full 300 frames run again.
  s.wait(20000);
  s.keyBack();
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  EXPECT_TRUE(hintIndexes(a).empty());
  s.frames(299);
  EXPECT_TRUE(hintIndexes(a).empty());
  s.frames(1);
  EXPECT_EQ(hintIndexes(a), std::vector<int>{1});
}

TEST(MainMenu, TouchDownOnAnInsightOpensTheMap) {
  App a;
  auto& s = a.start();
  const Json slot = menu(a)["slots"][1];
  // Only the touch-down is sent; the map has to open on this alone, before the finger lifts.
  s.touch(platform::TouchEvent::Phase::Began, 1, slot["x"].get<double>(), slot["y"].get<double>());
  EXPECT_EQ(shell::currentState(), shell::State::cloudView);
  ASSERT_TRUE(shell::currentInsight());
  EXPECT_EQ(shell::currentInsight()->id, 2);
  const Json ev = a.dump()["analytics"];
  EXPECT_NE(std::find(ev.begin(), ev.end(), "Main Menu: Selected Biosimilars"), ev.end());
  // The finger moving off and lifting changes nothing.
  s.touch(platform::TouchEvent::Phase::Moved, 1, 600, 600);
  s.touch(platform::TouchEvent::Phase::Ended, 1, 600, 600);
  EXPECT_EQ(shell::currentState(), shell::State::cloudView);
}

TEST(MainMenu, ContactComposesMailToTheMaker) {
  App a;
  a.start();
  mainMenu::onPressContact();
  const Json d = a.dump();
  ASSERT_EQ(d["mailto"].size(), 1u);
  EXPECT_EQ(d["mailto"][0]["to"], Json::array({"contact@orvena.example"}));
  EXPECT_EQ(d["mailto"][0]["subject"], "Making contact with Orvena Dudaru & Rodezoz");
  EXPECT_EQ(d["mailto"][0]["body"], " ");
  EXPECT_EQ(d["analytics"].back(), "Main Menu: Clicked Contact Us");
  EXPECT_FALSE(d["statusBox"]["visible"].get<bool>());
}

TEST(MainMenu, ContactWithoutMailClientShowsTheStatusBoxForTwoSeconds) {
  App a;
  auto o = a.options();
  o.mailClient = false;
  auto& s = a.start(o);
  mainMenu::onPressContact();
  s.frames(30);
  Json box = a.dump()["statusBox"];
  EXPECT_EQ(box["type"], "NO_EMAIL_ACCOUNT");
  EXPECT_TRUE(box["opened"].get<bool>());
  EXPECT_EQ(box["lines"], Json::array({"A configured email client", " was not detected"}));
  EXPECT_TRUE(a.dump()["mailto"].empty());
  // 30 frames are 500 ms, so this waits 1501 more and ends just past the two seconds, when the box
  // has begun to close. It then has 26 frames to disappear.
  s.wait(2000 - 30 * 1000.0 / 60 + 1);
  EXPECT_TRUE(a.dump()["statusBox"]["hiding"].get<bool>());
  s.frames(26);
  EXPECT_FALSE(a.dump()["statusBox"]["visible"].get<bool>());
}

TEST(MainMenu, ATapOnTheStatusBoxOverTheSecondSlotOnlyDismissesTheBox) {
  App a;
  a.w = 768;
  a.h = 1024;
  auto o = a.options();
  o.mailClient = false;
  auto& s = a.start(o);
  mainMenu::onPressContact();  // no mail client: the status box comes up in the middle
  s.frames(30);
  ASSERT_TRUE(a.dump()["statusBox"]["opened"].get<bool>());
  // In portrait the second slot lies at (140, 370), 226 x 96; the box reaches up to y 383.
  s.tap(140, 400);
  // Measured from its centre the slot spans y 322 to 418, so y 400 lies on both the slot and the
  // box, and the box has to take the touch.
  s.frames(2);
  const Json d = a.dump();
  EXPECT_EQ(d["currState"], "mainMenu");
  EXPECT_TRUE(d["statusBox"]["hiding"].get<bool>());
  for (const auto& e : d["analytics"]) EXPECT_EQ(e.get<std::string>().find("Main Menu: Selected"), std::string::npos);
  // Below the box the slot still opens its Insight.
  s.frames(30);
  // y 340 is on the slot but outside the box, which by now has also had 32 frames to hide, more
  // than the 26 it needs.
  s.tap(140, 340);
  EXPECT_EQ(a.dump()["currState"], "cloudView");
}

TEST(MainMenu, WebsiteShareAndAboutButtonsAct) {
  App a;
  auto& s = a.start();
  // The four bottom buttons, right to left: Share, Contact, Website, About.
  const double y = 0.95 * 768, share = 1024 - 30 - 54, contact = share - 138, website = contact - 143, about = website - 143;
  // The sums give 940 for Share, 802 for Contact, 659 for Website and 516 for About, at y 729.6.
  s.tap(website, y);
  Json d = a.dump();
  EXPECT_EQ(d["openedURLs"], Json::array({"https://www.orvena.example/"}));
  EXPECT_EQ(d["analytics"].back(), "Main Menu: Clicked Website");
  s.tap(share, y);
  EXPECT_EQ(a.dump()["analytics"].back(), "Main Menu: Clicked Share");
  // The share popup takes every touch until it is closed.
  ASSERT_FALSE(a.dump()["sharePopup"].is_null());
  s.keyBack();
  EXPECT_TRUE(a.dump()["sharePopup"].is_null());
  s.tap(contact, y);
  EXPECT_EQ(a.dump()["mailto"].size(), 1u);
  const auto sounds = a.dump()["sounds"].get<int>();
  s.tap(about, y);
  EXPECT_EQ(shell::currentState(), shell::State::aboutScreen);
  EXPECT_EQ(a.dump()["sounds"].get<int>(), sounds + 1);
}

TEST(MainMenu, AppShareTextNamesTheEdition) {
  App a;
  a.start();
  const Json r = mainMenu::appShareRequest();
  EXPECT_EQ(r["title"], "Orvena Knowledge");
  EXPECT_EQ(r["link"], "http://get.orvena.example/app");
  EXPECT_EQ(r["text"],
            "Hi, I am using the Orvena Dudaru & Rodezoz App and I wanted to share it with you.\nThe Orvena App is a "
            "powerful yet simple to use tool to help pharma and biotech professionals stay on top of what is relevant "
            "and nothing else.\nThe Orvena app for iOS and Android is free to download at: http://get.orvena.example/app");
  EXPECT_EQ(r["mail"]["subject"], "Sharing the Orvena Dudaru & Rodezoz App for the iPad");
  EXPECT_EQ(r["mail"]["attachments"][0]["file"], "emailAttach.png");
}

TEST(MainMenu, HelpButtonSitsOnTheCornerAndOpensTheHelpScreen) {
  for (auto [w, h, width] : {std::tuple{1024, 768, 140.0}, std::tuple{768, 1024, 160.0}}) {
    App a;
    a.w = w;
    a.h = h;
    auto& s = a.start();
    const Json hb = menu(a)["helpButton"];
    EXPECT_DOUBLE_EQ(hb["x"].get<double>(), double(w));
    EXPECT_DOUBLE_EQ(hb["y"].get<double>(), 0);
    EXPECT_DOUBLE_EQ(hb["width"].get<double>(), width);
    s.tap(w - 20, 20);
    EXPECT_EQ(shell::currentState(), shell::State::helpScreen);
    EXPECT_EQ(shell::previousState(), shell::State::mainMenu);
  }
}

}  // namespace
