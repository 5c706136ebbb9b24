#include <gtest/gtest.h>

#include "map/mapModel.h"
#include "platform/json.h"
#include "tests/support/appFixture.h"
#include "shell/run.h"

using testing_support::App;

namespace {

// Opens the first Insight as a finger does on the main menu.
void openFirstInsight(App& a) {
  const auto slot = a.dump()["mainMenu"]["slots"][0];
  a.sim->tap(slot["x"].get<double>(), slot["y"].get<double>());
  ASSERT_EQ(shell::currentState(), shell::State::cloudView);
}

TEST(CloudViewShell, HelpAndBackKeepTheMapBuiltWithoutASecondCopyOfItsControls) {
  App a;
  auto& s = a.start();
  openFirstInsight(a);
  const auto top = shell::screen().topLayer->numChildren();
  const auto background = shell::screen().backgroundLayer->numChildren();
  s.tap(1024 - 20, 20);  // the map's help button
  ASSERT_EQ(shell::currentState(), shell::State::helpScreen);
  EXPECT_EQ(shell::previousState(), shell::State::cloudView);
  s.keyBack();
  EXPECT_EQ(shell::currentState(), shell::State::cloudView);
  EXPECT_EQ(shell::screen().topLayer->numChildren(), top);
  EXPECT_EQ(shell::screen().backgroundLayer->numChildren(), background);
  const auto events = a.dump()["analytics"];
  EXPECT_EQ(std::count(events.begin(), events.end(), "ScreenChange: To Cloud View"), 2);
}

TEST(CloudViewShell, BackButtonAndBackKeyReturnToTheMenuAndTearTheMapDown) {
  App a;
  auto& s = a.start();
  openFirstInsight(a);
  s.tap(20, 20);
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  EXPECT_EQ(shell::currentInsight(), nullptr);
  openFirstInsight(a);
  s.keyBack();
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  // The map's chrome is gone from the top layer: only the menu's help button and icon remain.
  EXPECT_EQ(shell::screen().topLayer->numChildren(), 2u);
}

TEST(CloudViewShell, SuspendOnTheHelpScreenCallsOnlyTheHelpScreen) {
  App a;
  auto& s = a.start();
  openFirstInsight(a);
  mapModel::model().lastTileOpened = "http://story.example/1";
  s.tap(1024 - 20, 20);
  s.appEvent(platform::input::AppEvent::Suspend);
  // The map beneath was not suspended: the open-story link it keeps is untouched.
  EXPECT_EQ(mapModel::model().lastTileOpened, std::optional<std::string>("http://story.example/1"));
  s.keyBack();
  s.appEvent(platform::input::AppEvent::Suspend);
  EXPECT_FALSE(mapModel::model().lastTileOpened);
  // With the link forgotten, the back key returns to the main menu.
  s.appEvent(platform::input::AppEvent::Resume);
  s.keyBack();
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
}

}  // namespace
