// The story popup and the favourites list in the whole app, on the simulator's virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "controls/contrast.h"
#include "platform/date.h"
#include "platform/display.h"
#include "platform/json.h"
#include "stories/favouritesList.h"
#include "stories/storyPopup.h"
#include "stories/tileNews.h"
#include "tests/support/appFixture.h"
#include "shell/run.h"

using platform::Json;
using testing_support::App;

namespace {

// Builds one entry in the stored form, with every field filled. The guid, title and short link
// derive from the name, so a test can tell from any of them which story it has. The 120 repeats
// make the article 1320 characters longer, enough to need scrolling.
Json entry(const std::string& name, long long time, const std::string& link = "") {
  std::string article = "The story of " + name + ".";
  for (int i = 0; i < 120; ++i) article += " more words";
  return {{"article", article},
          {"link", link.empty() ? "http://news.example/" + name : link},
          {"shorturl", "http://s.example/" + name},
          {"mediaType", 2},
          {"categoryType", 1},
          {"text", "Headline " + name},
          {"id", 4},
          {"guid", "guid-" + name},
          {"title", "Title " + name},
          {"time", time}};
}

// The favourites file before the app starts, oldest first.
void storeFavourites(App& a, const std::vector<std::string>& names) {
  // Times run 1000, 1001 and so on in the order of the names, so the last name is the newest and
  // belongs at the top of the list.
  Json list = Json::array();
  long long t = 1000;
  for (const auto& n : names) list.push_back(entry(n, t++));
  a.docs.write("favourites.json", list.dump());
}

// Reads the file again on each call, so a test sees what was saved and not what the app holds in
// memory.
Json storedFavourites(App& a) { return Json::parse(a.docs.read("favourites.json")); }

std::vector<std::string> guids(const Json& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e["guid"]);
  return out;
}

// Taps the menu's favourites button where the dump says it is. The button shows only when a
// favourite is stored, so store one before the start. A failed assertion leaves this helper but
// not the test that called it.
void openList(App& a) {
  const auto b = a.dump()["mainMenu"]["favourites"];
  ASSERT_TRUE(b["visible"].get<bool>());
  a.sim->tap(b["x"].get<double>(), b["y"].get<double>());
  ASSERT_TRUE(favouritesList::current());
}

// Centre of row i of the list on the screen.
void tapRow(App& a, int i) {
  const auto& s = shell::screen();
  // Reading the position throws if no list is open, so the list must be showing before this helper
  // is called.
  const double scrolled = a.dump()["favouritesList"]["scrollY"].get<double>();
  // The rows start 375 above the middle of the screen and are 90 high; 45 reaches the centre of a
  // row, counted from 0. At height 768 with a scroll of 300, row 5 is at 384 - 375 + 450 + 45 -
  // 300 = 204. A row scrolled out of view gives a point outside the list.
  a.sim->tap(s.contentWidth / 2, s.contentHeight / 2 - 375 + 90 * i + 45 - scrolled);
}

// Taps the centre of the object's bounds on the screen, so it works wherever the object's groups
// have placed it. It fails on a null object instead of reading through it.
void tapObject(App& a, const platform::ObjectPtr& o) {
  ASSERT_TRUE(o);
  const auto b = o->contentBounds();
  a.sim->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
}

std::vector<std::string> rows(App& a) { return a.dump()["favouritesList"]["rows"]; }

TEST(FavouritesList, ShowsNewestFirstAndOpensARowFromItsStoredCopyWithoutARequest) {
  App a;
  storeFavourites(a, {"A", "B", "C"});
  a.docs.write("markRead.json", "{}");
  a.start();
  openList(a);
  EXPECT_EQ(rows(a), (std::vector<std::string>{"Title C", "Title B", "Title A"}));
  // Requests are counted before the tap because the app may have sent some of its own on starting;
  // only the growth matters.
  const auto before = a.dump()["requests"].size();
  tapRow(a, 1);
  // 1100 ms is 66 frames, long enough for the opening animation to reach the end values checked
  // below.
  a.sim->wait(1100);
  const auto d = a.dump();
  ASSERT_FALSE(d["storyPopup"].is_null());
  EXPECT_EQ(d["storyPopup"]["guid"], "guid-B");
  EXPECT_EQ(d["storyPopup"]["fromTile"], false);
  EXPECT_EQ(d["storyPopup"]["favePicture"], "images/resultFaveOn.png");
  EXPECT_EQ(d["storyPopup"]["textLines"][0], "The story of B. more words more words");
  // The article has 1335 characters, and a line here holds fewer than 42, so the whole text would
  // fill more than thirty lines. The dump gives ten of them.
  EXPECT_EQ(d["storyPopup"]["textLines"].size(), 10u);
  EXPECT_EQ(d["storyPopup"]["alpha"], 1.0);
  // The opening animation ends at 0.95 and not at 1, unlike a popup rebuilt by a turn, which
  // stands at 1.0.
  EXPECT_DOUBLE_EQ(d["storyPopup"]["scale"].get<double>(), 0.95);
  EXPECT_EQ(d["requests"].size(), before);
  // Opening a story from the favourites does not mark it as read, so the file stays as it was
  // written before the start.
  EXPECT_EQ(a.docs.read("markRead.json"), "{}");
  // The list stays built beneath the popup.
  EXPECT_FALSE(d["favouritesList"].is_null());
}

TEST(FavouritesList, KeepsItsScrollPositionAcrossRebuildsAndForgetsItOnClose) {
  App a;
  std::vector<std::string> names;
  // Fourteen rows of 90 make 1260, more than the list can show at once, which leaves room to
  // scroll by 300.
  for (int i = 0; i < 14; ++i) names.push_back("S" + std::to_string(i));
  storeFavourites(a, names);
  a.start();
  openList(a);
  // A finger moving up gives a negative distance, and the list's position grows by the same
  // amount.
  a.sim->scroll(512, 600, -300);
  EXPECT_EQ(a.dump()["favouritesList"]["scrollY"], 300.0);
  EXPECT_TRUE(a.dump()["storyPopup"].is_null()) << "a scroll is not a tap";
  // A story opened from the list and closed: the list is made again where it was.
  tapRow(a, 5);
  ASSERT_TRUE(storyPopup::current());
  tapObject(a, storyPopup::current()->closePic);
  EXPECT_TRUE(a.dump()["storyPopup"].is_null());
  EXPECT_EQ(a.dump()["favouritesList"]["scrollY"], 300.0);
  EXPECT_EQ(rows(a).size(), 14u);
  // A resize that keeps the orientation, then a turn: both rebuild it at the same place.
  a.sim->window(1024, 768);
  EXPECT_EQ(a.dump()["favouritesList"]["scrollY"], 300.0);
  a.sim->window(768, 1024);
  EXPECT_EQ(a.dump()["favouritesList"]["scrollY"], 300.0);
  EXPECT_EQ(a.dump()["isPortrait"], true);
  // The close control forgets it: the next opening starts at the top.
  const auto& s = shell::screen();
  // The close control has no handle here, so its place is computed: 32 in from the right edge,
  // which is 350 from the middle, and 0.59 * 64 = 37.76 above the rows. In portrait, 768x1024,
  // that is (702, 99.24).
  a.sim->tap(s.contentWidth / 2 + 350 - 32, s.contentHeight / 2 - 375 - 0.59 * 64);
  ASSERT_FALSE(favouritesList::current());
  openList(a);
  EXPECT_EQ(a.dump()["favouritesList"]["scrollY"], 0.0);
}

TEST(FavouritesList, AStoryUnfavouritedInItsPopupLeavesTheListAndTheLastOneLeavesTheMenu) {
  App a;
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("S" + std::to_string(i));
  storeFavourites(a, names);
  a.start();
  openList(a);
  a.sim->scroll(512, 600, -200);
  // With twelve stories, newest first, row 0 is S11 and row 3 is S8.
  tapRow(a, 3);  // S8
  ASSERT_EQ(a.dump()["storyPopup"]["guid"], "guid-S8");
  tapObject(a, storyPopup::current()->favePic);
  // The first tap changes the picture and the stored entry but leaves the popup open, so the list
  // is checked only once the popup has closed.
  EXPECT_EQ(a.dump()["storyPopup"]["favePicture"], "images/resultFave.png");
  tapObject(a, storyPopup::current()->closePic);
  const auto r = rows(a);
  EXPECT_EQ(r.size(), 11u);
  EXPECT_EQ(std::count(r.begin(), r.end(), "Title S8"), 0);
  // Eleven rows still leave enough height for the old position of 200, so the shorter list need
  // not move.
  EXPECT_EQ(a.dump()["favouritesList"]["scrollY"], 200.0);
  EXPECT_EQ(guids(storedFavourites(a)).size(), 11u);

  App b;
  storeFavourites(b, {"Only"});
  b.start();
  openList(b);
  tapRow(b, 0);
  tapObject(b, storyPopup::current()->favePic);
  tapObject(b, storyPopup::current()->closePic);
  // With no favourite left there is nothing to list, so closing the story leads straight back to
  // the menu, whose button is hidden too.
  const auto d = b.dump();
  EXPECT_TRUE(d["favouritesList"].is_null());
  EXPECT_TRUE(d["storyPopup"].is_null());
  EXPECT_EQ(d["currState"], "mainMenu");
  EXPECT_FALSE(d["mainMenu"]["favourites"]["visible"].get<bool>());
  // Removing the last entry leaves an empty array in the file; the file itself stays.
  EXPECT_EQ(b.docs.read("favourites.json"), "[]");
}

TEST(StoryPopup, TheFavouriteControlTogglesTheEntryAndWritesTheFileEachTime) {
  struct Case {
    const char* what;
    bool stored;  // the story is a favourite when its popup opens
    // The guids in the file, in order, after each tap. Removing a stored story and adding it again
    // puts it last: A, B becomes B, then B, A.
    std::vector<std::string> afterFirst, afterSecond;
    const char* firstPicture;
  } cases[] = {
      {"not a favourite", false, {"guid-A", "guid-B", "guid-N"}, {"guid-A", "guid-B"}, "images/resultFaveOn.png"},
      {"a favourite moves to the end", true, {"guid-B"}, {"guid-B", "guid-A"}, "images/resultFave.png"},
  };
  for (const auto& c : cases) {
    App a;
    storeFavourites(a, {"A", "B"});
    a.start();
    stories::Story s;
    s.guid = c.stored ? "guid-A" : "guid-N";
    s.title = "Title";
    s.article = "Text";
    // Opened directly with no tile, so the popup depends on nothing but the story and the stored
    // favourites.
    storyPopup::open(std::nullopt, s, true);
    tapObject(a, storyPopup::current()->favePic);
    EXPECT_EQ(guids(storedFavourites(a)), c.afterFirst) << c.what;
    EXPECT_EQ(a.dump()["storyPopup"]["favePicture"], c.firstPicture) << c.what;
    // Three virtual seconds part the second tap from the opening and the first tap, so an entry
    // stamped with either of those earlier moments would fail the time check below.
    a.sim->wait(3000);
    tapObject(a, storyPopup::current()->favePic);
    const auto list = storedFavourites(a);
    EXPECT_EQ(guids(list), c.afterSecond) << c.what;
    EXPECT_NE(a.dump()["storyPopup"]["favePicture"], c.firstPicture) << c.what;
    // The entry made by the second tap carries the moment of that tap.
    if (c.stored) {
      EXPECT_EQ(list.back()["time"], platform::DateTime::now().toEpochSeconds());
      EXPECT_GE(list.back()["time"].get<long long>(), (platform::DateTime{2026, 12, 23, 9, 7, 8}.toEpochSeconds()));
    }
    // The favourites held in memory and the file must agree after the second tap, in fields and in
    // order.
    EXPECT_EQ(a.dump()["favourites"], list) << c.what;
  }
}

TEST(StoryPopup, ViewOpensTheEncodedLinkAndClosesShareOpensTheSharePopup) {
  App a;
  a.docs.write("favourites.json", Json::array({entry("A", 1, "https://news.example/a/b?x=1&y=2 z")}).dump());
  a.start();
  openList(a);
  tapRow(a, 0);
  tapObject(a, storyPopup::current()->sharePic);
  auto d = a.dump();
  EXPECT_TRUE(d["storyPopup"].is_null());
  ASSERT_FALSE(d["sharePopup"].is_null());
  EXPECT_EQ(d["analytics"].back(), "News Tile: Clicked Share Button");
  a.sim->keyBack();  // closes the share popup only
  ASSERT_TRUE(a.dump()["sharePopup"].is_null());
  // The row can be tapped again because the list was kept when the story gave way to the share
  // popup.
  tapRow(a, 0);
  tapObject(a, storyPopup::current()->viewPic);
  d = a.dump();
  EXPECT_TRUE(d["storyPopup"].is_null());
  // Stops the test if nothing was opened, since taking the last element of an empty array is not
  // defined.
  ASSERT_FALSE(d["openedURLs"].empty());
  // The characters =, & and the space are replaced, while the colon, slashes and question mark
  // stay, so the address still works as one.
  EXPECT_EQ(d["openedURLs"].back(), "https://news.example/a/b?x%3D1%26y%3D2+z");
  EXPECT_EQ(d["analytics"].back(), "News Tile: Clicked View Button");
  // The list is back beneath, as after the close control.
  EXPECT_FALSE(d["favouritesList"].is_null());
}

// Back on the menu closes what is shown first: the story over the list, the list, then asks to exit.
TEST(FavouritesList, TheBackKeyClosesTheStoryThenTheListThenAsksToExit) {
  App a;
  storeFavourites(a, {"A", "B"});
  a.start();
  openList(a);
  tapRow(a, 0);
  ASSERT_TRUE(storyPopup::current());
  a.sim->keyBack();
  EXPECT_FALSE(storyPopup::current());
  EXPECT_TRUE(favouritesList::current());
  EXPECT_TRUE(a.dump()["alert"].is_null());
  // The alert is checked after each press to show that a press closes one thing and does not pass
  // on to what lies beneath.
  a.sim->keyBack();
  EXPECT_FALSE(favouritesList::current());
  EXPECT_TRUE(a.dump()["alert"].is_null());
  a.sim->keyBack();
  EXPECT_EQ(a.dump()["alert"]["title"], "Exit?");
}

// Both controls leave no story open behind them, so the next back key acts on what is shown.
TEST(StoryPopup, TheWordsOfTheMatchedKeywordsAreMarkedInTheirOwnReadableColours) {
  // Both orientations are tried because they wrap the text differently, and a mark has to follow
  // its word to the line where it lands.
  for (auto [w, h] : {std::pair{1024, 768}, std::pair{768, 1024}}) {
    App a;
    a.w = w;
    a.h = h;
    a.start();
    stories::Story s;
    s.guid = "guid-A";
    s.title = "Title";
    s.article = "Biosimilars of ADALIMUMAB reach Europe; antibiosimilars do not. A biosimilar of adalimumab.";
    // This list and the next run in parallel: the keyword at an index belongs to the slot at the
    // same index. Slots 2 and 0 come out of order, so using the position instead of the slot would
    // show in the marks.
    s.matchedKeywords = {"adalimumab", "biosimilars"};
    s.keywordSlots = {2, 0};  // the Insight's third and first keywords
    storyPopup::open(std::nullopt, s, true);
    const Json p = a.dump()["storyPopup"];
    std::vector<std::pair<std::string, int>> marks;
    std::set<std::vector<int>> colours;
    for (const auto& m : p["keywordMarks"]) {
      marks.emplace_back(m["word"], m["slot"]);
      colours.insert(m["colour"].get<std::vector<int>>());
      EXPECT_GE(m["contrast"].get<double>(), 4.5) << m;
      const auto c = m["colour"].get<std::vector<int>>();
      // The ratio is worked out again from the colour itself, so the test does not rely only on
      // the figure in the dump. 4.5 is the WCAG AA minimum for body text.
      EXPECT_GE(contrast::ratio({c[0], c[1], c[2]}, {255, 255, 255}), 4.5) << m;
    }
    // Whole words, any case: "antibiosimilars" and "biosimilar" are other words.
    EXPECT_EQ(marks, (std::vector<std::pair<std::string, int>>{{"Biosimilars", 0}, {"ADALIMUMAB", 2}, {"adalimumab", 2}}))
        << w;
    // Three marks but two colours: both spellings of adalimumab share the colour of their slot.
    EXPECT_EQ(colours.size(), 2u);
    // The lines read as they did; the marks are drawn where their words are.
    std::string lines;
    for (const auto& l : p["textLines"]) lines += l.get<std::string>() + " ";
    EXPECT_NE(lines.find("Biosimilars of ADALIMUMAB"), std::string::npos) << lines;
    std::vector<platform::TextPtr> drawn;
    // Named as a std::function so that it can call itself while going down through nested groups.
    // Children are visited in order, so the marks are collected in that order.
    std::function<void(const platform::ObjectPtr&)> walk = [&](const platform::ObjectPtr& o) {
      if (auto t = std::dynamic_pointer_cast<platform::Text>(o); t && t->name == "keywordMark") drawn.push_back(t);
      if (auto g = std::dynamic_pointer_cast<platform::Group>(o))
        for (const auto& c : g->children()) walk(c);
    };
    walk(storyPopup::current()->text);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0]->text(), "Biosimilars");
    // Both words stand on the first line even in portrait, 25 characters against a limit of 30, so
    // the second mark must begin to the right of where the first one ends.
    EXPECT_GT(drawn[1]->x(), drawn[0]->x() + drawn[0]->width());
    storyPopup::close();
    // A story without matched keywords (a favourite, an older server) marks nothing.
    s.matchedKeywords.clear();
    s.keywordSlots.clear();
    storyPopup::open(std::nullopt, s, true);
    EXPECT_EQ(a.dump()["storyPopup"]["keywordMarks"], Json::array());
  }
}

TEST(StoryPopup, CloseAndViewLeaveNoStoryOpen) {
  for (const char* control : {"close", "view"}) {
    App a;
    a.start();
    stories::Story s;
    s.guid = "guid-A";
    s.link = "https://news.example/a";
    s.title = "Title";
    s.article = "Text";
    bool left = false;
    tileNews::MapLink link;
    // The flag is set only if the popup reports that its story was left, so it tells a proper
    // close from a popup that merely vanished.
    link.storyLeft = [&left] { left = true; };
    tileNews::setMapLink(link);
    storyPopup::open(std::nullopt, s, true);
    auto* p = storyPopup::current();
    // The control is compared as a string, since comparing two character pointers would compare
    // addresses.
    tapObject(a, std::string(control) == "view" ? p->viewPic : p->closePic);
    EXPECT_TRUE(a.dump()["storyPopup"].is_null()) << control;
    EXPECT_TRUE(left) << control;  // the map forgets the story it would open again
  }
}

TEST(StoryPopup, TurningTheDeviceRebuildsThePopupOverTheListAtOnceAndAClosedOneStaysClosed) {
  App a;
  storeFavourites(a, {"A", "B"});
  a.start();
  openList(a);
  tapRow(a, 0);
  a.sim->frames(3);  // mid-way through its opening
  // Moves the text by 120 first, so that the zero position found after the turn shows a real reset
  // and not a text that never moved.
  a.sim->scroll(300, 400, -120);
  a.sim->window(768, 1024);
  auto d = a.dump();
  ASSERT_FALSE(d["storyPopup"].is_null());
  EXPECT_EQ(d["storyPopup"]["guid"], "guid-B");
  EXPECT_EQ(d["storyPopup"]["alpha"], 1.0);
  // A rebuilt popup skips the animation and stands at full size and opacity at once, though it was
  // turned only a few frames into its opening.
  EXPECT_EQ(d["storyPopup"]["scale"], 1.0);
  EXPECT_EQ(d["storyPopup"]["scrollY"], 0.0);
  EXPECT_EQ(storyPopup::current()->text->alpha(), 1.0);
  EXPECT_FALSE(d["favouritesList"].is_null());
  // Portrait wraps the story at 30 characters a line.
  for (const auto& line : d["storyPopup"]["textLines"]) EXPECT_LE(line.get<std::string>().size(), 30u);
  // The popup lies above the list.
  const auto& root = shell::screen().topLayer->parent();
  // Children of one parent are drawn in index order, so the higher index lies on top. The
  // comparison means something only because both share this root.
  EXPECT_GT(root->indexOf(storyPopup::current()->group.get()), root->indexOf(shell::screen().topLayer.get()));

  tapObject(a, storyPopup::current()->closePic);
  // A second turn must bring back the list alone; a closed popup may leave nothing behind from
  // which it could be rebuilt.
  a.sim->window(1024, 768);
  d = a.dump();
  EXPECT_TRUE(d["storyPopup"].is_null());
  EXPECT_FALSE(d["favouritesList"].is_null());
}

TEST(StoryPopup, TheTextScrollsUpUnderAFingerAndTheWheelAndTheScriptCommandDoesTheSame) {
  App a;
  storeFavourites(a, {"Long"});
  a.start();
  // The script opens the list by fixed landscape coordinates, so moving the favourites button in
  // the menu means changing them here too.
  std::istringstream script("tap 140 560\nframes 2\n");
  std::string error;
  ASSERT_EQ(a.sim->run(script, error), 0) << error;
  tapRow(a, 0);
  a.sim->wait(1100);
  std::istringstream scroll("scroll 200 400 -100\n");
  ASSERT_EQ(a.sim->run(scroll, error), 0) << error;
  EXPECT_EQ(a.dump()["storyPopup"]["scrollY"], 100.0);
  // A positive wheel distance takes the text back down: 100 - 60 = 40. A finger's movement has the
  // same sign.
  a.sim->engine().wheel(200, 400, 60);
  EXPECT_EQ(a.dump()["storyPopup"]["scrollY"], 40.0);
  // The list beneath the popup does not move with it.
  EXPECT_EQ(a.dump()["favouritesList"]["scrollY"], 0.0);
  std::istringstream bad("scroll 1 2\n");
  // The command lacks its third number, and a script that cannot be read gives 2 where a good one
  // gives 0.
  EXPECT_EQ(a.sim->run(bad, error), 2);
}

}  // namespace
