// Stories on the map across visits: the "new" marks, each story's place, one tile per story.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "map/mapModel.h"
#include "shell/run.h"
#include "shell/seenStories.h"
#include "tests/map/mapFixture.h"

namespace {

using platform::Json;
using testing_support::MapApp;
using testing_support::ScriptedPeer;
using testing_support::Story;
using testing_support::results;
using testing_support::stories;

Json tileOf(const Json& map, const std::string& guid) {
  for (const auto& t : map["tiles"])
    if (t["guid"] == guid) return t;
  return nullptr;
}

// The tile's picture is drawn (its icons and words stay while the float takes it off screen).
bool drawn(const Json& t) { return t["lod"] != "none" && !t["icons"].empty(); }

std::map<std::string, bool> newByGuid(const Json& map) {
  std::map<std::string, bool> out;
  for (const auto& t : map["tiles"]) out[t["guid"]] = t["new"];
  return out;
}

// The app on its main menu, opening Insight 0 visit after visit, each search answered by the test.
struct Visits : MapApp {
  std::size_t searches = 0;
  explicit Visits(const Json& edition = Json::object()) {
    startWith(std::make_unique<ScriptedPeer>(), edition);
    sim->frames(2);
  }
  Json visit(const std::vector<Story>& s) {
    EXPECT_TRUE(openWithResults(0, searches++, results(s)));
    sim->frames(40);
    return map();
  }
  void leave() {
    sim->keyBack();
    sim->frames(2);
    EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  }
  // Glides the story's tile to the centre and opens it.
  void open(const std::string& guid) {
    auto t = tileOf(map(), guid);
    ASSERT_TRUE(t.is_object()) << guid;
    sim->tap(t["screenX"], t["screenY"]);
    sim->frames(60);
    t = tileOf(map(), guid);
    sim->tap(t["screenX"], t["screenY"]);
    sim->frames(2);
    ASSERT_TRUE(map()["lastTileOpened"].is_string()) << guid;
  }
};

TEST(StoriesOnTheMap, AreNewUntilOpenedOrTheMapIsLeftTwiceAndTheFileRemembersThem) {
  Visits v;
  const auto five = stories(5);
  auto m = v.visit(five);
  for (const auto& t : m["tiles"]) {
    EXPECT_TRUE(t["new"]) << t["guid"];
    EXPECT_EQ(t["newMark"], drawn(t)) << t["guid"];
  }
  const std::string opened = five[0].guid;
  v.open(opened);
  EXPECT_FALSE(tileOf(v.map(), opened)["new"]);
  EXPECT_FALSE(tileOf(v.map(), opened)["newMark"]);
  v.sim->keyBack();  // the story (or the failure to fetch it) first
  v.sim->frames(30);
  if (shell::currentState() == shell::State::cloudView) v.leave();

  auto six = five;
  six.push_back(stories(6)[5]);
  m = v.visit(six);
  auto expected = std::map<std::string, bool>{};
  for (const auto& s : six) expected[s.guid] = s.guid != opened;
  EXPECT_EQ(newByGuid(m), expected) << "left once: still new, but the opened one";
  v.leave();

  m = v.visit(six);
  for (const auto& s : six) expected[s.guid] = s.guid == six[5].guid;
  EXPECT_EQ(newByGuid(m), expected) << "left twice: only the one shown since";
  for (const auto& t : m["tiles"]) EXPECT_EQ(t["newMark"], t["new"].get<bool>() && drawn(t)) << t["guid"];

  // The record is in the documents folder, and a new start reads it.
  ASSERT_TRUE(v.docs.exists(seenStories::kFileName));
  v.leave();
  v.startAt(v.peer->host());
  v.sim->frames(2);
  m = v.visit(six);
  for (const auto& s : six) expected[s.guid] = false;
  EXPECT_EQ(newByGuid(m), expected) << "after a restart, left three times";
}

TEST(StoriesOnTheMap, AMarkGoesAlsoFromATileItsFloatHoldsOffScreen) {
  Visits v;
  v.visit(stories(3));
  auto& t = *mapModel::model().tiles.front().story;
  ASSERT_TRUE(t.newMark);
  t.group->setVisible(false);  // as off screen: its picture is kept for its return
  t.setNew(false);
  EXPECT_FALSE(t.newMark);
  t.group->setVisible(true);
  t.setNew(true);
  EXPECT_TRUE(t.newMark);
}

TEST(StoriesOnTheMap, ADeletedInsightTakesWhatItsMapShowedWithIt) {
  Visits v;
  v.visit(stories(3));
  const std::string id = std::to_string(v.dump()["currInsight"].get<int>());
  ASSERT_TRUE(Json::parse(v.docs.read(seenStories::kFileName)).contains(id));
  const Json tab = v.dump()["configPanel"]["tab"];
  v.sim->tap(tab["x"].get<double>(), tab["y"].get<double>() + 30);
  v.sim->frames(60);
  ASSERT_TRUE(v.dump()["configPanel"]["opened"]);
  const Json del = v.dump()["configPanel"]["deleteButton"];
  v.sim->tap(del["x"].get<double>(), del["y"].get<double>());
  v.sim->frames(3);
  ASSERT_EQ(shell::currentState(), shell::State::mainMenu);
  EXPECT_FALSE(Json::parse(v.docs.read(seenStories::kFileName)).contains(id));
}

TEST(StoriesOnTheMap, AStoryReadOrSeenUnderOneCopyIsSoUnderAnotherThatLeadsItNextTime) {
  Visits v;
  auto s = stories(4);
  s[2].title = s[3].title = "Same story, two sources";
  // The first visit: copy 2 leads; it is read, and the map left twice.
  auto m = v.visit(s);
  ASSERT_EQ(m["tiles"].size(), 3u);
  EXPECT_EQ(tileOf(m, s[2].guid)["copies"], Json({s[2].guid, s[3].guid}));
  shell::setMarkRead(s[2].guid);
  v.leave();
  v.visit(s);
  v.leave();
  // Now copy 3 ranks first: its tile is read and not new.
  std::swap(s[2], s[3]);
  m = v.visit(s);
  const auto t = tileOf(m, s[2].guid);
  ASSERT_TRUE(t.is_object());
  EXPECT_EQ(t["backgroundAlpha"], shell::settings().tileFadeAlpha);
  EXPECT_FALSE(t["new"]);
  EXPECT_TRUE(tileOf(m, s[0].guid)["backgroundAlpha"] == 1.0);
}

// Two drawings of twenty stories, the second with the stories of rings 1 and 2 reordered within
// them or not: whether each story's home is the same in both.
std::map<std::string, bool> samePlaceTwice(const Json& edition, bool reorder) {
  Visits v(edition);
  auto s = stories(20);
  const auto first = v.visit(s);
  v.leave();
  if (reorder) {
    std::swap(s[0], s[2]);
    std::reverse(s.begin() + 3, s.begin() + 10);
  }
  const auto again = v.visit(s);
  EXPECT_EQ(first["tiles"].size(), 20u);
  std::map<std::string, bool> out;
  for (const auto& t : first["tiles"]) {
    const auto u = tileOf(again, t["guid"]);
    if (!u.is_object()) continue;
    EXPECT_EQ(u["ring"], t["ring"]) << t["guid"];  // rings fill by relevance either way
    out[t["guid"]] = u["originalX"] == t["originalX"] && u["originalY"] == t["originalY"];
  }
  EXPECT_EQ(out.size(), 20u);
  return out;
}

TEST(StoriesOnTheMap, WithKeptPlacesTheSameResultsPutEachStoryWhereItWasAlsoInAnotherOrderWithinItsRing) {
  for (bool reorder : {false, true})
    for (const auto& [guid, same] : samePlaceTwice({{"ringsKeepPlaces", true}}, reorder))
      EXPECT_TRUE(same) << guid << (reorder ? " reordered" : "");
}

TEST(StoriesOnTheMap, ByDefaultEveryDrawingOfTheSameResultsLaysTheRingsOutAfresh) {
  for (const auto& [guid, same] : samePlaceTwice(Json::object(), false)) EXPECT_FALSE(same) << guid;
}

// The results with each story's link in place of the one made from its guid.
std::string withLinks(const std::vector<Story>& s, const std::vector<std::string>& links) {
  std::string doc = results(s);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::string made = "<link>" + s[i].guid + "/page</link>";
    doc.replace(doc.find(made), made.size(), "<link>" + links[i] + "</link>");
  }
  return doc;
}

TEST(StoriesOnTheMap, OneStoryFromThreeSourcesIsOneTileNamingThemAndThePopupListsThem) {
  Visits v;
  auto s = stories(6);
  std::vector<std::string> links;
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i].guid = "http://" + v.peer->host() + "/story/" + std::to_string(i);
    links.push_back("https://source" + std::to_string(i) + ".example/a/" + std::to_string(i));
  }
  // The same headline within a day from two more sources (one in capitals), and the same page
  // again behind tracking parameters.
  s[3].title = "FDA APPROVES FIRST BIOSIMILAR.";
  s[1].title = s[4].title = "FDA approves first biosimilar";
  s[4].updated = "2026-12-20T21:00:00";
  links[1] = "https://www.pharmaledger.example/news/fda";
  links[3] = "https://biopharma-daily.example/n/77";
  links[4] = "https://chirp.example/p/5";
  links[5] = "https://pharmaledger.example/news/fda/?utm_source=rss";
  ASSERT_TRUE(v.openWithResults(0, v.searches++, withLinks(s, links)));
  v.sim->frames(40);
  const auto m = v.map();
  ASSERT_EQ(m["tiles"].size(), 3u);
  const auto t = tileOf(m, s[1].guid);
  ASSERT_TRUE(t.is_object());
  EXPECT_EQ(t["sources"], Json({"pharmaledger.example", "biopharma-daily.example", "chirp.example"}));
  EXPECT_EQ(t["sourcesLabel"], t["lod"] == "none" ? "" : "3 sources");
  EXPECT_EQ(tileOf(m, s[0].guid)["sources"], Json({"source0.example"}));
  EXPECT_EQ(tileOf(m, s[0].guid)["sourcesLabel"], "");
  for (int gone : {3, 4, 5}) EXPECT_TRUE(tileOf(m, s[std::size_t(gone)].guid).is_null()) << gone;

  // Opened from its tile, the story names the three above its text.
  v.open(s[1].guid);
  ASSERT_TRUE(v.pump([&] { return v.peer->count() == 2; }));
  v.peer->answer(1, "<rss><channel><item><dodid:content>The agency approved it.</dodid:content></item></channel></rss>");
  ASSERT_TRUE(v.pump([&] {
    v.sim->frames(1);
    return v.dump()["storyPopup"].is_object();
  }));
  const auto popup = v.dump()["storyPopup"];
  EXPECT_EQ(popup["sources"], t["sources"]);
  EXPECT_EQ(popup["sourcesLines"], Json({"3 sources:", "pharmaledger.example", "biopharma-daily.example", "chirp.example"}));
}

}  // namespace
