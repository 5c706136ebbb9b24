// Opening a story from the map: one fetch per tile by its guid, the page file, the read mark,
// the failures, the back key and a turn of the device, over loopback.
#include <gtest/gtest.h>

#include "shell/run.h"
#include "stories/storyPopup.h"
#include "stories/storyReader.h"
#include "stories/tileNews.h"
#include "tests/map/mapFixture.h"
#include "tests/platform/loopbackServer.h"

namespace {

using testing_support::LoopbackServer;
using testing_support::MapApp;
using testing_support::ScriptedPeer;
using platform::Json;

// As the XML reader gives it: one level of escapes turned into characters.
const std::string kContent = "<p>Full text &amp; more</p> " + std::string(30, 'w');
const std::string kDocument = "<rss><channel><item><description>short</description><dodid:content>" +
                              std::string("&lt;p&gt;Full text &amp;amp; more&lt;/p&gt; ") + std::string(30, 'w') +
                              "</dodid:content></item></channel></rss>";

// Five stories whose guids point at the given content host.
std::string resultsAt(const std::string& contentBase) {
  auto list = testing_support::stories(5);
  for (std::size_t i = 0; i < list.size(); ++i) list[i].guid = contentBase + "/doc/" + std::to_string(i + 1);
  return testing_support::results(list);
}

const Json* tileWithGuid(const Json& tiles, const std::string& guid) {
  for (const auto& t : tiles)
    if (t["guid"] == guid) return &t;
  return nullptr;
}

// Brings the tile of this guid to the centre and taps it again there.
void openTile(MapApp& a, const std::string& guid) {
  auto m = a.map();
  const auto* t = tileWithGuid(m["tiles"], guid);
  ASSERT_TRUE(t);
  a.sim->tap((*t)["screenX"], (*t)["screenY"]);
  a.sim->frames(60);
  m = a.map();
  t = tileWithGuid(m["tiles"], guid);
  ASSERT_TRUE((*t)["centered"].get<bool>());
  a.sim->tap((*t)["screenX"], (*t)["screenY"]);
}

struct Opened {
  MapApp a;
  std::unique_ptr<ScriptedPeer> content;
  std::string guid;
  void start(std::unique_ptr<ScriptedPeer> c, const std::string& base) {
    content = std::move(c);
    a.startWith(std::make_unique<ScriptedPeer>());
    a.sim->frames(2);
    ASSERT_TRUE(a.openWithResults(0, 0, resultsAt(base)));
    a.sim->frames(40);
    guid = base + "/doc/1";
  }
  bool popupShown() {
    return a.pump([&] {
      a.sim->frames(1);
      return !a.dump()["storyPopup"].is_null();
    });
  }
};

TEST(StoryReader, TheFirstOpeningFetchesOnceWritesThePageAndMarksTheStoryReadAndReopeningSendsNothing) {
  Opened o;
  auto content = std::make_unique<ScriptedPeer>([](const std::string&) { return kDocument; });
  const std::string base = "http://" + content->host();
  o.start(std::move(content), base);
  openTile(o.a, o.guid);
  EXPECT_TRUE(tileNews::storyOpen());
  ASSERT_TRUE(o.popupShown());
  EXPECT_EQ(o.content->count(), 1u);
  EXPECT_EQ(o.content->request(0), "GET /doc/1 HTTP/1.1");
  auto d = o.a.dump();
  EXPECT_EQ(d["storyPopup"]["guid"], o.guid);
  EXPECT_EQ(d["storyPopup"]["fromTile"], true);
  // The popup shows the article as plain text: the markup, and the escape inside it, as they are.
  EXPECT_EQ(d["storyPopup"]["textLines"][0], "<p>Full text &amp; more</p>");
  EXPECT_FALSE(d["activityIndicator"].get<bool>());
  EXPECT_TRUE(d["currTileNewsOpened"].get<bool>());
  // The page file of the tile's id holds the content as it came, markup and all.
  const auto id = tileWithGuid(d["map"]["tiles"], o.guid)->at("id").get<int>();
  EXPECT_EQ(o.a.docs.read(std::to_string(id) + ".html"), storyReader::pageText(kContent));
  EXPECT_TRUE(Json::parse(o.a.docs.read("markRead.json")).contains(o.guid));
  EXPECT_DOUBLE_EQ(tileWithGuid(d["map"]["tiles"], o.guid)->at("backgroundAlpha").get<double>(), 0.42);

  // Closed with its control: the map is free, the tile stays centred and settles.
  const double zBefore = o.a.map()["camera"]["z"];
  o.a.sim->wait(1100);
  const auto b = storyPopup::current()->closePic->contentBounds();
  o.a.sim->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  d = o.a.dump();
  EXPECT_TRUE(d["storyPopup"].is_null());
  EXPECT_FALSE(d["currTileNewsOpened"].get<bool>());
  EXPECT_TRUE(d["map"]["lastTileOpened"].is_null());
  EXPECT_TRUE(tileWithGuid(d["map"]["tiles"], o.guid)->at("centered").get<bool>());
  EXPECT_DOUBLE_EQ(tileWithGuid(d["map"]["tiles"], o.guid)->at("scale").get<double>(), 1.2 * 0.65);
  EXPECT_EQ(d["map"]["camera"]["z"], zBefore);
  o.a.sim->wait(700);
  EXPECT_NEAR(tileWithGuid(o.a.map()["tiles"], o.guid)->at("scale").get<double>(), 0.65, 0.05);

  // Reopened: the popup at once, from the kept article, with no second request.
  o.a.sim->tap(tileWithGuid(o.a.map()["tiles"], o.guid)->at("screenX"), tileWithGuid(o.a.map()["tiles"], o.guid)->at("screenY"));
  EXPECT_FALSE(o.a.dump()["storyPopup"].is_null());
  o.a.sim->idle();
  EXPECT_EQ(o.content->count(), 1u);
}

TEST(StoryReader, AFailedFetchSaysSoForASecondOpensNothingAndTheNextTapFetchesAgain) {
  struct Case {
    const char* what;
    int status;
    std::string body;
  } cases[] = {
      {"404", 404, kDocument},
      {"not XML", 200, "<html><body>Gateway"},
      {"no item", 200, "<rss><channel><title>none</title></channel></rss>"},
      {"no channel", 200, "<rss><item><description>d</description></item></rss>"},
  };
  for (const auto& c : cases) {
    LoopbackServer server(LoopbackServer::Mode::Answer, c.status, c.body);
    Opened o;
    o.start(nullptr, "http://127.0.0.1:" + std::to_string(server.port()));
    openTile(o.a, o.guid);
    ASSERT_TRUE(o.a.pump([&] {
      o.a.sim->frames(1);
      return o.a.dump()["statusBox"]["type"] == "BAD_SERVER_RESPONSE";
    })) << c.what;
    auto d = o.a.dump();
    EXPECT_EQ(d["statusBox"]["lines"], Json::array({"Article currently unavailable"})) << c.what;
    EXPECT_TRUE(d["statusBox"]["showing"] || d["statusBox"]["opened"]) << c.what;
    EXPECT_TRUE(d["storyPopup"].is_null()) << c.what;
    EXPECT_FALSE(d["currTileNewsOpened"].get<bool>()) << c.what;
    EXPECT_FALSE(d["activityIndicator"].get<bool>()) << c.what;
    EXPECT_FALSE(o.a.docs.exists("0.html")) << c.what;
    o.a.sim->wait(1600);
    d = o.a.dump();
    EXPECT_FALSE(d["statusBox"]["visible"].get<bool>() && d["statusBox"]["opened"].get<bool>()) << c.what;
    // No article was kept: the tile fetches again.
    const auto* t = tileWithGuid(d["map"]["tiles"], o.guid);
    o.a.sim->tap((*t)["screenX"], (*t)["screenY"]);
    o.a.sim->idle();
    EXPECT_EQ(server.requests().size(), 2u) << c.what;
  }
}

TEST(StoryReader, TheBackKeyClosesTheStoryAndLeavesTheMapWithTheTileCentred) {
  Opened o;
  auto content = std::make_unique<ScriptedPeer>([](const std::string&) { return kDocument; });
  const std::string base = "http://" + content->host();
  o.start(std::move(content), base);
  openTile(o.a, o.guid);
  ASSERT_TRUE(o.popupShown());
  o.a.sim->keyBack();
  auto d = o.a.dump();
  EXPECT_TRUE(d["storyPopup"].is_null());
  EXPECT_EQ(d["currState"], "cloudView");
  EXPECT_TRUE(d["map"]["lastTileOpened"].is_null());
  EXPECT_TRUE(tileWithGuid(d["map"]["tiles"], o.guid)->at("centered").get<bool>());
  // A second press leaves the map.
  o.a.sim->keyBack();
  EXPECT_EQ(o.a.dump()["currState"], "mainMenu");
}

TEST(StoryReader, ATurnOfTheDeviceWithAStoryOpenFetchesItAnewForTheRedrawnMap) {
  Opened o;
  auto content = std::make_unique<ScriptedPeer>([](const std::string&) { return kDocument; });
  const std::string base = "http://" + content->host();
  o.start(std::move(content), base);
  openTile(o.a, o.guid);
  ASSERT_TRUE(o.popupShown());
  const auto* before = storyPopup::current();
  o.a.sim->window(768, 1024);
  // The old popup lost its text at once; the map's new tile asks for the story again.
  EXPECT_FALSE(before == storyPopup::current() && before->scrollView);
  ASSERT_TRUE(o.a.pump([&] {
    o.a.sim->frames(1);
    return o.content->count() == 2 && storyPopup::current() && storyPopup::current()->scrollView;
  }));
  const auto d = o.a.dump();
  EXPECT_EQ(d["storyPopup"]["guid"], o.guid);
  EXPECT_EQ(d["storyPopup"]["fromTile"], true);
  EXPECT_EQ(d["map"]["lastTileOpened"], o.guid + "/page");
  for (const auto& line : d["storyPopup"]["textLines"]) EXPECT_LE(line.get<std::string>().size(), 30u);
}

}  // namespace
