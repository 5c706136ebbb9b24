// Why a tile is on the map and what muted words left out, end to end in the simulator over
// loopback to a scripted search service.
#include <gtest/gtest.h>

#include "shell/run.h"
#include "tests/map/mapFixture.h"

namespace {

using testing_support::MapApp;
using testing_support::ScriptedPeer;
using testing_support::results;
using testing_support::stories;
using P = platform::TouchEvent::Phase;

const std::string kWhy = "<why:matched xmlns:why=\"urn:orvena:why\">";

// Twenty results; the first story (or every one) matched both of the Insight's keywords.
std::string answer(const std::string& channelExtra = "", bool every = false) {
  std::string body = results(stories(20));
  const std::string matched =
      kWhy + "<why:keyword>Monoclonal Antibodies</why:keyword><why:keyword>adalimumab</why:keyword></why:matched></item>";
  for (std::size_t at = body.find("</item>"); at != std::string::npos; at = body.find("</item>", at + matched.size())) {
    body.replace(at, 7, matched);
    if (!every) break;
  }
  if (!channelExtra.empty()) body.replace(body.find("<item>"), 0, channelExtra);
  return body;
}

struct WhyApp : MapApp {
  explicit WhyApp(std::vector<std::string> muted = {}) {
    startWith(std::make_unique<ScriptedPeer>());
    sim->frames(2);
    auto& in = *shell::insights().front();
    in.keywords = {"Monoclonal Antibodies", "adalimumab"};
    in.mutedWords = std::move(muted);
  }
  platform::Json why() { return map()["whyHere"]; }
  platform::Json firstTile() { return map()["tiles"][0]; }
};

TEST(WhyHere, TheMapSaysHowManyStoriesMutedWordsLeftOutOnlyWhenTheServerSays) {
  struct Case {
    std::vector<std::string> muted;
    std::string channelExtra;
    std::string note;  // "" for none
  } cases[] = {
      {{"gossip", "celebrity news"}, "<why:muted xmlns:why=\"urn:orvena:why\">3</why:muted>", "3 stories left out by muted words"},
      {{"gossip"}, "<why:muted xmlns:why=\"urn:orvena:why\">1</why:muted>", "1 story left out by muted words"},
      {{"gossip"}, "<why:muted xmlns:why=\"urn:orvena:why\">0</why:muted>", ""},
      // A server that does not know the key answers as it always did: the map says nothing.
      {{"gossip"}, "", ""},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    WhyApp a(c.muted);
    ASSERT_TRUE(a.openWithResults(0, 0, answer(c.channelExtra)));
    const std::string url = a.dump()["requests"].back()["url"];
    if (c.muted.empty())
      EXPECT_EQ(url.find("muted="), std::string::npos) << url;
    else
      EXPECT_NE(url.find("&muted=gossip"), std::string::npos) << url;
    EXPECT_EQ(a.tiles(), 20u);
    const auto note = a.why()["leftOut"];
    if (c.note.empty()) {
      EXPECT_TRUE(note.is_null()) << note;
    } else {
      ASSERT_FALSE(note.is_null()) << c.note;
      EXPECT_EQ(note["text"], c.note);
      // At the foot of the screen, on it.
      EXPECT_GT(note["y"].get<double>(), shell::screen().maxVisY - 60);
    }
    // The map left: the note goes with it.
    a.sim->keyBack();
    for (const auto& o : shell::screen().topLayer->children()) EXPECT_NE(o->name, "whyHere") << c.note;
  }
}

TEST(WhyHere, ALongPressOnATileSaysInOneLineWhyItSitsOnItsRing) {
  WhyApp a;
  ASSERT_TRUE(a.openWithResults(0, 0, answer()));
  a.sim->frames(30);
  auto t = a.firstTile();
  EXPECT_EQ(t["matchedKeywords"], (platform::Json{"Monoclonal Antibodies", "adalimumab"}));
  EXPECT_EQ(a.map()["tiles"][1]["matchedKeywords"], platform::Json::array());
  const double x = t["screenX"], y = t["screenY"];
  auto& e = a.sim->engine();

  // Lifted too soon, or moved away: no line.
  e.touch(P::Began, 1, x, y);
  a.sim->wait(400);
  e.touch(P::Ended, 1, x, y);
  a.sim->wait(400);
  EXPECT_TRUE(a.why()["line"].is_null());
  e.touch(P::Began, 1, x, y);
  e.touch(P::Moved, 1, x + 30, y);
  a.sim->wait(800);
  e.touch(P::Ended, 1, x + 30, y);
  EXPECT_TRUE(a.why()["line"].is_null());
  // Two fingers are a pinch.
  e.touch(P::Began, 1, x, y);
  e.touch(P::Began, 2, x + 100, y);
  a.sim->wait(800);
  e.touch(P::Ended, 2, x + 100, y);
  e.touch(P::Ended, 1, x, y);
  EXPECT_TRUE(a.why()["line"].is_null());

  // Resting: the line, above the tile; the tap of the lifting does not glide the map to it.
  a.sim->frames(30);
  t = a.firstTile();
  const double tx = t["screenX"], ty = t["screenY"];
  e.touch(P::Began, 1, tx, ty);
  a.sim->wait(700);
  const auto line = a.why()["line"];
  ASSERT_FALSE(line.is_null());
  EXPECT_EQ(line["text"], "matched: Monoclonal Antibodies, adalimumab \xc2\xb7 ring 1 of 3 by relevance");
  EXPECT_LT(line["y"].get<double>(), ty);
  e.touch(P::Ended, 1, tx, ty);
  e.tap(tx, ty);
  EXPECT_FALSE(a.map()["cameraMoveToCoords"].get<bool>());
  // It goes after a while, or at the next touch; a tap then glides as ever.
  a.sim->wait(4100);
  EXPECT_TRUE(a.why()["line"].is_null());
  a.sim->frames(2);
  t = a.firstTile();
  e.touch(P::Began, 1, t["screenX"], t["screenY"]);
  e.touch(P::Ended, 1, t["screenX"], t["screenY"]);
  e.tap(t["screenX"], t["screenY"]);
  EXPECT_TRUE(a.map()["cameraMoveToCoords"].get<bool>());

  // Another story: the ring alone when the server named no keyword.
  a.sim->wait(3000);
  bool found = false;
  const auto tiles = a.map()["tiles"];
  for (std::size_t i = 1; i < tiles.size(); ++i) {
    const auto& other = tiles[i];
    if (!other["isVisible"].get<bool>()) continue;
    const double ox = other["screenX"], oy = other["screenY"];
    if (ox < 150 || ox > 874 || oy < 150 || oy > 618) continue;
    e.touch(P::Began, 1, ox, oy);
    a.sim->wait(700);
    ASSERT_FALSE(a.why()["line"].is_null());
    EXPECT_EQ(a.why()["line"]["text"], "ring " + std::to_string(other["ring"].get<int>()) + " of 3 by relevance");
    e.touch(P::Ended, 1, ox, oy);
    found = true;
    break;
  }
  EXPECT_TRUE(found);
}

TEST(WhyHere, OnlyTheLargeLevelOfDetailNamesTheMatchedKeywords) {
  WhyApp a;
  ASSERT_TRUE(a.openWithResults(0, 0, answer("", true)));
  a.sim->frames(30);
  const auto t = a.firstTile();
  ASSERT_FALSE(t["keywordsLine"].is_null());
  EXPECT_EQ(t["lod"], "large");
  EXPECT_TRUE(t["keywordsLine"]["visible"]);
  // Under the headline, inside the disc.
  EXPECT_GT(t["keywordsLine"]["bounds"]["yMin"].get<double>(), t["screenY"].get<double>());
  EXPECT_LT(t["keywordsLine"]["bounds"]["yMax"].get<double>(), t["disc"]["yMax"].get<double>());
  // Every tile drawn smaller keeps it hidden.
  int smaller = 0;
  const auto tiles = a.map()["tiles"];
  for (const auto& other : tiles) {
    if (other["lod"] == "large" || other["lod"] == "none") continue;
    ++smaller;
    ASSERT_FALSE(other["keywordsLine"].is_null());
    EXPECT_FALSE(other["keywordsLine"]["visible"]) << other["lod"];
  }
  EXPECT_GT(smaller, 5);
}

}  // namespace
