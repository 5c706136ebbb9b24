// The knowledge map end to end in the simulator, over loopback to a scripted search service.
#include <gtest/gtest.h>

#include <cmath>

#include "controls/retryBox.h"
#include "editing/configScreen.h"
#include "map/cloudView.h"
#include "map/filterTabs.h"
#include "map/mapModel.h"
#include "platform/net.h"
#include "shell/run.h"
#include "shell/userState.h"
#include "stories/tileNews.h"
#include "tests/map/mapFixture.h"
#include "tests/platform/hostilePeer.h"
#include "tests/support/mapClearance.h"

namespace {

using testing_support::MapApp;
using testing_support::ScriptedPeer;
using testing_support::Story;
using testing_support::results;
using testing_support::stories;

// A peer built without a responder keeps each request open until the test calls `answer`, so a
// test decides when and in which order answers arrive.
std::unique_ptr<ScriptedPeer> held() { return std::make_unique<ScriptedPeer>(); }

std::string statusType(MapApp& a) { return a.dump()["statusBox"]["type"]; }

// Counts exact matches in an array from the dump, such as the analytics events, so a test can tell
// "once" from "at least once".
int count(const platform::Json& events, const std::string& e) { return int(std::count(events.begin(), events.end(), e)); }

TEST(CloudView, OneSearchByteForByteThenTwentyTilesOnThreeRings) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  a.openInsight(0);
  // The request travels over a real loopback socket, so the test pumps until the peer has it
  // instead of counting frames.
  ASSERT_TRUE(a.pump([&] { return a.peer->count() == 1; }));
  // Compared as exact text: the escapes use lower-case hex, and the single digits in the time of
  // `date_to` stand without a leading zero.
  const std::string built =
      "/search/single/entry/?number_of_results=20&ordering=mostrelevant&qa=Monoclonal%20Antibodies"
      "&categories=news%2cscience%2cpatient%2cresources%2cjobs&mediatypes=podcasts%2cblogs%2cyoutube%2ctwitter%2cweb"
      "&date_from=2026%2d6%2d23T00%3a00%3a00&date_to=2026%2d12%2d23T9%3a7%3a5";
  EXPECT_EQ(a.dump()["requests"].back()["url"], "http://" + a.peer->host() + built);
  // On the wire the same URI, its escapes perhaps in another equivalent form (RFC 3986, 6.2.2).
  const std::string line = a.peer->request(0);
  // Decoding both sides makes equivalent escapes compare equal, while a missing or reordered
  // parameter still fails.
  EXPECT_EQ(platform::net::percentDecode(line), "GET " + platform::net::percentDecode(built) + " HTTP/1.1");
  EXPECT_EQ(statusType(a), "QUERYING");
  EXPECT_TRUE(a.map()["searching"]);
  a.peer->answer(0, results(stories(20)));
  ASSERT_TRUE(a.pump([&] { return !a.map()["searching"].get<bool>(); }));
  // Receiving and drawing are separate steps. The answer ends the search and is kept as pending,
  // and the next frame turns it into tiles.
  EXPECT_TRUE(a.map()["pendingResponse"]);
  a.sim->frames(1);
  const auto m = a.map();
  ASSERT_EQ(m["tiles"].size(), 20u);
  // Rings are numbered from 1, so ring 1 counts in slot 0. Twenty stories fill 3 + 7 + 10, and the
  // fourth slot shows that nothing spills into a further ring.
  std::vector<int> perRing(4, 0);
  for (const auto& t : m["tiles"]) {
    ++perRing[std::size_t(t["ring"].get<int>() - 1)];
    EXPECT_TRUE(t["show"]);
  }
  EXPECT_EQ(perRing, (std::vector<int>{3, 7, 10, 0}));
  EXPECT_FALSE(m["pendingResponse"]);
  EXPECT_EQ(m["tiles"][0]["guid"], "http://search.test/Story/1");
  EXPECT_EQ(m["tiles"][0]["title"], "Story 1");  // drawn on its first frame on screen
  EXPECT_EQ(m["tiles"][0]["lod"], "large");
  EXPECT_EQ(a.peer->count(), 1u);
}

TEST(CloudView, TheTimeOutFiresAfter15000MsOfTheVirtualClockAndALateAnswerChangesNothing) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  a.openInsight(0);
  ASSERT_TRUE(a.pump([&] { return a.peer->count() == 1; }));
  // The two waits straddle the limit: 14950 ms is still inside it and 15050 ms is past it.
  a.sim->wait(14950);
  EXPECT_EQ(statusType(a), "QUERYING");
  a.sim->wait(100);
  EXPECT_EQ(statusType(a), "SERVER_TIMEOUT");
  EXPECT_FALSE(a.map()["searching"]);
  a.peer->answer(0, results(stories(5)));
  // The condition is never true, so this pumps for the full 300 ms and gives the late answer time
  // to arrive. Without it the checks below could pass simply because nothing had come in yet.
  a.pump([] { return false; }, 300);
  a.sim->frames(2);
  EXPECT_EQ(a.tiles(), 0u);
  EXPECT_FALSE(a.map()["pendingResponse"]);
  // A tap on the box retries under a fresh time-out.
  a.sim->frames(30);
  a.sim->tap(512, 384);
  ASSERT_TRUE(a.pump([&] { return a.peer->count() == 2; }));
  EXPECT_EQ(statusType(a), "QUERYING");
  // Had the retry kept the first search's start, it would have timed out at once. It holds at
  // 14900 ms and ends by 15100 ms of its own clock.
  a.sim->wait(14900);
  EXPECT_EQ(statusType(a), "QUERYING");
  a.sim->wait(200);
  EXPECT_EQ(statusType(a), "SERVER_TIMEOUT");
}

TEST(CloudView, AnAnswerOrTimeOutOfAnotherInsightsSearchIsDropped) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  a.openInsight(0);
  ASSERT_TRUE(a.pump([&] { return a.peer->count() == 1; }));
  // Uses up 10 of the first search's 15 seconds, so its time-out would fall within the second
  // search if leaving the map did not retire it.
  a.sim->wait(10000);
  a.sim->keyBack();
  ASSERT_EQ(shell::currentState(), shell::State::mainMenu);
  a.openInsight(1);
  ASSERT_TRUE(a.pump([&] { return a.peer->count() == 2; }));
  // The first Insight's answer arrives while the second one's search runs.
  a.peer->answer(0, results(stories(4, "First")));
  a.pump([] { return false; }, 300);
  a.sim->frames(2);
  EXPECT_EQ(a.tiles(), 0u);
  EXPECT_TRUE(a.map()["searching"]);
  // The first search's time-out would have fired 5 s from now; the second's runs its own 15 s.
  a.sim->wait(6000);
  EXPECT_EQ(statusType(a), "QUERYING");
  a.peer->answer(1, results(stories(4, "Second")));
  // Tiles are built on a frame, so the condition has to advance one itself; pumping the network
  // alone would leave the answer pending.
  ASSERT_TRUE(a.pump([&] {
    a.sim->frames(1);
    return a.tiles() > 0;
  }));
  EXPECT_EQ(a.map()["tiles"][0]["text"], "Second 1");
}

TEST(CloudView, TwoSearchesForTheSameInsightDrawTheFirstAnswerAfterTheOldTilesFadedOut) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  ASSERT_TRUE(a.openWithResults(0, 0, results(stories(6, "Old"))));
  a.sim->frames(30);  // the status box has faded away
  // Two searches in a row for one Insight: with the one that brought the old tiles, the peer holds
  // requests 0, 1 and 2.
  cloudView::requireNewSearch(false);
  cloudView::requireNewSearch(false);
  ASSERT_TRUE(a.pump([&] { return a.peer->count() == 3; }));
  EXPECT_TRUE(a.map()["fadeOutTilesNews"]);
  // Request 2 is answered before request 1. Whichever answer comes first is kept, and the one that
  // follows is dropped, although both belong to the Insight on screen.
  a.peer->answer(2, results(stories(3, "Newest")));
  ASSERT_TRUE(a.pump([&] { return a.map()["pendingResponse"].get<bool>(); }));
  a.peer->answer(1, results(stories(3, "Older")));
  a.pump([] { return false; }, 300);
  // Not drawn before the old tiles have faded out.
  a.sim->frames(5);
  EXPECT_EQ(a.map()["tiles"][0]["text"], "Old 1");
  // With the 5 frames above this makes 35, enough for the fade to finish and the waiting answer to
  // replace the old tiles.
  a.sim->frames(30);
  const auto m = a.map();
  ASSERT_EQ(m["tiles"].size(), 3u);
  EXPECT_EQ(m["tiles"][0]["text"], "Newest 1");
}

TEST(CloudView, AFailedRequestOffersARetryAndTheTilesStillShownFadeBackIn) {
  MapApp a;
  // This peer has a responder, so it answers each request by itself and the test need not call
  // `answer`.
  a.startWith(std::make_unique<ScriptedPeer>([](const std::string&) { return results(stories(8)); }));
  a.sim->frames(2);
  a.openInsight(0);
  ASSERT_TRUE(a.pump([&] {
    a.sim->frames(1);
    return a.tiles() == 8;
  }));
  a.sim->frames(40);
  a.peer.reset();  // the service goes away
  cloudView::requireNewSearch(false);
  a.sim->frames(3);
  ASSERT_TRUE(a.pump([&] { return !a.map()["searching"].get<bool>(); }));
  EXPECT_EQ(statusType(a), "NO_CONNECTION");
  // The new search began fading the old tiles out. Once it fails they have to return to full
  // opacity, or the map would stay blank behind the box.
  a.sim->frames(40);
  const auto back = a.map();
  for (const auto& t : back["tiles"]) {
    EXPECT_TRUE(t["show"]);
    EXPECT_DOUBLE_EQ(t["alpha"].get<double>(), 1.0);
  }
}

// An empty `lines` means the box's text is not checked. `PrintTo` makes GoogleTest show the label
// in place of the struct's raw bytes.
struct BodyCase {
  const char* label;
  std::string body;
  std::size_t tiles;
  const char* status;
  std::vector<std::string> lines;  // the status box's, when it says something
  friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.label; }
};

const std::vector<std::string> kNotResults{"Unexpected answer from server!", "", "Please tap to try again."};

class CloudViewAnswers : public testing::TestWithParam<BodyCase> {};

TEST_P(CloudViewAnswers, AreDrawnOrReportedAsNoMatchOrAsNoResults) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  ASSERT_TRUE(a.openWithResults(0, 0, GetParam().body));
  a.sim->frames(2);
  EXPECT_EQ(a.tiles(), GetParam().tiles);
  EXPECT_EQ(statusType(a), GetParam().status);
  if (!GetParam().lines.empty()) {
    EXPECT_EQ(a.dump()["statusBox"]["lines"], GetParam().lines);
  }
}

// A feed without items is a search with no match, while anything that does not parse as a feed is
// reported as an unexpected answer. The explicit length 61 keeps the NUL and what follows it in
// the string. A fully escaped feed is still read, but an escape inside a title must not turn into
// markup, and an empty item still makes a tile. Drawn results leave the status type at QUERYING.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloudViewAnswers,
    testing::Values(BodyCase{"noItems", "<rss><channel><title>x</title></channel></rss>", 0, "BAD_SEARCH", {}},
                    BodyCase{"htmlErrorPage", "<html><body>Service Unavailable</body></html>", 0, "NO_CONNECTION", kNotResults},
                    BodyCase{"garbage", "Bad Gateway", 0, "NO_CONNECTION", kNotResults},
                    BodyCase{"nulByte", std::string("<rss><channel><item><title>A\0B</title></item></channel></rss>", 61), 0,
                             "NO_CONNECTION", kNotResults},
                    BodyCase{"escapedMarkup", "%3crss%3e%3cchannel%3e%3citem%3e%3ctitle%3eA%3c/title%3e%3c/item%3e%3c/channel%3e%3c/rss%3e", 1, "QUERYING", {}},
                    BodyCase{"escapeThatDecodesIntoMarkup",
                             "<rss><channel><item><title>a %3c b</title></item><item/></channel></rss>", 2, "QUERYING", {}}),
    [](const auto& i) { return std::string(i.param.label); });

struct HostileService {
  const char* label;
  testing_support::HostilePeer::Script script;
  const char* status;
  std::vector<std::string> lines;
  friend void PrintTo(const HostileService& c, std::ostream* os) { *os << c.label; }
};

class CloudViewHostileService : public testing::TestWithParam<HostileService> {};

// Each search ends with a box that says what happened and retries on a tap; the app goes on.
TEST_P(CloudViewHostileService, EndsTheSearchWithWhatHappened) {
  // Declared before the app, so it is destroyed after it and the app does not lose its service
  // while shutting down.
  testing_support::HostilePeer peer(GetParam().script);
  MapApp a;
  a.startAt(peer.host());
  a.sim->frames(2);
  a.openInsight(0);
  // Those that do not finish in a second of real time are cut by the search's own time-out, on
  // the virtual clock.
  if (!a.pump([&] { return !a.map()["searching"].get<bool>(); }, 1000)) a.sim->frames(15 * 60 + 5);
  // The fallback above runs 15 * 60 + 5 = 905 frames, which at 60 a second is just past the 15 s
  // limit.
  EXPECT_FALSE(a.map()["searching"].get<bool>());
  EXPECT_EQ(statusType(a), GetParam().status);
  // The text can settle later than the status type, as when the offline wording waits on the
  // probe. The result is ignored on purpose: the next check reports a mismatch with both texts.
  a.pump([&] { return a.dump()["statusBox"]["lines"] == GetParam().lines; });
  EXPECT_EQ(a.dump()["statusBox"]["lines"], GetParam().lines);
  EXPECT_EQ(a.tiles(), 0u);
}

namespace hostile = testing_support::hostile;
const std::vector<std::string> kTimedOut{"The connection timed out.", "", "Please tap to try again."};

// The status alone does not tell these apart: NO_CONNECTION covers an unreadable answer, one that
// is too large and a lost connection, so each case also fixes the lines shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloudViewHostileService,
    testing::Values(
        HostileService{"hugeChunkSize", hostile::hugeChunkSize, "NO_CONNECTION", kNotResults},
        HostileService{"endlessHead", hostile::endlessHead, "SERVER_TIMEOUT", kTimedOut},
        HostileService{"endlessBody", hostile::endlessBody, "NO_CONNECTION",
                       {"The server's answer was too large.", "", "Please tap to try again."}},
        HostileService{"oversizedBody", hostile::oversizedBody, "NO_CONNECTION",
                       {"The server's answer was too large.", "", "Please tap to try again."}},
        // The probe site of the test edition does not answer: offline.
        HostileService{"resetMidBody", hostile::resetMidBody, "NO_CONNECTION",
                       {"No Connection!", "Please check your Internet connection", "and try again."}},
        HostileService{"slowTrickle", hostile::slowTrickle, "SERVER_TIMEOUT", kTimedOut}),
    [](const auto& i) { return std::string(i.param.label); });

TEST(CloudView, ThreeResultsSkipItemsOutsideTheWindowButPlaceEveryTile) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  // Has to be set before the search is answered, because the choice of shown tiles is made when
  // the result is drawn.
  shell::insights()[0]->numItems = insight::NumItems::Three;
  auto s = stories(6);
  s[0].updated = "2025-01-01T00:00:00";
  s[1].updated = "";  // no stamp: in no window
  ASSERT_TRUE(a.openWithResults(0, 0, results(s)));
  const auto m = a.map();
  EXPECT_EQ(m["numItemsToShow"], 3);
  std::vector<bool> shown;
  for (const auto& t : m["tiles"]) {
    shown.push_back(t["show"]);
    EXPECT_GT(t["ring"].get<int>(), 0);
  }
  // Stories 0 and 1 fall outside the window, so 2, 3 and 4 take the three places and 5 is left
  // over. The hidden ones still have a ring, so they can be shown later without a new layout.
  EXPECT_EQ(shown, (std::vector<bool>{false, false, true, true, true, false}));
}

// The centre of a shown tile on screen, away from the middle, inside the visible area.
const platform::Json* offCentreTile(const platform::Json& tiles) {
  // The returned pointer leads into `tiles`, so callers keep the dump in a local for as long as
  // they use it. A tile more than 120 from the centre is far enough out for a tap to start a
  // glide, and the x and y bounds keep the tap off the edges.
  for (const auto& t : tiles) {
    const double x = t["screenX"], y = t["screenY"];
    if (t["show"] && t["isVisible"] && std::hypot(x - 512, y - 384) > 120 && x > 200 && x < 900 && y > 100 && y < 700)
      return &t;
  }
  return nullptr;
}

TEST(CloudView, ATapGlidesATileToTheCentreAndASecondTapOpensItOnce) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  ASSERT_TRUE(a.openWithResults(0, 0, results(stories(10))));
  a.sim->frames(40);
  const auto m = a.map();
  const auto* t = offCentreTile(m["tiles"]);
  ASSERT_TRUE(t);
  const std::string guid = (*t)["guid"];
  // The first tap only starts the camera moving; the event count below must still be 0.
  a.sim->tap((*t)["screenX"], (*t)["screenY"]);
  EXPECT_TRUE(a.map()["cameraMoveToCoords"]);
  EXPECT_EQ(count(a.dump()["analytics"], "News Tile: Opened Tile"), 0);
  // Leaves ample room for the glide, which eases out and drops its last few units. The tile
  // therefore ends near the centre, not exactly on it, hence the tolerance of 20.
  a.sim->frames(60);
  const auto after = a.map();
  EXPECT_FALSE(after["cameraMoveToCoords"]);
  for (const auto& u : after["tiles"])
    if (u["guid"] == guid) {
      EXPECT_NEAR(u["screenX"].get<double>(), 512, 20);
      EXPECT_NEAR(u["screenY"].get<double>(), 384, 20);
      EXPECT_TRUE(u["centered"]);
      a.sim->tap(u["screenX"], u["screenY"]);
    }
  EXPECT_EQ(count(a.dump()["analytics"], "News Tile: Opened Tile"), 1);
  EXPECT_EQ(a.map()["lastTileOpened"], guid + "/page");
  // The story is being fetched by its guid: the map holds still meanwhile.
  EXPECT_TRUE(tileNews::storyOpen());
  // The guid is requested exactly once, so the opening tap does not start the fetch twice.
  const auto requests = a.dump()["requests"];
  EXPECT_EQ(std::count(requests.begin(), requests.end(), platform::Json{{"method", "GET"}, {"url", guid}}), 1);
}

TEST(CloudView, TapsWhileTheStatusBoxShowsChangeNothing) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  ASSERT_TRUE(a.openWithResults(0, 0, results(stories(10))));
  a.sim->frames(40);
  // The request is left unanswered, so the box stays up for the rest of the test and has to block
  // both the tap and the drag.
  cloudView::requireNewSearch(false);  // the querying box shows again
  const auto m = a.map();
  const auto* t = offCentreTile(m["tiles"]);
  ASSERT_TRUE(t);
  a.sim->tap((*t)["screenX"], (*t)["screenY"]);
  EXPECT_FALSE(a.map()["cameraMoveToCoords"]);
  const double cx = a.map()["camera"]["x"];
  a.sim->drag(600, 600, 400, 600, 5);
  EXPECT_EQ(a.map()["camera"]["x"].get<double>(), cx);
}

TEST(CloudView, ATileHeldAtTheCentreOverThreeSecondsIsMarkedReadAndAShorterLookCountsAgain) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  ASSERT_TRUE(a.openWithResults(0, 0, results(stories(3))));
  a.sim->frames(40);
  const auto t = a.map()["tiles"][0];
  const std::string guid = t["guid"];
  a.sim->tap(t["screenX"], t["screenY"]);
  a.sim->frames(40);
  // Takes a fresh dump on each call, since an earlier copy would not show the count moving.
  auto tile = [&] { return a.map()["tiles"][0]; };
  ASSERT_GT(tile()["markReadCount"].get<double>(), 0);
  // Looked at for just under three seconds, then panned away: not read, and the count starts again.
  while (tile()["markReadCount"].get<double>() < 2900) a.sim->frames(1);
  a.sim->drag(512, 384, 212, 384, 5);
  a.sim->frames(20);
  EXPECT_EQ(tile()["markReadCount"].get<double>(), 0);
  EXPECT_TRUE(a.dump()["markRead"].empty());
  // Back at the centre for good.
  a.sim->drag(212, 384, 512, 384, 5);
  // The earlier 2900 ms no longer count, so the full three seconds have to pass again. Exactly one
  // mark shows that staying longer does not repeat it.
  a.sim->wait(4000);
  const auto marks = a.dump()["markRead"];
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0], guid);
  EXPECT_NEAR(tile()["backgroundAlpha"].get<double>(), 0.42, 1e-9);
  // The mark is also written to the documents folder, so it does not live in memory alone.
  EXPECT_NE(a.docs.read("markRead.json").find(guid), std::string::npos);
}

TEST(CloudView, ARepeatedStoryStartsDimmed) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  // Marked before the result arrives, so the dimming has to be applied while the tiles are built.
  // The stories are numbered from 1, which makes Story 2 tile 1.
  shell::setMarkRead("http://search.test/Story/2");
  ASSERT_TRUE(a.openWithResults(0, 0, results(stories(3))));
  const auto m = a.map();
  EXPECT_DOUBLE_EQ(m["tiles"][0]["backgroundAlpha"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(m["tiles"][1]["backgroundAlpha"].get<double>(), 0.42);
}

TEST(CloudView, PinchZoomsTheTileLayerWithinItsLimitsAndTwistKeepsTilesUpright) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  ASSERT_TRUE(a.openWithResults(0, 0, results(stories(10))));
  a.sim->frames(40);
  a.sim->pinch(512, 384, 200, 260, 6);
  const double zoom = a.map()["mainLayer"]["zoom"];
  EXPECT_GT(zoom, 1.05);
  // Spreading the fingers from 100 to 400 asks for four times the zoom, and the clamp holds it at
  // 1.33.
  a.sim->pinch(512, 384, 100, 400, 4);
  EXPECT_DOUBLE_EQ(a.map()["mainLayer"]["zoom"].get<double>(), 1.33);
  a.sim->twist(512, 384, 300, 30, 10);
  const auto m = a.map();
  const double r = m["mainLayer"]["rotation"];
  EXPECT_GT(std::fabs(r), 5);
  // Each tile turns by the opposite of the layer's rotation. The two cancel on screen and the
  // words stay level.
  for (const auto& t : m["tiles"]) EXPECT_NEAR(t["rotation"].get<double>(), -r, 1e-9);
}

TEST(CloudView, DragPansTheCameraOneToOneAndTheBackdropAnEighth) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  ASSERT_TRUE(a.openWithResults(0, 0, results(stories(3))));
  a.sim->frames(40);
  a.sim->drag(300, 600, 400, 600, 4);
  const auto m = a.map();
  // The same ratios as in the camera itself: 100 on screen is 125 camera units, and the backdrop
  // follows by 12.5 from its centre at 512.
  EXPECT_NEAR(m["camera"]["x"].get<double>(), -125, 1e-9);
  EXPECT_NEAR(m["backgroundLayer"]["x"].get<double>(), 512 + 12.5, 1e-9);
}

// Returns a reference into the tab's own icons, so it is good only while that tab exists. A
// missing kind throws, which fails the test there and then.
filterTabs::Icon& icon(filterTabs::Family f, int kind) {
  auto* t = filterTabs::tab(f);
  for (auto& i : t->icons)
    if (i.kind == kind) return i;
  throw std::runtime_error("no icon");
}

void tapIcon(MapApp& a, filterTabs::Family f, int kind) {
  auto& i = icon(f, kind);
  // An icon without an image is tapped on its outlined slot. The centre comes from the drawn
  // bounds, so the helper works wherever the tab sits.
  const auto b = (i.image ? platform::ObjectPtr(i.image) : platform::ObjectPtr(i.slot))->contentBounds();
  a.sim->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
}

TEST(CloudView, TabsShowWhatTheResultHoldsAndHidingAKindFillsItsPlaces) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  shell::insights()[0]->numItems = insight::NumItems::Three;
  std::vector<Story> s = stories(6);
  // Stories 0 and 1 are science and 2 to 5 news. With three places, 0, 1 and 2 are shown at first.
  for (int i = 0; i < 6; ++i) s[std::size_t(i)].category = i < 2 ? "science" : "news";
  ASSERT_TRUE(a.openWithResults(0, 0, results(s)));
  a.sim->frames(40);
  const auto tabs = a.map()["tabs"]["categories"]["icons"];
  EXPECT_EQ(tabs[0]["kind"], "News");
  EXPECT_TRUE(tabs[0]["drawn"]);
  EXPECT_EQ(tabs[0]["labelColor"], (std::vector<int>{61, 61, 61}));
  EXPECT_TRUE(tabs[1]["drawn"]);
  EXPECT_FALSE(tabs[2]["drawn"]);
  EXPECT_EQ(tabs[2]["labelColor"], (std::vector<int>{183, 183, 183}));

  // A tap that is accepted plays a sound, so an unchanged count shows that the tap was ignored.
  const auto sounds = a.dump()["sounds"].get<int>();
  tapIcon(a, filterTabs::Family::Categories, insight::code(insight::Category::Patient));  // absent: not tappable
  EXPECT_EQ(a.dump()["sounds"].get<int>(), sounds);

  tapIcon(a, filterTabs::Family::Categories, insight::code(insight::Category::Science));
  auto m = a.map();
  EXPECT_EQ(count(a.dump()["analytics"], "Cloud View: Toggle Science off"), 1);
  EXPECT_DOUBLE_EQ(m["tabs"]["categories"]["icons"][1]["alpha"].get<double>(), 0.5);
  EXPECT_FALSE(shell::currentInsight()->getCategoriesFilterVisible(insight::code(insight::Category::Science)));
  // The two science tiles free two places. Story 2 stays, 3 and 4 come in, and 5 remains beyond
  // the limit of three.
  EXPECT_TRUE(m["tiles"][0]["fadeOut"]);
  EXPECT_TRUE(m["tiles"][1]["fadeOut"]);
  EXPECT_TRUE(m["tiles"][3]["fadeIn"]);
  EXPECT_TRUE(m["tiles"][4]["fadeIn"]);
  // While tiles fade, a tap on an icon is ignored.
  tapIcon(a, filterTabs::Family::Categories, insight::code(insight::Category::Science));
  EXPECT_EQ(count(a.dump()["analytics"], "Cloud View: Toggle Science on"), 0);
  // Lets the fades finish. Until then icon taps are ignored, and the next tap would prove nothing
  // about the last-kind rule.
  a.sim->frames(30);
  std::vector<bool> shown;
  const auto faded = a.map();
  for (const auto& t : faded["tiles"]) shown.push_back(t["show"]);
  EXPECT_EQ(shown, (std::vector<bool>{false, false, true, true, true, false}));
  // The last kind shown cannot be hidden: no sound, no event.
  const auto before = a.dump()["sounds"].get<int>();
  tapIcon(a, filterTabs::Family::Categories, insight::code(insight::Category::News));
  EXPECT_EQ(a.dump()["sounds"].get<int>(), before);
  EXPECT_EQ(count(a.dump()["analytics"], "Cloud View: Toggle News off"), 0);
}

TEST(CloudView, AKindNotYetPresentLeavesAnOutlinedPlaceNotABlankDisc) {
  for (const int w : {1024, 768}) {
    SCOPED_TRACE(w);
    MapApp a;
    a.w = w;
    a.h = w == 1024 ? 768 : 1024;
    a.startWith(held());
    a.sim->frames(2);
    // The slot's position is read from the dump because the menu is laid out differently in the
    // two orientations.
    const auto slot = a.dump()["mainMenu"]["slots"][0];
    a.sim->tap(slot["x"].get<double>(), slot["y"].get<double>());
    ASSERT_TRUE(a.pump([&] { return a.peer->count() == 1; }));
    // Two categories and one media type are present. Of the five categories and five media types,
    // 3 + 4 = 7 places are therefore left empty.
    a.peer->answer(0, results({{"News 1", "news", "web"}, {"Jobs 1", "jobs", "web"}}));
    ASSERT_TRUE(a.pump([&] {
      a.sim->frames(1);
      return a.tiles() > 0;
    }));
    int empty = 0;
    for (auto f : {filterTabs::Family::Categories, filterTabs::Family::Media})
      for (const auto& ic : filterTabs::tab(f)->icons) {
        if (ic.drawn) continue;
        ++empty;
        // Transparent inside with a visible outline: a filled slot would look like a blank disc.
        EXPECT_EQ(ic.slot->fillColor().a, 0);
        EXPECT_GT(ic.slot->strokeColor().a, 0);
        EXPECT_GT(ic.slot->strokeWidth(), 0);
      }
    EXPECT_EQ(empty, 7);
  }
}

TEST(CloudView, AMostlyHorizontalSwipeSlidesATabOutInGrowingSteps) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  ASSERT_TRUE(a.openWithResults(0, 0, results(stories(3))));
  a.sim->frames(40);
  auto* tab = filterTabs::tab(filterTabs::Family::Categories);
  const double y = tab->group->y(), x0 = tab->group->x();
  using P = platform::TouchEvent::Phase;
  // The first move goes 10 across and 6 down and is refused. The second brings the finger to 20
  // across and 9 down from the start, flat enough to open the tab within the same touch.
  a.sim->touch(P::Began, 5, 20, y);
  a.sim->touch(P::Moved, 5, 30, y + 6);  // too steep
  a.sim->frames(1);
  EXPECT_FALSE(a.map()["tabs"]["categories"]["opening"]);
  a.sim->touch(P::Moved, 5, 40, y + 9);
  a.sim->touch(P::Ended, 5, 40, y + 9);
  std::vector<double> xs;
  // Each frame's step is one unit longer than the last, 1 then 2 then 3, so the offsets from the
  // start read 1, 3, 6.
  for (int i = 0; i < 3; ++i) {
    a.sim->frames(1);
    xs.push_back(a.map()["tabs"]["categories"]["x"].get<double>() - x0);
  }
  EXPECT_EQ(xs, (std::vector<double>{1, 3, 6}));
  a.sim->frames(2);
  EXPECT_DOUBLE_EQ(tab->icons[0].label->alpha(), 1.0);
  a.sim->frames(20);
  EXPECT_TRUE(a.map()["tabs"]["categories"]["opened"]);
}

TEST(CloudView, HelpAndBackKeepsTheMapWithoutASearch) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  ASSERT_TRUE(a.openWithResults(0, 0, results(stories(5))));
  a.sim->frames(40);
  const auto before = a.map();
  a.sim->tap(1024 - 20, 20);
  ASSERT_EQ(shell::currentState(), shell::State::helpScreen);
  a.sim->keyBack();
  ASSERT_EQ(shell::currentState(), shell::State::cloudView);
  const auto after = a.map();
  EXPECT_EQ(a.peer->count(), 1u);
  EXPECT_EQ(after["camera"], before["camera"]);
  // Equal positions show that the layout was kept, not merely the same stories placed anew.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(after["tiles"][i]["originalX"], before["tiles"][i]["originalX"]);
}

using testing_support::RestCase;

class TilesAtRest : public testing::TestWithParam<RestCase> {};

TEST_P(TilesAtRest, KeepTheirWordsAndIconsClearOfTheControls) {
  const auto& c = GetParam();
  // The seed varies where tiles land in their rings, so one lucky layout cannot pass for the rule.
  for (const std::uint64_t seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE(seed);
    MapApp a;
    a.w = c.w;
    a.h = c.h;
    // The peer has to exist before the options are filled in, because the edition names its host
    // as the server.
    a.peer = held();
    auto o = a.options();
    o.seed = seed;
    o.edition = platform::Json{{"probeURL", testing_support::kDeadProbe}, {"serverName", a.peer->host()}};
    a.start(o);
    a.sim->frames(2);
    // Titles that wrap to the most lines a tile shows.
    ASSERT_TRUE(a.openWithResults(0, 0, results(stories(20, "Oncology units lead the way as monoclonal antibody biosimilars"))));
    // A width of 0 means the case has no turn. Otherwise the tiles first settle in the old
    // orientation, so the turn has to lay out a finished map again.
    if (c.turnW) {
      a.sim->frames(60);
      a.sim->window(c.turnW, c.turnH);
    }
    a.sim->wait(6000);  // the tiles have faded in and the first hint shows
    // Six seconds lie after the first hint at five and well before the second, so exactly one hint
    // is on screen to be kept clear of.
    ASSERT_EQ(a.map()["hints"].size(), 1u);
    const auto clear = testing_support::clearanceOf(a.map(), c.wholeTile);
    for (const auto& f : clear.faults) ADD_FAILURE() << f;
    // A map with its tiles pushed off screen would have no faults at all, so a minimum number must
    // remain in view.
    EXPECT_GE(clear.onScreen, c.minOnScreen);
  }
}

INSTANTIATE_TEST_SUITE_P(
    CloudView, TilesAtRest,
    testing::ValuesIn(testing_support::restCases()),
    [](const auto& i) { return std::string(i.param.name); });

TEST(CloudView, ATurnWithThePanelOpenLaysTheTilesClearOfItsTabNotOfTheOpenPanel) {
  MapApp a;
  a.w = 768;
  a.h = 1024;
  a.startWith(held());
  a.sim->frames(2);
  ASSERT_TRUE(a.openWithResults(0, 0, results(stories(20))));
  a.sim->frames(60);
  const auto tab = a.dump()["configPanel"]["tab"];
  a.sim->tap(tab["x"].get<double>(), tab["y"].get<double>() + 30);
  a.sim->frames(60);
  ASSERT_TRUE(configScreen::slideState().opened);
  // Turned while the panel is open: the layout has to leave room for the closed panel's tab, since
  // the tiles stay where they are when the panel closes.
  a.sim->window(1024, 768);
  a.sim->frames(2);
  ASSERT_TRUE(configScreen::slideState().opened);
  // Closed again, the map shows what a landscape map shows with the panel closed.
  const auto openTab = a.dump()["configPanel"]["tab"];
  a.sim->tap(openTab["x"].get<double>(), openTab["y"].get<double>() + 30);
  a.sim->frames(90);
  ASSERT_FALSE(configScreen::slideState().opened);
  int onScreen = 0;
  // Counts a tile only if it is both chosen for display and drawn on screen; either one alone
  // would include tiles the user cannot see.
  for (const auto& t : mapModel::model().tiles) onScreen += t.show && t.story->group->isVisible();
  // Laid out around the open panel, most of the second ring went off screen and six tiles showed.
  EXPECT_GE(onScreen, 8);
}

TEST(CloudView, AnAnswerThatArrivesOnTheHelpScreenIsDrawnOnTheWayBack) {
  // Both ways back must behave alike here: an answer not yet drawn survives the help screen
  // whichever one is used.
  for (const bool byButton : {true, false}) {
    SCOPED_TRACE(byButton ? "back button" : "back key");
    MapApp a;
    a.startWith(held());
    a.sim->frames(2);
    a.openInsight(0);
    ASSERT_TRUE(a.pump([&] { return a.peer->count() == 1; }));
    a.sim->frames(2);
    a.sim->tap(1024 - 20, 20);
    ASSERT_EQ(shell::currentState(), shell::State::helpScreen);
    a.peer->answer(0, results(stories(5)));
    // The answer is taken in while the help screen shows, so the search is over before the map
    // returns and only the drawing is outstanding.
    ASSERT_TRUE(a.pump([&] { return !a.map()["searching"].get<bool>(); }));
    if (byButton) a.sim->tap(20, 20);
    else a.sim->keyBack();
    ASSERT_EQ(shell::currentState(), shell::State::cloudView);
    a.sim->frames(60);
    EXPECT_EQ(a.tiles(), 5u);
    // The box may be hidden or merely faded to nothing; either counts as gone.
    EXPECT_FALSE(a.dump()["statusBox"]["visible"].get<bool>() && a.dump()["statusBox"]["alpha"].get<double>() > 0);
    EXPECT_EQ(a.peer->count(), 1u);
  }
}

// The first tile a ring places lies at 0.95 of its radius, whichever story that is.
double innermostOfTheFirstRing(const platform::Json& map) {
  // Starts far above any real distance, so a map with no tile on ring 1 fails the comparison
  // instead of matching it.
  double least = 1e9;
  for (const auto& t : map["tiles"])
    if (t["ring"] == 1) least = std::min(least, std::hypot(t["originalX"].get<double>(), t["originalY"].get<double>()));
  return least;
}

TEST(CloudView, ATurnOnTheHelpScreenRebuildsTheMapForTheNewOrientationOnTheWayBack) {
  // The help screen's back button drops the stored result (a new search follows); the back key keeps it.
  for (const bool byButton : {true, false}) {
    SCOPED_TRACE(byButton ? "back button" : "back key");
    MapApp a;
    a.startWith(held());
    a.sim->frames(2);
    ASSERT_TRUE(a.openWithResults(0, 0, results(stories(5))));
    a.sim->frames(40);
    a.sim->tap(1024 - 20, 20);
    // The window turns while the map is not on screen, so the map has to notice the new
    // orientation when it is entered again.
    a.sim->window(768, 1024);
    a.sim->frames(2);
    if (byButton) a.sim->tap(20, 20);
    else a.sim->keyBack();
    a.sim->frames(1);
    ASSERT_EQ(shell::currentState(), shell::State::cloudView);
    if (byButton) {
      ASSERT_TRUE(a.pump([&] { return a.peer->count() == 2; }));
    } else {
      // Gives an unwanted request 200 ms to show up before the count is checked.
      a.pump([] { return false; }, 200);
      EXPECT_EQ(a.peer->count(), 1u);
      const auto m = a.map();
      ASSERT_EQ(m["tiles"].size(), 5u);
      // The portrait layout gives the first ring a radius of 350, so its innermost tile lies at
      // 332.5. Tiles kept from before the turn would miss this.
      EXPECT_NEAR(innermostOfTheFirstRing(m), 0.95 * 350, 1e-6);
      EXPECT_TRUE(m["tiles"][0]["isVisible"]);
    }
    // The help button sits at the new top-right corner and the backdrop has turned.
    bool helpAtCorner = false;
    // The help button carries no name here, so it is recognised as a rounded rectangle on the top
    // layer whose x equals the right visible edge.
    for (const auto& c : shell::screen().topLayer->children())
      if (c->kind() == platform::ObjectKind::RoundedRect && std::fabs(c->x() - shell::screen().maxVisX) < 1e-9) helpAtCorner = true;
    EXPECT_TRUE(helpAtCorner);
    EXPECT_DOUBLE_EQ(shell::screen().backgroundLayer->rotation(), 90);
  }
}

TEST(CloudView, ATurnWithResultsRedrawsTheSameStoriesAtOnceWithoutASearch) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  ASSERT_TRUE(a.openWithResults(0, 0, results(stories(10))));
  a.sim->frames(40);
  a.sim->window(768, 1024);
  // Dumped straight after the turn with no frame in between, so tiles that started a new fade-in
  // would show here with an alpha below 1.
  const auto m = a.map();
  EXPECT_EQ(a.peer->count(), 1u);
  ASSERT_EQ(m["tiles"].size(), 10u);
  for (const auto& t : m["tiles"]) {
    EXPECT_TRUE(t["show"]);
    EXPECT_DOUBLE_EQ(t["alpha"].get<double>(), 1.0);
  }
  EXPECT_NEAR(innermostOfTheFirstRing(m), 0.95 * 350, 1e-6);
}

TEST(CloudView, HintsComeAfterFiveSecondsThenTenAndSkipOpenedTopics) {
  MapApp a;
  a.startWith(held());
  a.sim->frames(2);
  // Topic 4 would otherwise come first; having been opened, it is passed over and the hints begin
  // with 5.
  shell::setHelpPressed(4);  // topic 4 opened in an earlier run
  ASSERT_TRUE(a.openWithResults(0, 0, results(stories(3))));
  // The waits add up to 4800, 5200 and 15200 ms. The first two straddle the five-second mark, and
  // the third is just past ten seconds after the first hint.
  a.sim->wait(4800);
  EXPECT_TRUE(a.map()["hints"].empty());
  a.sim->wait(400);
  ASSERT_EQ(a.map()["hints"].size(), 1u);
  EXPECT_EQ(a.map()["hints"][0]["topic"], 5);
  a.sim->wait(10000);
  ASSERT_EQ(a.map()["hints"].size(), 2u);
  EXPECT_EQ(a.map()["hints"][1]["topic"], 6);
  const double x = a.map()["hints"][0]["x"], y = a.map()["hints"][0]["y"];
  // Tapping a hint removes only that one and records its topic as opened, which is the same mark
  // that made topic 4 be skipped.
  a.sim->tap(x, y);
  ASSERT_EQ(a.map()["hints"].size(), 1u);
  EXPECT_EQ(a.map()["hints"][0]["topic"], 6);
  EXPECT_TRUE(shell::helpPressed(5));
}

}  // namespace
