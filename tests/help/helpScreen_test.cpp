#include <gtest/gtest.h>

#include "help/helpPopup.h"
#include "help/helpScreen.h"
#include "help/helpTexts.h"
#include "platform/json.h"
#include "tests/support/appFixture.h"
#include "shell/run.h"

using platform::Json;
using testing_support::App;

namespace {

struct SwipeCase {
  const char* name;
  int current;
  double x;  // strip x at release, in page widths
  double lastStep;
  int expected;
};

class SwipeTarget : public ::testing::TestWithParam<SwipeCase> {};

TEST_P(SwipeTarget, Lands) {
  const auto& c = GetParam();
  EXPECT_EQ(helpScreen::targetPage(c.current, c.x * 1000, c.lastStep, 1000), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwipeTarget,
    ::testing::Values(SwipeCase{"quickLeftGoesOn", 3, -2.1, -31, 4}, SwipeCase{"quickRightGoesBack", 3, -1.9, 31, 2},
                      SwipeCase{"quickLeftOnLastStays", 10, -9.1, -80, 10},
                      SwipeCase{"quickRightOnFirstStays", 1, 0.1, 80, 1},
                      SwipeCase{"stepOf30IsSlow", 3, -2.3, 30, 3},
                      SwipeCase{"slowPastHalfGoesToNearest", 3, -2.6, -5, 4},
                      SwipeCase{"slowBeforeHalfStays", 3, -2.4, -5, 3},
                      SwipeCase{"draggedBeyondTheStart", 1, 0.8, 0, 1},
                      SwipeCase{"draggedBeyondTheEnd", 10, -9.8, 0, 10}),
    [](const auto& info) { return std::string(info.param.name); });

Json helpScreenState(App& a) { return a.dump()["helpScreen"]; }

void openHelpScreen(App& a) {
  a.sim->tap(shell::screen().maxVisX - 20, shell::screen().minVisY + 20);
  ASSERT_EQ(shell::currentState(), shell::State::helpScreen);
}

TEST(HelpScreen, SwipesMoveBetweenPagesWithinTheTen) {
  App a;
  auto& s = a.start();
  openHelpScreen(a);
  EXPECT_EQ(helpScreenState(a)["counter"], "1 / 10");
  s.drag(600, 400, 700, 400, 2);  // quick right on page 1
  s.wait(1000);
  EXPECT_EQ(helpScreenState(a)["page"], 1);
  EXPECT_DOUBLE_EQ(helpScreenState(a)["stripX"].get<double>(), 0);
  for (int p = 2; p <= 10; ++p) {
    s.drag(700, 400, 500, 400, 4);  // last step -50
    s.wait(1000);
  }
  EXPECT_EQ(helpScreenState(a)["page"], 10);
  EXPECT_EQ(helpScreenState(a)["counter"], "10 / 10");
  s.drag(700, 400, 500, 400, 4);
  s.wait(1000);
  EXPECT_EQ(helpScreenState(a)["page"], 10);
  EXPECT_DOUBLE_EQ(helpScreenState(a)["stripX"].get<double>(), -9 * 1024);
}

TEST(HelpScreen, SlowDragPastHalfAPageGoesToTheNearestAndATapChangesNothing) {
  App a;
  auto& s = a.start();
  openHelpScreen(a);
  s.drag(900, 400, 300, 400, 60);  // 600 units in steps of 10
  s.wait(1000);
  EXPECT_EQ(helpScreenState(a)["page"], 2);
  s.tap(500, 400);
  s.wait(1000);
  EXPECT_EQ(helpScreenState(a)["page"], 2);
  EXPECT_DOUBLE_EQ(helpScreenState(a)["stripX"].get<double>(), -1024);
}

TEST(HelpScreen, RemembersItsPageAndReturnsWithTheBackKeyAndButton) {
  App a;
  auto& s = a.start();
  openHelpScreen(a);
  for (int i = 0; i < 5; ++i) {
    s.drag(700, 400, 500, 400, 4);
    s.wait(1000);
  }
  ASSERT_EQ(helpScreenState(a)["page"], 6);
  s.keyBack();
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  EXPECT_TRUE(helpScreenState(a).is_null());
  openHelpScreen(a);
  EXPECT_EQ(helpScreenState(a)["page"], 6);
  EXPECT_EQ(helpScreenState(a)["counter"], "6 / 10");
  EXPECT_DOUBLE_EQ(helpScreenState(a)["stripX"].get<double>(), -5 * 1024);
  s.tap(20, 20);  // back button
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
}

TEST(HelpScreen, TurningTheDeviceKeepsThePage) {
  App a;
  auto& s = a.start();
  openHelpScreen(a);
  s.drag(700, 400, 500, 400, 4);
  s.wait(1000);
  s.window(768, 1024);
  EXPECT_EQ(helpScreenState(a)["page"], 2);
  EXPECT_DOUBLE_EQ(helpScreenState(a)["stripX"].get<double>(), -768);
}

TEST(HelpTexts, PageFourNamesTheSecondDefaultInsightFirstAndDiffersByOneWord) {
  App a;
  a.start();
  const std::string popup = helpTexts::page(4, true), screen = helpTexts::page(4, false);
  const auto second = popup.find("\xe2\x80\x9c" "Biosimilars\xe2\x80\x9d");
  const auto first = popup.find("\xe2\x80\x9c" "Monoclonal Antibodies\xe2\x80\x9d");
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(second, first);
  EXPECT_NE(popup.find("within an Insight"), std::string::npos);
  EXPECT_NE(screen.find("within any Insight"), std::string::npos);
  EXPECT_TRUE(helpTexts::page(1, true).empty());
  for (int p : {2, 3, 7}) EXPECT_NE(helpTexts::page(p, false).find("Orvena"), std::string::npos) << p;
  EXPECT_NE(helpTexts::page(2, false).find("Orvena Dudaru & Rodezoz"), std::string::npos);
}

TEST(HelpPopup, CloseControlClosesItAndATurnShowsTheSamePage) {
  App a;
  auto& s = a.start();
  s.wait(5000);
  const Json h = a.dump()["mainMenu"]["hints"][0];
  s.tap(h["x"].get<double>(), h["y"].get<double>());
  ASSERT_EQ(a.dump()["helpPopup"]["page"], 1);
  // The blocker takes taps meant for the menu beneath.
  s.tap(150, 170);
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  s.window(768, 1024);
  EXPECT_EQ(a.dump()["helpPopup"]["page"], 1);
  EXPECT_TRUE(helpPopup::isOpen());
  // Portrait panel: 0.8 x 0.85 of the content; close 0.59 x 64 in from its top-right corner.
  s.tap(384 + 0.8 * 768 / 2 - 0.59 * 64, 512 - 0.85 * 1024 / 2 + 0.59 * 64);
  EXPECT_TRUE(a.dump()["helpPopup"].is_null());
  EXPECT_FALSE(helpPopup::isOpen());
}

TEST(AboutScreen, ShowsItsTextsCreditsPartnersAndReturns) {
  App a;
  auto& s = a.start();
  s.tap(1024 - 30 - 54 - 138 - 143 - 143, 0.95 * 768);
  ASSERT_EQ(shell::currentState(), shell::State::aboutScreen);
  Json about = a.dump()["aboutScreen"];
  ASSERT_EQ(about["lines"].size(), 4u);
  EXPECT_EQ(about["lines"][0], Json::array({"What is Orvena?"}));
  EXPECT_EQ(about["lines"][2], Json::array({"Made in collaboration with"}));
  EXPECT_EQ(about["lines"][1][0].get<std::string>().rfind("Orvena Dudaru & Rodezoz", 0), 0u);
  for (const auto& l : about["lines"][1]) EXPECT_LE(l.get<std::string>().size(), 65u);

  s.tap(0.25 * 1024, 0.75 * 768);  // first partner's logo
  s.tap(0.7 * 1024, 0.8 * 768);    // second partner's tap area
  EXPECT_EQ(a.dump()["openedURLs"], Json::array({"https://www.tessaly-labs.example/", "https://www.rodezoz.example/"}));
  EXPECT_EQ(shell::currentState(), shell::State::aboutScreen);

  s.window(768, 1024);
  about = a.dump()["aboutScreen"];
  EXPECT_LE(about["lines"][1].size(), 11u);
  for (const auto& l : about["lines"][1]) EXPECT_LE(l.get<std::string>().size(), 40u);

  s.keyBack();
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  EXPECT_TRUE(a.dump()["aboutScreen"].is_null());
  s.tap(768 - 30 - 75.6 - 3 * 151.2 - 100, 0.95 * 1024);
  ASSERT_EQ(shell::currentState(), shell::State::aboutScreen);
  s.tap(20, 20);  // back button
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
}

}  // namespace
