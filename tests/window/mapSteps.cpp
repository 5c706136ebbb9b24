/*
 * Drives the app's map through its window: each step reads positions from a state dump, clicks
 * there and waits until a later dump shows the result. Opening an Insight ends with the tiles
 * settled, and opening a story picks its tile anew before each tap.
 */
#include "tests/window/mapSteps.h"

namespace windowTesting {

namespace {
double px(const Json& p) { return p["x"].get<double>(); }
double py(const Json& p) { return p["y"].get<double>(); }
}  // namespace

// The tiles must be there as well as the search over: a map with no tiles yet may also report no
// search.
bool tilesSettled(const Json& d) {
  const Json& m = d["map"];
  return d["currState"] == "cloudView" && m["built"] == true && !m["tiles"].empty() && m["searching"] == false &&
         m["fadeInTilesNews"] == false && m["fadeOutTilesNews"] == false && d["statusBox"]["visible"] == false;
}

Json openInsight(AppWindow& w, int slotIndex) {
  const Json slot = w.dump()["mainMenu"]["slots"][slotIndex];
  w.step("the Insight opens", [&] { w.click(slot["x"].get<double>(), slot["y"].get<double>()); },
         [](const Json& d) { return d["currState"] == "cloudView"; });
  return w.waitFor(tilesSettled, "the map's tiles", 20000);
}

// Skips tiles within 60 pixels of an edge and compares squared distances, which order as the
// distances do. In 1024 by 768 a tile at (500, 400) scores 144 + 256 = 400. On a tie the first
// stays.
Json middleTile(const Json& d, int width, int height) {
  Json best;
  double bestD = 1e18;
  for (const auto& t : d["map"]["tiles"]) {
    const double x = t["screenX"].get<double>(), y = t["screenY"].get<double>();
    if (x < 60 || y < 60 || x > width - 60 || y > height - 60) continue;
    const double dd = (x - width / 2.0) * (x - width / 2.0) + (y - height / 2.0) * (y - height / 2.0);
    if (dd < bestD) bestD = dd, best = t;
  }
  return best;
}

Json openStory(AppWindow& w, int width, int height) {
  Json d = w.dump();
  // At most four taps. The dump is taken again after each, because the glide moves the tiles and
  // the old coordinates would miss.
  for (int i = 0; i < 4 && d["storyPopup"].is_null(); ++i) {
    const Json t = middleTile(d, width, height);
    if (t.is_null()) break;
    w.click(t["screenX"].get<double>(), t["screenY"].get<double>());
    d = w.waitFor([](const Json& j) { return j["map"]["cameraMoveToCoords"] == false || !j["storyPopup"].is_null(); },
                  "the camera at rest");
    QThread::msleep(400);
    d = w.dump();
  }
  return w.waitFor([](const Json& j) { return j["storyPopup"].is_object() && j["storyPopup"]["alpha"] == 1.0; },
                   "the story popup open");
}

Json openPanel(AppWindow& w) {
  const Json tab = w.dump()["configPanel"]["tab"];
  // Waits for the slide to end too, so positions in the returned dump are those of the panel at
  // rest.
  return w.step("the configure panel slides down", [&] { w.click(px(tab), py(tab)); },
                [](const Json& d) { return d["configPanel"]["opened"] == true && d["configPanel"]["opening"] == false; });
}

}  // namespace windowTesting
