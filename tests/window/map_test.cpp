// An Insight's map in the real window: drag, wheel zoom, a tile tapped to the centre and opened,
// the story popup scrolled, kept as a favourite and viewed, the back key, the favourites list,
// the device turned with a story open, and the tiles at rest clear of the controls over them.
#include <gtest/gtest.h>

#include "tests/support/mapClearance.h"
#include "tests/window/mapSteps.h"
#include "tests/window/windowHarness.h"

namespace {

using platform::Json;
using windowTesting::AppWindow;
using windowTesting::middleTile;
using windowTesting::openInsight;
using windowTesting::openStory;
using windowTesting::tilesSettled;

double px(const Json& p) { return p["x"].get<double>(); }
double py(const Json& p) { return p["y"].get<double>(); }

// One long visit in which each step's dump gives the next its coordinates, so the steps can't be
// reordered freely.
TEST(MapWindow, DragZoomOpenAStoryKeepViewAndGoBack) {
  AppWindow w;
  Json d = openInsight(w);
  w.save(w.shot(), "map-landscape");

  // Kept to compare with: the drag goes 220 pixels right and 90 up, and a change on either axis is
  // enough.
  const Json camera = d["map"]["mainLayer"];
  d = w.step("a drag pans the map", [&] { w.drag(200, 650, 420, 560); },
             [&](const Json& j) { return j["map"]["mainLayer"]["x"] != camera["x"] || j["map"]["mainLayer"]["y"] != camera["y"]; });
  // The wheel must raise the zoom by more than 5%: from 1.0, to above 1.05.
  const double zoom = d["map"]["mainLayer"]["zoom"];
  d = w.step("the wheel zooms", [&] { w.wheel(512, 384, 3); },
             [&](const Json& j) { return j["map"]["mainLayer"]["zoom"].get<double>() > zoom * 1.05; });
  w.waitFor([](const Json& j) { return j["map"]["cameraMoveToCoords"] == false; }, "the camera at rest");

  // Taken once the camera rests, so that a map still moving isn't what changes the picture. The
  // comparison after the popup opens shows that the window was redrawn, not just that the app's
  // state changed.
  const QImage before = w.shot();
  d = openStory(w, 1024, 768);
  EXPECT_TRUE(w.pictureChanges(before));
  QThread::msleep(300);
  w.save(w.shot(), "story-landscape");
  // These positions serve for the favourite and View taps below, also after the text has been
  // scrolled.
  const Json controls = d["storyPopup"]["controls"];

  // A shorter story may have nothing to scroll, so the step is left out for it.
  if (d["storyPopup"]["textLines"].size() >= 10) {
    w.step("the wheel scrolls the story", [&] { w.wheel(512, 500, -4); },
           [](const Json& j) { return j["storyPopup"]["scrollY"].get<double>() != 0; });
  }
  // The tap has to do both: store the story as the one favourite, and change the control's picture
  // from this one.
  const std::string picture = d["storyPopup"]["favePicture"];
  d = w.step("the favourite control", [&] { w.click(px(controls["favourite"]), py(controls["favourite"])); },
             [&](const Json& j) { return j["favourites"].size() == 1 && j["storyPopup"]["favePicture"] != picture; });

  d = w.step("View", [&] { w.click(px(controls["view"]), py(controls["view"])); },
             [](const Json& j) { return j["storyPopup"].is_null() && !j["openedURLs"].empty(); });
  // No browser here: the app says so; the alert's OK.
  d = w.waitFor([](const Json& j) { return j["alert"].is_object(); }, "the no-browser alert");
  // The alert is a window of its own, found by its title, so Return is sent to it rather than to
  // the app's main window.
  w.keyIn(w.windowNamed("^No web browser$"), "Return");
  w.waitFor([](const Json& j) { return j["alert"].is_null(); }, "the alert answered");

  // The story went with View: the first back leaves the map.
  d = w.step("back", [&] { w.key("Escape"); }, [](const Json& j) { return j["currState"] == "mainMenu"; });
  // An assertion that ends the test, since the tap below needs the button to be on the screen.
  ASSERT_TRUE(d["mainMenu"]["favourites"]["visible"].get<bool>());
  const Json fave = d["mainMenu"]["favourites"];
  d = w.step("the favourites list", [&] { w.click(px(fave), py(fave)); },
             [](const Json& j) { return j["favouritesList"].is_object(); });
  QThread::msleep(500);
  w.save(w.shot(), "favourites-landscape");
  w.step("back closes the list", [&] { w.key("Escape"); }, [](const Json& j) { return j["favouritesList"].is_null(); });
}

// Turns the window with a story open and compares the guid to show that the same story is still
// there. One back then closes the story and a second leaves the map, so the story's popup counts
// as a level of its own after the turn as well.
TEST(MapWindow, TurningWithAStoryOpenKeepsItAndBackReturns) {
  AppWindow w;
  openInsight(w);
  Json d = openStory(w, 1024, 768);
  const std::string guid = d["storyPopup"]["guid"];
  d = w.step("the device turns", [&] { w.resize(768, 1024); },
             [&](const Json& j) { return j["isPortrait"] == true && j["storyPopup"].is_object(); });
  EXPECT_EQ(d["storyPopup"]["guid"], guid);
  // The popup is built again for the new orientation and fades in.
  w.waitFor([](const Json& j) { return j["storyPopup"].is_object() && j["storyPopup"]["alpha"] == 1.0; }, "the popup rebuilt");
  QThread::msleep(800);
  // The size is checked on the picture itself, so the turn is proved by what the window shows and
  // not only by the state's isPortrait.
  const QImage turned = w.shot();
  EXPECT_EQ(turned.size(), QSize(768, 1024));
  w.save(turned, "story-portrait");
  d = w.step("back closes the story", [&] { w.key("Escape"); }, [](const Json& j) { return j["storyPopup"].is_null(); });
  w.waitFor(tilesSettled, "the map in portrait");
  w.save(w.shot(), "map-portrait");
  w.step("back to the menu", [&] { w.key("Escape"); }, [](const Json& j) { return j["currState"] == "mainMenu"; });
  // Turned again from the menu, with no map open, to see that the way back to landscape works
  // there too.
  d = w.step("and back to landscape", [&] { w.resize(1024, 768); }, [](const Json& j) { return j["isPortrait"] == false; });
}

// An answer that comes while the help screen covers the map is drawn on the way back.
TEST(MapWindow, AnAnswerThatComesUnderTheHelpScreenShowsOnReturn) {
  // Declared before the window, so it is destroyed after it and serves for as long as the app
  // runs.
  windowTesting::SlowSearch slow(1500);
  AppWindow w({1024, 768, {{"serverName", slow.host()}}});
  // openInsight would wait for the tiles and so for the answer. Here the map has to be left while
  // its search still runs, so the slot is tapped directly and the step ends as soon as searching
  // is true.
  const Json slot = w.dump()["mainMenu"]["slots"][0];
  w.step("the first Insight opens", [&] { w.click(px(slot), py(slot)); },
         [](const Json& d) { return d["currState"] == "cloudView" && d["map"]["searching"] == true; });
  w.step("help over the map", [&] { w.click(1024 - 20, 20); }, [](const Json& d) { return d["currState"] == "helpScreen"; });
  // Longer than the 1500 given to the slow search, so the answer arrives with the help screen
  // still up.
  QThread::msleep(2500);  // the answer comes meanwhile
  w.step("back to the map", [&] { w.key("Escape"); }, [](const Json& d) { return d["currState"] == "cloudView"; });
  // Tiles are required, so coming back to an empty map would not pass.
  w.waitFor(tilesSettled, "the map's tiles", 10000);
  w.save(w.shot(), "map-after-help");
}

using testing_support::RestCase;

// Each parameter pairs a case of window size, turn and limits with the menu slot of the Insight to
// open.
class TilesAtRestInTheWindow : public testing::TestWithParam<std::tuple<RestCase, int>> {};

TEST_P(TilesAtRestInTheWindow, KeepTheirWordsAndIconsClearOfTheControls) {
  const auto& [c, insight] = GetParam();
  AppWindow w({c.w, c.h, Json::object()});
  openInsight(w, insight);
  // A turnW of 0 means the window isn't turned. Otherwise the expected orientation comes from the
  // new size: 768 by 1024 must report portrait.
  if (c.turnW)
    w.step("the device turns", [&] { w.resize(c.turnW, c.turnH); },
           [&](const Json& j) { return j["isPortrait"] == (c.turnH > c.turnW); });
  // At rest: faded in, the camera still and the first hint shown.
  const Json d = w.waitFor(
      [](const Json& j) {
        // Exactly one hint, already partly visible, marks the moment to measure: the tiles are
        // judged with the first hint over them, not before it appears.
        return tilesSettled(j) && j["map"]["cameraMoveToCoords"] == false && j["map"]["hints"].size() == 1 &&
               j["map"]["hints"][0]["alpha"].get<double>() > 0;
      },
      "the tiles at rest under the first hint", 20000);
  w.save(w.shot(), std::string("rest-") + c.name + "-" + std::to_string(insight));
  const auto clear = testing_support::clearanceOf(d["map"], c.wholeTile);
  // Each fault is added without stopping, so one run lists them all.
  for (const auto& f : clear.faults) ADD_FAILURE() << f;
  // With no tiles on the screen there would be no faults either; the minimum keeps an empty map
  // from passing.
  EXPECT_GE(clear.onScreen, c.minOnScreen);
}

// Every rest case is run with both slots, 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    MapWindow, TilesAtRestInTheWindow,
    testing::Combine(testing::ValuesIn(testing_support::restCases()),
                     testing::Values(0, 1)),
    [](const auto& i) {
      // The slot is counted from 1 in the test's name, so slot 0 ends in "Insight1", while the
      // saved picture's name ends in "-0". The case's name becomes part of a gtest name, so it has
      // to be unique and made of letters, digits and underscores.
      return std::string(std::get<0>(i.param).name) + "Insight" + std::to_string(std::get<1>(i.param) + 1);
    });

}  // namespace
