// The configure panel on its own, over the shell with recording screens: the slide, the text
// entries, colour, sliders, filters, delete, pages, and what is saved and searched.
#include <gtest/gtest.h>

#include <algorithm>

#include "editing/configScreen.h"
#include "editing/userInput.h"
#include "platform/device.h"
#include "platform/textField.h"
#include "shell/run.h"
#include "tests/shell/shellRun.h"

namespace {

using platform::Json;
using testing_support::ShellConfig;
using testing_support::ShellRun;
using P = platform::TouchEvent::Phase;

// The seeded two Insights, the first one current, and its panel open over the screen.
struct PanelRun {
  ShellRun run;
  int tileUpdates = 0, resultsForgotten = 0;
  // The callbacks read these through this at the moment of the call, so a test can flip one
  // between two presses.
  bool fading = false, searching = false, storyOpen = false;
  std::size_t eventsBefore = 0;  // the events of opening the panel for the test
  // The host callbacks capture this, so a PanelRun must stay where it was built. With open false
  // the panel is left closed, which is where the slide tests start.
  explicit PanelRun(ShellConfig c = {}, bool open = true) : run(std::move(c)) {
    run.endTextEntry = userInput::end;
    shell::setCurrentInsight(shell::insights().front());
    configScreen::Host host;
    host.updateTilesNews = [this] { ++tileUpdates; };
    host.tilesFading = [this] { return fading; };
    host.searchBusy = [this] { return searching; };
    host.storyOpen = [this] { return storyOpen; };
    host.requireNewSearch = [this] { run.log.push_back("requireNewSearch false"); };
    host.forgetResults = [this] { ++resultsForgotten; };
    shell::screen().topLayer->insert(configScreen::create(host));
    if (open) {
      // The closed tab's centre lies on the screen's top edge, at y 0, so the tap goes 30 lower,
      // into the half that shows.
      run.engine->tap(panel()["tab"]["x"], panel()["tab"]["y"].get<double>() + 30);
      slideUntilStill();
    }
    // Opening the panel logs an event of its own. The mark and the take() leave it behind, so a
    // test sees just what its own steps caused.
    eventsBefore = run.events().size();
    run.take();
  }
  insight::Insight& in() { return *shell::currentInsight(); }
  Json panel() { return configScreen::debugState(); }
  // A reference to the live state: a test can keep it and read the flags again after each step.
  static const configScreen::Slide& slide() { return configScreen::slideState(); }
  // One slide step and one frame in each round. The bound of 200 rounds means that a panel that
  // never comes to rest fails the expectations after it and does not hang the test.
  void slideUntilStill() {
    for (int i = 0; i < 200 && (slide().opening || slide().closing); ++i) {
      configScreen::slide();
      run.frames(1);
    }
  }
  // A touch that begins and ends on a point.
  void release(const Json& at) {
    const double x = at["x"], y = at["y"];
    // Touches and tap are separate events, and the elements differ in which they answer: a slider
    // is let go with touches alone, and the tab opens on a tap alone.
    run.engine->touch(P::Began, 1, x, y);
    run.engine->touch(P::Ended, 1, x, y);
    run.engine->tap(x, y);
  }
  std::shared_ptr<platform::native::TextField> field() {
    run.frames(1);  // the keyboard comes 10 ms after the field
    return platform::native::focusedTextField();
  }
  // Takes nothing out of the shell's list, so a second call returns the earlier events again,
  // unlike searches().
  std::vector<std::string> events() {
    std::vector<std::string> out;
    const auto& all = run.events();
    // rfind with position 0 can match at the start alone, so this is a prefix test. Without a
    // colon it takes both "Config : Opened" and "Config: Added".
    for (std::size_t i = eventsBefore; i < all.size(); ++i)
      if (all[i].rfind("Config", 0) == 0) out.push_back(all[i]);
    return out;
  }
  // take() empties the log, so a call returns the requests made since the call before, and an
  // empty result speaks for the steps in between.
  std::vector<std::string> searches() {
    std::vector<std::string> out;
    for (const auto& l : run.take())
      if (l.rfind("requireNewSearch", 0) == 0) out.push_back(l);
    return out;
  }
};

TEST(ConfigPanel, TheTabSlidesItOpenWithGrowingStepsAndClosedAgain) {
  PanelRun p({}, false);
  const auto& m = PanelRun::slide();
  const double closed = configScreen::closedY(), open = configScreen::openY();
  EXPECT_DOUBLE_EQ(closed, -260);
  EXPECT_DOUBLE_EQ(open, 240);
  EXPECT_DOUBLE_EQ(p.panel()["y"].get<double>(), closed);
  // Closed, the tab's lower half shows below the top of the screen.
  EXPECT_DOUBLE_EQ(p.panel()["tab"]["y"].get<double>(), 0);
  p.run.engine->tap(p.panel()["tab"]["x"], p.panel()["tab"]["y"].get<double>() + 30);
  EXPECT_TRUE(m.opening);
  // The first steps are made by hand: 1 takes the panel from -260 to -259, then 3 more to -256.
  // The rest of the way to 240 runs in the loop.
  configScreen::slide();
  EXPECT_DOUBLE_EQ(p.panel()["y"].get<double>(), closed + 1);
  configScreen::slide();
  EXPECT_DOUBLE_EQ(p.panel()["y"].get<double>(), closed + 4);
  p.slideUntilStill();
  EXPECT_TRUE(m.opened);
  EXPECT_DOUBLE_EQ(p.panel()["y"].get<double>(), open);
  p.release(p.panel()["tab"]);
  EXPECT_TRUE(m.closing);
  p.slideUntilStill();
  EXPECT_FALSE(m.opened);
  EXPECT_DOUBLE_EQ(p.panel()["y"].get<double>(), closed);
  EXPECT_EQ(p.events(), (std::vector<std::string>{"Config : Opened config panel", "Config : Closed config panel"}));
  // No filter was changed while the panel was open, so closing it asks for no search.
  EXPECT_TRUE(p.searches().empty());
}

TEST(ConfigPanel, VerticalDragsOpenAndCloseWithoutASoundAndStoriesBlockTheTab) {
  PanelRun p({}, false);
  const auto& m = PanelRun::slide();
  const Json tab = p.panel()["tab"];
  const double x = tab["x"], y = tab["y"].get<double>() + 30;
  const auto sounds = platform::sound::played().size();
  p.run.engine->touch(P::Began, 1, x, y);
  p.run.engine->touch(P::Moved, 1, x + 2, y + 6);  // too short a step
  EXPECT_FALSE(m.opening);
  // Now 20 below the start and 14 below the last move, which is enough; the 6 before were not. The
  // 3 sideways do not get in the way.
  p.run.engine->touch(P::Moved, 1, x + 3, y + 20);
  p.run.engine->touch(P::Ended, 1, x + 3, y + 20);
  EXPECT_TRUE(m.opening);
  p.slideUntilStill();
  const Json body = p.panel()["colorButton"];
  p.run.engine->touch(P::Began, 2, 512, 30);  // the body, near its top
  p.run.engine->touch(P::Moved, 2, 512, 10);
  p.run.engine->touch(P::Ended, 2, 512, 10);
  EXPECT_TRUE(m.closing);
  EXPECT_EQ(platform::sound::played().size(), sounds);
  EXPECT_TRUE(p.events().empty());
  p.slideUntilStill();
  // The panel has come to rest closed, so this tap would open it if no story were open.
  p.storyOpen = true;
  p.run.engine->tap(x, y);
  EXPECT_FALSE(m.opening);
}

// The third field is pressed while the insight holds one keyword. The entry starts empty, and the
// word lands in the second place: the list gets no gap, and the third field goes on showing the
// placeholder.
TEST(ConfigPanel, AKeywordEntryIsSavedAndSearchedAtOnce) {
  PanelRun p;
  p.release(p.panel()["keywordFields"][2]);
  auto f = p.field();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->text(), "");
  EXPECT_TRUE(userInput::open());
  f->typeText("ADC linkers");
  f->submit();
  EXPECT_FALSE(userInput::open());
  EXPECT_EQ(platform::native::shownTextField(), nullptr);
  EXPECT_EQ(p.in().keywords, (std::vector<std::string>{"Monoclonal Antibodies", "ADC linkers"}));
  EXPECT_EQ(p.panel()["keywords"], Json({"Monoclonal Antibodies", "ADC linkers", "Add Keyword"}));
  EXPECT_EQ(p.events(), (std::vector<std::string>{"Config: Added KeyWord ADC linkers"}));
  EXPECT_EQ(p.searches(), (std::vector<std::string>{"requireNewSearch false"}));
  // A list is saved as its length and then one entry a line, here 2 and the two keywords.
  EXPECT_NE(p.run.docs.read("1.eye").find("\n2\nMonoclonal Antibodies\nADC linkers\n"), std::string::npos);
}

TEST(ConfigPanel, MutedWordsAreEditedLikeAKeywordSavedAndSearched) {
  PanelRun p;
  EXPECT_EQ(p.panel()["mutedWords"], "Add Muted Words");
  p.release(p.panel()["mutedField"]);
  auto f = p.field();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->text(), "");
  f->typeText("gossip, celebrity news,,");
  f->submit();
  EXPECT_FALSE(userInput::open());
  EXPECT_EQ(p.in().mutedWords, (std::vector<std::string>{"gossip", "celebrity news"}));
  EXPECT_EQ(p.panel()["mutedWords"].get<std::string>().rfind("Muted: gossip", 0), 0u) << p.panel()["mutedWords"];
  EXPECT_EQ(p.events(), (std::vector<std::string>{"Config: Changed Muted Words"}));
  EXPECT_EQ(p.searches(), (std::vector<std::string>{"requireNewSearch false"}));
  const std::string saved = p.run.docs.read("1.eye");
  EXPECT_NE(saved.find("\nmuted\n2\ngossip\ncelebrity news\n"), std::string::npos) << saved;

  // The entry starts from the words; the same words again change, save and search nothing.
  p.release(p.panel()["mutedField"]);
  f = p.field();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->text(), "gossip, celebrity news");
  // A keyword submitted unchanged still asks for a search; muted words do so when the list
  // differs.
  f->submit();
  EXPECT_EQ(p.searches(), std::vector<std::string>{});
  EXPECT_EQ(p.run.docs.read("1.eye"), saved);

  // Emptied: none again, and the file is as a file without muted words.
  p.release(p.panel()["mutedField"]);
  f = p.field();
  ASSERT_NE(f, nullptr);
  // Blanks alone split into no words, which is how the list gets emptied.
  f->setText("  ");
  f->submit();
  EXPECT_TRUE(p.in().mutedWords.empty());
  EXPECT_EQ(p.panel()["mutedWords"], "Add Muted Words");
  EXPECT_EQ(p.run.docs.read("1.eye").find("muted"), std::string::npos);
}

// The end of an entry takes its field and frame away and keeps a dialog's backdrop, hidden.
TEST(TextEntry, EndingItKeepsOnlyTheDialogHidden) {
  ShellRun run;
  auto& top = shell::screen().topLayer;
  auto dialog = platform::newRect(top, 100, 100, 300, 200);
  dialog->name = "dialog";
  auto field = platform::newRect(top, 100, 100, 200, 40);
  auto frame = platform::newRect(top, 100, 100, 210, 50);
  for (const auto& item : {dialog, field, frame}) userInput::add(item);
  // The result tells whether an entry was open, not whether there are items: before setOpen() it
  // is false and the three stay listed.
  EXPECT_FALSE(userInput::end());  // not open yet: nothing to end
  EXPECT_EQ(userInput::items().size(), 3u);
  userInput::setOpen();
  EXPECT_TRUE(userInput::end());
  EXPECT_FALSE(userInput::open());
  ASSERT_EQ(userInput::items().size(), 1u);
  EXPECT_EQ(userInput::items()[0], dialog);
  // Hidden by its alpha alone: the dialog stays on the stage and in the items, while the field and
  // the frame leave both.
  EXPECT_EQ(dialog->alpha(), 0);
  EXPECT_TRUE(dialog->onStage());
  EXPECT_FALSE(field->onStage());
  EXPECT_FALSE(frame->onStage());
  EXPECT_FALSE(userInput::end());
}

TEST(ConfigPanel, TheBackKeyEndsAnEntryWithNothingStored) {
  PanelRun p;
  const std::string before = p.run.docs.read("1.eye");
  p.release(p.panel()["nameField"]);
  auto f = p.field();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->text(), "Monoclonal Antibodies");
  // Added behind the name the field started with. The text lives in the field until it is
  // submitted, so ending the entry drops it.
  f->typeText(" and more");
  EXPECT_TRUE(p.run.back());
  p.run.frames(2);
  EXPECT_FALSE(userInput::open());
  EXPECT_EQ(p.in().name, "Monoclonal Antibodies");
  EXPECT_EQ(p.run.docs.read("1.eye"), before);
  EXPECT_EQ(p.panel()["name"], "Monoclonal Antibodies");
  // The elements answer again.
  p.release(p.panel()["nameField"]);
  ASSERT_NE(p.field(), nullptr);
}

TEST(ConfigPanel, NamesAreCutTo30BytesAndUnchangedOnesWriteNothing) {
  PanelRun p;
  // The emptied file is a marker: a save would fill it again, so finding it still empty shows that
  // nothing was written.
  p.run.docs.write("1.eye", "");
  p.release(p.panel()["nameField"]);
  p.field()->endEditing();  // unchanged
  EXPECT_EQ(p.run.docs.read("1.eye"), "");
  p.release(p.panel()["nameField"]);
  auto f = p.field();
  // typeText adds to what the field holds, so the old name is cleared first.
  f->setText("");
  f->typeText(std::string(28, 'n') + "\xe2\x82\xac");  // 31 bytes: the euro sign goes whole
  f->submit();
  // A cut at byte 30 would keep two of the euro sign's three bytes, so all three go and 28 letters
  // stay.
  EXPECT_EQ(p.in().name, std::string(28, 'n'));
  EXPECT_EQ(p.run.docs.read("1.eye").substr(0, 29), std::string(28, 'n') + "\n");
  EXPECT_TRUE(p.searches().empty());  // a name asks for no search
}

TEST(ConfigPanel, WhileEditingThePanelsOwnElementsIgnoreTouches) {
  PanelRun p;
  p.release(p.panel()["keywordFields"][0]);
  ASSERT_NE(p.field(), nullptr);
  // The entry stays open through both presses, so one getting through would show as a new colour
  // or a closing panel.
  const int colour = insight::code(p.in().color);
  p.release(p.panel()["colorButton"]);
  p.release(p.panel()["tab"]);
  EXPECT_EQ(insight::code(p.in().color), colour);
  EXPECT_FALSE(PanelRun::slide().closing);
}

TEST(ConfigPanel, ColourStepsToTheNextAndIsSaved) {
  PanelRun p;
  const int colour = insight::code(p.in().color);
  p.release(p.panel()["colorButton"]);
  EXPECT_EQ(insight::code(p.in().color), (colour + 1) % 6);
  EXPECT_EQ(p.panel()["color"], (colour + 1) % 6);
  // The colour is the file's second line. The compare starts after the name and its line end and
  // takes two characters: one digit, 0 to 5, and a line end.
  EXPECT_EQ(p.run.docs.read("1.eye").substr(p.in().name.size() + 1, 2), std::to_string((colour + 1) % 6) + "\n");
  EXPECT_EQ(p.events(), (std::vector<std::string>{"Config: Changed insight color"}));
}

TEST(ConfigPanel, ClosedElementsDoNothing) {
  PanelRun p;
  // Sets the state to closed with no slide run. The press still goes where the panel reports the
  // button, and it is refused because of the state.
  configScreen::markClosed();
  const int colour = insight::code(p.in().color);
  p.release(p.panel()["colorButton"]);
  EXPECT_EQ(insight::code(p.in().color), colour);
}

// Lets go of a slider at a fraction of its width. The reported x is the centre, so half the width
// comes off to reach the left end: with x 500 and width 200, a fraction of 0.02 gives 404. The
// touches are enough; no tap follows.
void releaseSliderAt(PanelRun& p, const char* which, double fraction) {
  const Json s = p.panel()[which];
  const double x = s["x"].get<double>() - s["width"].get<double>() / 2 + fraction * s["width"].get<double>();
  p.run.engine->touch(P::Began, 3, x, s["y"]);
  p.run.engine->touch(P::Ended, 3, x, s["y"]);
}

TEST(ConfigPanel, TheTimeSliderSavesAndSearchesOnEveryRelease) {
  PanelRun p;
  ASSERT_EQ(p.in().timeWindow, insight::TimeWindow::LastSixMonths);
  // Six months is step 3, at the right end. A release at 0.99 lands on it again and still logs and
  // searches; one at 0.02 lands on the first step, a week.
  EXPECT_EQ(p.panel()["timeSlider"]["step"], 3);
  releaseSliderAt(p, "timeSlider", 0.99);  // the step it already shows
  releaseSliderAt(p, "timeSlider", 0.02);
  EXPECT_EQ(p.in().timeWindow, insight::TimeWindow::LastWeek);
  EXPECT_EQ(p.events(), (std::vector<std::string>{"Config: Time range = last 6 months", "Config: Time range = last week"}));
  EXPECT_EQ(p.searches(), (std::vector<std::string>{"requireNewSearch false", "requireNewSearch false"}));
  // Both searches came with the panel open: a time range does not wait for it to close, as a
  // filter change does.
  EXPECT_TRUE(PanelRun::slide().opened);
}

TEST(ConfigPanel, TheNumberSliderReselectsTilesAndNeverSearches) {
  PanelRun p;
  releaseSliderAt(p, "numSlider", 0.02);
  EXPECT_EQ(p.in().numItems, insight::NumItems::Three);
  EXPECT_EQ(p.tileUpdates, 1);
  EXPECT_EQ(p.events(), (std::vector<std::string>{"Config: Number of results to display = top 3"}));
  EXPECT_TRUE(p.searches().empty());
  EXPECT_NE(p.run.docs.read("1.eye").find("\n3\n0\n"), std::string::npos);  // time window, then numItems
}

TEST(ConfigPanel, FilterChangesKeepOneBoxOnAndSearchOnceThePanelHasClosed) {
  PanelRun p;
  auto& in = p.in();
  in.setMediaFilterVisible(insight::code(insight::Media::Web), false);  // hidden on the map
  // Uncheck every media type but Web: Podcasts, Blogs, Youtube, Twitter in turn.
  for (int v = 1; v <= 4; ++v) p.release(p.panel()["mediaBoxes"][v - 1]);
  // Codes run from 1 and boxes from 0, so Web, code 5, is boxes[4].
  EXPECT_EQ(in.mediaFilters, (std::vector<int>{insight::code(insight::Media::Web)}));
  Json boxes = p.panel()["mediaBoxes"];
  EXPECT_FALSE(boxes[4]["enabled"]);
  EXPECT_TRUE(boxes[0]["enabled"]);
  EXPECT_EQ(boxes[4]["labelColor"], Json({61, 61, 61}));  // visible again after the change
  EXPECT_EQ(boxes[0]["labelColor"], Json({183, 183, 183}));
  p.release(boxes[4]);  // the last one cannot be unchecked
  EXPECT_EQ(in.mediaFilters, (std::vector<int>{insight::code(insight::Media::Web)}));
  p.release(boxes[1]);  // a second one enables both
  boxes = p.panel()["mediaBoxes"];
  EXPECT_TRUE(boxes[4]["enabled"]);
  EXPECT_TRUE(boxes[1]["enabled"]);
  EXPECT_EQ(in.mediaFilters, (std::vector<int>{2, 5}));
  EXPECT_EQ(p.events().back(), "Config: MediaFilters: Turned on Blogs");
  // The changes so far are gathered in the requery flag. Closing the panel turns them into one
  // search and clears the flag.
  EXPECT_TRUE(PanelRun::slide().requery);
  EXPECT_TRUE(p.searches().empty());
  p.release(p.panel()["tab"]);
  p.slideUntilStill();
  EXPECT_EQ(p.searches(), (std::vector<std::string>{"requireNewSearch false"}));
  EXPECT_FALSE(PanelRun::slide().requery);
}

TEST(ConfigPanel, OneCheckedBoxIsDisabledFromTheStartAndBusyMapsIgnorePresses) {
  // This first shell writes an insight with Twitter as its one filter. The panel's shell starts on
  // the same documents folder and reads it from there.
  ShellRun seed;
  shell::insights().front()->mediaFilters = {insight::code(insight::Media::Twitter)};
  // One flag for each filter: the two lists must have the same length.
  shell::insights().front()->mediaFiltersVisible = {true};
  shell::insights().front()->save();
  ShellConfig c;
  c.documents = seed.docsPath();
  PanelRun p(c);
  Json boxes = p.panel()["mediaBoxes"];
  EXPECT_FALSE(boxes[3]["enabled"]);
  EXPECT_TRUE(boxes[3]["checked"]);
  // The panel asks its host at each press. The same press that is ignored while a search or a fade
  // runs works once both flags are off.
  p.searching = true;
  p.release(boxes[0]);
  p.searching = false;
  p.fading = true;
  p.release(boxes[0]);
  EXPECT_FALSE(p.panel()["mediaBoxes"][0]["checked"]);
  p.fading = false;
  p.release(boxes[0]);
  EXPECT_TRUE(p.panel()["mediaBoxes"][0]["checked"]);
}

TEST(ConfigPanel, DeleteNeedsTwoInsights) {
  PanelRun p;
  auto second = shell::insights()[1];
  shell::removeInsight(shell::insights().back());
  const auto sounds = platform::sound::played().size();
  p.release(p.panel()["deleteButton"]);
  // The refused press is still heard: it plays one sound, but removes no file and logs no event.
  EXPECT_EQ(platform::sound::played().size(), sounds + 1);
  EXPECT_TRUE(p.run.docs.exists("1.eye"));
  EXPECT_TRUE(p.events().empty());
  shell::addInsight(second);
  p.release(p.panel()["deleteButton"]);
  EXPECT_FALSE(p.run.docs.exists("1.eye"));
  // One insight is left, and its id is 2.
  EXPECT_EQ(p.run.docs.read("insights.dat"), "1\n2\n");
  EXPECT_EQ(shell::insights().size(), 1u);
  EXPECT_FALSE(PanelRun::slide().opened);
  EXPECT_EQ(p.resultsForgotten, 1);
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  EXPECT_EQ(p.events(), (std::vector<std::string>{"Config: Delete Insight Monoclonal Antibodies"}));
}

TEST(ConfigPanel, PortraitPagesTurnByDragAndByTheirButtons) {
  ShellConfig c;
  c.width = 768;
  c.height = 1024;
  PanelRun p(c);
  Json d = p.panel();
  ASSERT_FALSE(d.is_null());
  EXPECT_EQ(d["page"], "keywords");
  ASSERT_EQ(d["pageButtons"].size(), 2u);
  EXPECT_DOUBLE_EQ(d["y"].get<double>(), configScreen::openY());
  EXPECT_DOUBLE_EQ(configScreen::openY(), -20 + 475);
  // Drag the body to the left past half its width.
  p.run.engine->touch(P::Began, 1, 700, 600);
  // From 700 to 250 is 450, past half of the 768 wide screen, which is 384. The finger goes there
  // in steps of 20, not in one jump.
  for (int x = 690; x >= 250; x -= 20) p.run.engine->touch(P::Moved, 1, x, 600);
  p.run.engine->touch(P::Ended, 1, 250, 600);
  p.run.frames(10);
  d = p.panel();
  EXPECT_EQ(d["page"], "filters");
  EXPECT_NEAR(d["timeSlider"]["x"].get<double>(), 384, 1e-6);
  // One tap on the filters page's button shows the keywords page.
  p.run.engine->tap(d["pageButtons"][1]["x"], d["pageButtons"][1]["y"]);
  p.run.frames(25);
  d = p.panel();
  EXPECT_EQ(d["page"], "keywords");
  EXPECT_NEAR(d["nameField"]["x"].get<double>(), 384, 1e-6);
}

TEST(ConfigPanel, NoCurrentInsightNoPanelAndRemoveAllClearsTheInput) {
  ShellRun run;
  shell::setCurrentInsight(nullptr);
  EXPECT_EQ(configScreen::create(), nullptr);
  // PanelRun makes the first insight current before it calls create, so there is a panel again.
  PanelRun p;
  p.release(p.panel()["keywordFields"][0]);
  ASSERT_NE(p.field(), nullptr);
  // Called in the middle of an entry: taking the panel away has to end the entry too, or the
  // native field would stay on the screen with no panel behind it.
  configScreen::removeAll();
  EXPECT_TRUE(configScreen::debugState().is_null());
  EXPECT_FALSE(userInput::open());
  EXPECT_EQ(platform::native::shownTextField(), nullptr);
}

}  // namespace
