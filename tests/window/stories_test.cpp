// Stories across visits in the real window: the "new" marks drawn and gone after the map is left
// twice, each story back in its place on every visit (the edition keeping places), and the story
// three sources carried on one tile that names them, with its popup listing them.
#include <gtest/gtest.h>

#include <map>

#include "tests/window/windowHarness.h"

namespace {

using platform::Json;
using windowTesting::AppWindow;

bool settled(const Json& d) {
  const Json& m = d["map"];
  return d["currState"] == "cloudView" && m["built"] == true && !m["tiles"].empty() && m["searching"] == false &&
         m["fadeInTilesNews"] == false && m["fadeOutTilesNews"] == false && d["statusBox"]["visible"] == false &&
         m["cameraMoveToCoords"] == false;
}

// The demo's Biosimilars Insight, which holds the syndicated story.
constexpr int kBiosimilars = 1;

Json visit(AppWindow& w) {
  const Json slot = w.waitForState("mainMenu")["mainMenu"]["slots"][kBiosimilars];
  // The pointer may rest on the slot from the last visit; the click moves it there and waits for the move.
  windowTesting::run("xdotool", {"mousemove_relative", "--", "7", "7"});
  w.step("the Insight opens", [&] { w.click(slot["x"].get<double>(), slot["y"].get<double>()); },
         [](const Json& d) { return d["currState"] == "cloudView"; });
  return w.waitFor(settled, "the map's tiles", 20000);
}

void leave(AppWindow& w) {
  w.step("back to the menu", [&] { w.key("Escape"); }, [](const Json& j) { return j["currState"] == "mainMenu"; });
}

Json tileWith(const Json& d, const std::function<bool(const Json&)>& ok) {
  for (const auto& t : d["map"]["tiles"])
    if (ok(t)) return t;
  return nullptr;
}
Json tileOf(const Json& d, const std::string& guid) {
  return tileWith(d, [&](const Json& t) { return t["guid"] == guid; });
}

struct Home {
  int ring;
  double x, y;
  bool operator==(const Home&) const = default;
};
std::map<std::string, Home> homes(const Json& d) {
  std::map<std::string, Home> out;
  for (const auto& t : d["map"]["tiles"]) out[t["guid"]] = {t["ring"], t["originalX"], t["originalY"]};
  return out;
}
std::map<std::string, bool> newByGuid(const Json& d) {
  std::map<std::string, bool> out;
  for (const auto& t : d["map"]["tiles"])
    if (t["show"] == true) out[t["guid"]] = t["new"];
  return out;
}

// The mark's colour left of its word, in the window's pixels (one a content unit here).
bool markDrawnAt(const QImage& shot, const Json& bounds) {
  const double x = bounds["xMin"].get<double>() * 0.85 + bounds["xMax"].get<double>() * 0.15;
  const double y = (bounds["yMin"].get<double>() + bounds["yMax"].get<double>()) / 2;
  const QColor c = shot.pixelColor(int(x), int(y));
  return std::abs(c.red() - 176) < 40 && std::abs(c.green() - 30) < 40 && std::abs(c.blue() - 62) < 40;
}

// Drags the map until the tile lies near the window's middle.
Json bringToMiddle(AppWindow& w, const std::string& guid, int width, int height) {
  Json d = w.dump();
  for (int i = 0; i < 6; ++i) {
    const Json t = tileOf(d, guid);
    const double dx = width / 2.0 - t["screenX"].get<double>(), dy = height / 2.0 - t["screenY"].get<double>();
    if (std::abs(dx) < 150 && std::abs(dy) < 150) break;
    auto step = [](double v) { return std::clamp(v, -300.0, 300.0); };
    w.drag(width / 2.0, height / 2.0, width / 2.0 + step(dx), height / 2.0 + step(dy));
    d = w.waitFor(settled, "the map at rest");
    QThread::msleep(300);
    d = w.dump();
  }
  return d;
}

void visitsInTheWindow(int width, int height, const std::string& name) {
  AppWindow::Options o;
  o.width = width, o.height = height;
  o.edition = {{"ringsKeepPlaces", true}};
  AppWindow w(o);

  Json first = visit(w);
  QImage shot = w.shot();
  w.save(shot, "stories-new-" + name);
  int marks = 0;
  for (const auto& t : first["map"]["tiles"]) {
    if (t["show"] != true) continue;
    EXPECT_TRUE(t["new"]) << t["guid"];
    // Drawn with the tile's icons and words, which stay while the float takes it off screen.
    const bool drawn = t["lod"] != "none" && !t["icons"].empty();
    EXPECT_EQ(t["newMark"], drawn) << t.dump().substr(0, 1500);
    if (!t["newMarkOnScreen"].is_object()) continue;
    const auto& b = t["newMarkOnScreen"];
    // Marks wholly in the window and in front of every other tile's disc: on the ring 1 tiles.
    if (t["ring"] == 1 && b["xMin"] > 0 && b["yMin"] > 0 && b["xMax"] < width && b["yMax"] < height) {
      EXPECT_TRUE(markDrawnAt(shot, b)) << t["guid"];
      ++marks;
    }
  }
  EXPECT_GE(marks, 1);

  // The story three sources carried: one tile naming them, and its popup listing them.
  const Json syndicated = tileWith(first, [](const Json& t) { return t["sources"].size() == 3; });
  ASSERT_TRUE(syndicated.is_object());
  const std::string guid = syndicated["guid"];
  EXPECT_EQ(syndicated["sources"], Json({"theclinicalpulse.example", "pharmaledger.example", "news.biopharma-daily.example"}));
  Json d = bringToMiddle(w, guid, width, height);
  EXPECT_EQ(tileOf(d, guid)["sourcesLabel"], "3 sources");
  w.save(w.shot(), "stories-sources-" + name);
  for (int i = 0; i < 3 && d["storyPopup"].is_null(); ++i) {
    const Json t = tileOf(d, guid);
    w.click(t["screenX"].get<double>(), t["screenY"].get<double>());
    QThread::msleep(700);
    d = w.waitFor(settled, "the camera at rest");
  }
  d = w.waitFor([](const Json& j) { return j["storyPopup"].is_object() && j["storyPopup"]["alpha"] == 1.0; },
                "the story popup open");
  EXPECT_EQ(d["storyPopup"]["sourcesLines"],
            Json({"3 sources:", "theclinicalpulse.example", "pharmaledger.example", "news.biopharma-daily.example"}));
  QThread::msleep(600);
  w.save(w.shot(), "stories-popup-" + name);
  EXPECT_FALSE(tileOf(d, guid)["new"]) << "opened";
  w.step("back closes the story", [&] { w.key("Escape"); }, [](const Json& j) { return j["storyPopup"].is_null(); });
  leave(w);

  // Left once: the same places, still new but the opened story.
  Json second = visit(w);
  EXPECT_EQ(homes(second), homes(first));
  auto expected = newByGuid(first);
  for (auto& [g, n] : expected) n = g != guid;
  EXPECT_EQ(newByGuid(second), expected);
  leave(w);

  // Left twice: nothing is new, and no mark is drawn.
  Json third = visit(w);
  EXPECT_EQ(homes(third), homes(first));
  for (auto& [g, n] : expected) n = false;
  EXPECT_EQ(newByGuid(third), expected);
  shot = w.shot();
  w.save(shot, "stories-seen-" + name);
  for (const auto& t : first["map"]["tiles"]) {
    const Json now = tileOf(third, t["guid"]);
    EXPECT_FALSE(now["newMark"]) << t["guid"];
    if (t["ring"] == 1 && t["newMarkOnScreen"].is_object()) {
      EXPECT_FALSE(markDrawnAt(shot, t["newMarkOnScreen"])) << t["guid"];
    }
  }
}

TEST(StoriesWindow, NewMarksStablePlacesAndOneTilePerStoryLandscape) { visitsInTheWindow(1024, 768, "landscape"); }
TEST(StoriesWindow, NewMarksStablePlacesAndOneTilePerStoryPortrait) { visitsInTheWindow(768, 1024, "portrait"); }

}  // namespace
