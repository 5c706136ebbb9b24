// The screen controller: start-up order, switches, the frame tick, application events and
// the back key.
#include <gtest/gtest.h>

#include "platform/native.h"
#include "platform/stage.h"
#include "tests/shell/shellRun.h"
#include "shell/run.h"
#include "shell/runState.h"

namespace {

using testing_support::ShellRun;
using Log = std::vector<std::string>;
using platform::input::AppEvent;

// The start is run twice: ShellRun has already started the shell once when the hook is set, and
// restart() goes through the whole sequence again with the hook in place. The log is then compared
// as a whole, so a step that is missing, doubled or out of order fails the test.
TEST(StartUp, RunsInOrderAndEndsOnTheMainMenu) {
  ShellRun run;
  // A frame stepped during the first orientation check is forwarded, but to no screen:
  // the state is still "none". The hook is in place from the second start on.
  shell::State stateDuringCheck{};
  // The value -1 stands for "the hook never ran". The hook sets it to 0 before adding up the
  // updates, so the later check for 0 also proves that the hook was called.
  int updatesDuringCheck = -1;
  run.duringFirstResize = [&] {
    stateDuringCheck = shell::currentState();
    platform::Engine::current()->step();
    updatesDuringCheck = 0;
    for (auto& [s, n] : run.updates) updatesDuringCheck += n;
  };
  run.restart();

  EXPECT_EQ(stateDuringCheck, shell::State::none);
  EXPECT_EQ(updatesDuringCheck, 0);
  EXPECT_EQ(run.take(), (Log{"readyModules", "createStatusBox", "closeStoryPage", "reopenSignInPages",
                             "repositionStatusBox 512 384", "resizeStatusBox", "rebuildFavouritesAndPopup",
                             "start mainMenu"}));
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  // The main menu is recorded as its own previous state, even when it is reached from "none".
  EXPECT_EQ(shell::previousState(), shell::State::mainMenu);
  EXPECT_EQ(run.events(), (Log{"ScreenChange: To Main Menu"}));
  EXPECT_FALSE(shell::screen().isAndroid);
  EXPECT_EQ(shell::screen().iOSTextOffset, 5);
  EXPECT_EQ(shell::screen().isPortrait, false);
  EXPECT_EQ(shell::insights().size(), 2u);
  EXPECT_EQ(shell::currentInsight(), nullptr);

  // The eight layers, back to front, on the stage.
  const platform::GroupPtr layers[] = {shell::screen().backgroundLayer, shell::screen().mainLayer, shell::screen().helpButtonsLayer, shell::screen().overlayLayer,
                                       shell::screen().tileNewsOpenedLayer, shell::screen().helpLayer, shell::screen().retryLayer, shell::screen().topLayer};
  // Starting at -1 lets the first layer sit at index 0. Indices need only rise, not follow on from
  // each other, so other objects may lie between the layers.
  std::ptrdiff_t last = -1;
  for (const auto& l : layers) {
    ASSERT_TRUE(l);
    const auto at = platform::stage::root()->indexOf(l.get());
    EXPECT_GT(at, last);
    last = at;
  }
  // The status box is made hidden, in its layer.
  auto* box = retryBox::instance();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->type, retryBox::Type::None);
  EXPECT_FALSE(box->group->isVisible());

  // From here on frames reach the current screen.
  run.frames(3);
  EXPECT_EQ(run.updates["mainMenu"], 3);
}

// The engine is set up by hand here so that a probe can stand in as the modules port and look at
// the files, the insights and the layers at the very moment readyModules is called.
TEST(StartUp, ModulesAreMadeReadyAfterTheUserFilesAndBeforeTheInsights) {
  testing_support::Docs docs;
  testing_support::ShellConfig cfg;
  cfg.documents = docs.path();
  // All three flags start false and are set by the probe alone, so the test also fails if
  // readyModules is never called.
  bool filesThere = false, insightsEmpty = false, noLayers = false;
  {
    platform::EngineConfig ec;
    ec.documentsDir = docs.path();
    ec.resourcesDir = boot::defaultResourcesDir();
    platform::Engine engine(ec);
    shell::StartOptions o;
    o.edition = boot::edition();
    o.editionOverlay = cfg.overlay;
    struct Probe final : shell::ModulesPort {
      std::function<void()> onReady;
      void readyModules() override { onReady(); }
    };
    auto probe = std::make_shared<Probe>();
    probe->onReady = [&] {
      filesThere = docs.exists("userInfo.json") && docs.exists("favourites.json") && docs.exists("markRead.json");
      insightsEmpty = shell::insights().empty() && !docs.exists("insights.dat");
      noLayers = !shell::screen().mainLayer;
    };
    o.ports.modules = probe;
    shell::start(o);
    shell::stop();
  }
  EXPECT_TRUE(filesThere);
  EXPECT_TRUE(insightsEmpty);
  EXPECT_TRUE(noLayers);
}

// One row of the switch table: the arguments for setCurrState, then the complete list of screen
// calls, the states afterwards and the one event that the switch must log.
struct Switch {
  shell::State to;
  bool keep;
  Log calls;
  // The expected state after the switch, and the one that Back would return to. The main menu and
  // the map become their own previous state, while help and about keep the state they were opened
  // from.
  shell::State curr, prev;
  std::string event;
};

// The rows form one continuous walk, each starting from the state the row before left behind, so
// inserting or moving a row changes what the following rows must expect.
TEST(SetCurrState, EndsTheOldScreenStartsTheNewAndLogsIt) {
  ShellRun run;
  // Drops the start-up calls, so that the first row sees nothing but its own.
  run.take();
  using S = shell::State;
  const Switch steps[] = {
      {S::cloudView, false, {"end mainMenu", "start cloudView"}, S::cloudView, S::cloudView, "ScreenChange: To Cloud View"},
      // The map stays built beneath the help screen ...
      {S::helpScreen, false, {"start helpScreen"}, S::helpScreen, S::cloudView, "ScreenChange: To Help Screen"},
      // ... and is not started again on the way back.
      {S::cloudView, true, {"end helpScreen"}, S::cloudView, S::cloudView, "ScreenChange: To Cloud View"},
      {S::mainMenu, false, {"end cloudView", "start mainMenu"}, S::mainMenu, S::mainMenu, "ScreenChange: To Main Menu"},
      {S::aboutScreen, false, {"end mainMenu", "start aboutScreen"}, S::aboutScreen, S::mainMenu,
       "ScreenChange: To About Screen"},
      {S::mainMenu, false, {"end aboutScreen", "start mainMenu"}, S::mainMenu, S::mainMenu, "ScreenChange: To Main Menu"},
      {S::helpScreen, false, {"end mainMenu", "start helpScreen"}, S::helpScreen, S::mainMenu,
       "ScreenChange: To Help Screen"},
      {S::mainMenu, true, {"end helpScreen", "start mainMenu"}, S::mainMenu, S::mainMenu, "ScreenChange: To Main Menu"},
      // keepCloudView matters only for the map; without it the map is started afresh.
      {S::cloudView, false, {"end mainMenu", "start cloudView"}, S::cloudView, S::cloudView, "ScreenChange: To Cloud View"},
      {S::aboutScreen, false, {"end cloudView", "start aboutScreen"}, S::aboutScreen, S::cloudView,
       "ScreenChange: To About Screen"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(shell::stateName(s.to));
    // take() empties the call log but not the events, so these are counted from here to show that
    // a switch adds exactly one.
    const std::size_t before = run.events().size();
    shell::setCurrState(s.to, s.keep);
    EXPECT_EQ(run.take(), s.calls);
    EXPECT_EQ(shell::currentState(), s.curr);
    EXPECT_EQ(shell::previousState(), s.prev);
    ASSERT_EQ(run.events().size(), before + 1);
    EXPECT_EQ(run.events().back(), s.event);
  }
}

TEST(SetCurrState, AsksTheMapToStraightenItsTilesBeforeEachChange) {
  ShellRun run;
  // Start-up switches screens too, so the counter is compared with its value here and not with
  // zero.
  const int before = run.map.turnedUpright;
  shell::setCurrState(shell::State::cloudView);
  EXPECT_EQ(run.map.turnedUpright, before + 1);
  // Opening help leaves the map built, yet the tiles must be straightened for this change as well.
  shell::setCurrState(shell::State::helpScreen);
  EXPECT_EQ(run.map.turnedUpright, before + 2);
}

// The hook fires a frame and a suspend from inside the start of the new screen and again from
// inside the rebuild. Neither may reach a screen: the log holds no "suspend" entry and no update
// is counted.
TEST(SetCurrState, NoScreenGetsTicksOrEventsWhileScreensAreSwitchedOrRebuilt) {
  ShellRun run;
  auto intrude = [&](const std::string&) {
    run.engine->step();
    run.engine->appEvent(AppEvent::Suspend);
  };
  run.duringStart = intrude;
  run.duringRestart = intrude;
  run.take();
  shell::setCurrState(shell::State::cloudView);
  shell::orientationRefresh();
  EXPECT_EQ(run.take(), (Log{"end mainMenu", "start cloudView", "restart cloudView"}));
  EXPECT_TRUE(run.updates.empty());
  run.duringStart = nullptr;
  run.duringRestart = nullptr;
  // The frames swallowed earlier are not delivered late: two steps give a count of 2, not 4.
  run.frames(2);
  EXPECT_EQ(run.updates, (std::map<std::string, int>{{"cloudView", 2}}));
}

TEST(Tick, GoesToTheCurrentScreenOnly) {
  ShellRun run;
  using S = shell::State;
  // The route passes through help opened over the map. The map is still built at that point, so
  // this stop shows that ticks follow the current state and not whichever screens exist.
  const std::pair<S, bool> route[] = {
      {S::mainMenu, false}, {S::cloudView, false}, {S::helpScreen, false}, {S::cloudView, true}, {S::aboutScreen, false}};
  for (const auto& [state, keep] : route) {
    shell::setCurrState(state, keep);
    run.updates.clear();
    run.frames(2);
    // The whole map is compared, so a single tick to another screen adds a key and fails the
    // check.
    EXPECT_EQ(run.updates, (std::map<std::string, int>{{shell::stateName(state), 2}})) << shell::stateName(state);
  }
}

// Suspend and Resume are both forwarded and logged, whereas Start and Exit are just logged.
// Suspend and Exit share the text "OS: Closed app", so the call list is what tells them apart.
TEST(SystemListener, ForwardsSuspendAndResumeAndLogsEveryEvent) {
  ShellRun run;
  shell::setCurrState(shell::State::cloudView);
  run.map.openStory = "http://story/1";
  // Switched on beforehand so that the resume has something to hide.
  platform::native::setActivityIndicator(true);
  run.take();
  const std::size_t base = run.events().size();

  struct Step {
    AppEvent e;
    Log calls;
    const char* event;
  } steps[] = {{AppEvent::Suspend, {"suspend cloudView"}, "OS: Closed app"},
               {AppEvent::Resume, {"resume cloudView"}, "OS: Resumed app"},
               {AppEvent::Start, {}, "OS: Opened app"},
               {AppEvent::Exit, {}, "OS: Closed app"}};
  for (const auto& s : steps) {
    run.engine->appEvent(s.e);
    EXPECT_EQ(run.take(), s.calls) << s.event;
    EXPECT_EQ(run.events().back(), s.event);
  }
  EXPECT_EQ(run.events().size(), base + 4);
  EXPECT_FALSE(run.map.openStory);  // forgotten at suspend
  EXPECT_FALSE(platform::native::activityIndicator());  // hidden at resume

  // On the help screen over the map only the help screen hears of it.
  shell::setCurrState(shell::State::helpScreen);
  run.take();
  run.engine->appEvent(AppEvent::Suspend);
  run.engine->appEvent(AppEvent::Resume);
  EXPECT_EQ(run.take(), (Log{"suspend helpScreen", "resume helpScreen"}));
}

// Each test gets its own ShellRun, already started and standing on the main menu.
class BackKey : public ::testing::Test {
 protected:
  ShellRun run;
};

// A false result means that the key was not used. The press of Back and the release of another key
// must both give false and leave no alert or screen call behind.
TEST_F(BackKey, OnlyTheReleaseOfTheBackKeyActs) {
  run.take();
  EXPECT_FALSE(run.engine->key("back", "down"));
  EXPECT_FALSE(run.engine->key("volumeUp", "up"));
  EXPECT_FALSE(run.engine->alert());
  EXPECT_TRUE(run.take().empty());
  // With no screen (state "none") no rule applies and the key is left to the platform.
  shell::runState().currState = shell::State::none;
  EXPECT_FALSE(run.engine->key("back", "up"));
  EXPECT_FALSE(run.engine->alert());
}

TEST_F(BackKey, OnTheMainMenuAsksBeforeExiting) {
  run.take();
  EXPECT_TRUE(run.back());
  auto al = run.engine->alert();
  ASSERT_TRUE(al);
  EXPECT_EQ(al->title, "Exit?");
  EXPECT_EQ(al->message, "Are you sure you want to exit this app?");
  EXPECT_EQ(al->buttons, (Log{"Yes", "No"}));
  // A copy of the events, to show that answering "No" logs nothing and leaves the menu as it was.
  const auto eventsBefore = run.events();
  // Buttons are numbered from 1 in the order of the list above, so 2 is "No".
  ASSERT_TRUE(run.engine->pressAlertButton(2));  // "No"
  EXPECT_FALSE(run.engine->alert());
  EXPECT_FALSE(run.engine->exitRequested());
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  EXPECT_TRUE(run.take().empty());
  EXPECT_EQ(run.events(), eventsBefore);

  // The question must be asked afresh after a "No"; the earlier answer is not remembered.
  EXPECT_TRUE(run.back());
  ASSERT_TRUE(run.engine->pressAlertButton(1));  // "Yes"
  EXPECT_TRUE(run.engine->exitRequested());
}

// One press does one thing. With a text input and a popup both open, the first press ends the
// input, the second closes the popup, and neither gets as far as the exit question of the main
// menu.
TEST_F(BackKey, AnOpenTextInputIsClosedFirstAndAlone) {
  // The hook reports true once and false from then on, which is what lets the second press pass on
  // to the popup.
  bool entryOpen = true;
  run.endTextEntry = [&] {
    if (!entryOpen) return false;
    entryOpen = false;
    run.log.push_back("endTextEntry");
    return true;
  };
  run.sharePopupShown = true;  // a popup as well: it stays
  run.take();
  EXPECT_TRUE(run.back());
  EXPECT_EQ(run.take(), Log{"endTextEntry"});
  EXPECT_TRUE(run.sharePopupShown);
  EXPECT_FALSE(run.engine->alert());

  EXPECT_TRUE(run.back());  // then the share popup
  EXPECT_EQ(run.take(), Log{"closeSharePopup"});
  EXPECT_FALSE(run.sharePopupShown);
  EXPECT_FALSE(run.engine->alert());
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
}

TEST_F(BackKey, ASharePopupIsClosedOnAnyScreen) {
  for (const auto state : {shell::State::cloudView, shell::State::helpScreen, shell::State::aboutScreen}) {
    shell::setCurrState(state);
    run.sharePopupShown = true;
    run.take();
    EXPECT_TRUE(run.back());
    EXPECT_EQ(run.take(), Log{"closeSharePopup"}) << shell::stateName(state);
    // Closing the popup uses up the press, so the screen beneath must not change.
    EXPECT_EQ(shell::currentState(), state);
    EXPECT_FALSE(run.sharePopupShown);
  }
}

// Back on the map works in two stages: while a story is open the press closes it and the map
// stays, and the next press leaves for the menu.
TEST_F(BackKey, OnTheMapClosesTheOpenStoryThenReturnsToTheMenu) {
  shell::setCurrState(shell::State::cloudView);
  run.map.openStory = "http://story/7";
  // Both flags are raised by hand to follow them through the two presses: the stored results must
  // survive the closing of the story, and both must be down once the map has been left.
  run.map.storedResults = run.map.panelOpen = true;
  run.take();
  EXPECT_TRUE(run.back());
  EXPECT_EQ(run.take(), Log{"closeOpenStory http://story/7"});
  EXPECT_EQ(shell::currentState(), shell::State::cloudView);
  EXPECT_FALSE(run.map.openStory);
  EXPECT_TRUE(run.map.storedResults);

  EXPECT_TRUE(run.back());
  EXPECT_EQ(run.take(), (Log{"end cloudView", "start mainMenu"}));
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  EXPECT_FALSE(run.map.storedResults);
  EXPECT_FALSE(run.map.panelOpen);
}

// With the story still remembered, this press would log "closeOpenStory" and stay on the map, as
// in the test before. Suspend has dropped it, so the first press already goes to the menu.
TEST_F(BackKey, AfterSuspendAndResumeTheOpenStoryIsForgotten) {
  shell::setCurrState(shell::State::cloudView);
  run.map.openStory = "http://story/7";
  run.engine->appEvent(AppEvent::Suspend);
  run.engine->appEvent(AppEvent::Resume);
  run.take();
  EXPECT_TRUE(run.back());
  EXPECT_EQ(run.take(), (Log{"end cloudView", "start mainMenu"}));
}

// The target is the recorded previous state, so Back leads to the map in the first half and to the
// main menu in the second. The menu is started again on return, unlike the map.
TEST_F(BackKey, HelpAndAboutReturnToTheStateBefore) {
  shell::setCurrState(shell::State::cloudView);
  shell::setCurrState(shell::State::helpScreen);
  run.take();
  EXPECT_TRUE(run.back());
  EXPECT_EQ(run.take(), Log{"end helpScreen"});  // the map as it was: not started again
  EXPECT_EQ(shell::currentState(), shell::State::cloudView);

  shell::setCurrState(shell::State::mainMenu);
  shell::setCurrState(shell::State::aboutScreen);
  run.take();
  EXPECT_TRUE(run.back());
  EXPECT_EQ(run.take(), (Log{"end aboutScreen", "start mainMenu"}));
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
}

}  // namespace
