// Why each story is on the map, in the real window: a keyword and muted words typed into the
// configure panel, the tiles naming what they matched, the note of what the muted words left out,
// a long press's line on a tile, and the story's matches marked in its popup, in both orientations.
#include <gtest/gtest.h>

#include "tests/window/mapSteps.h"
#include "tests/window/windowHarness.h"

namespace {

using platform::Json;
using windowTesting::AppWindow;

double px(const Json& p) { return p["x"].get<double>(); }
double py(const Json& p) { return p["y"].get<double>(); }

struct Orientation {
  int w, h;
  const char* name;
};
class WhyWindow : public ::testing::TestWithParam<Orientation> {};

// Types into a field of the panel and keeps it with Return.
Json typeInto(AppWindow& w, const Json& field, const std::string& text, const std::function<bool(const Json&)>& kept) {
  w.step("a field of the panel", [&] { w.click(px(field), py(field)); },
         [](const Json& j) { return j["textField"].is_object() && j["textField"]["focused"] == true; });
  w.type(text);
  w.waitFor([&](const Json& j) { return j["textField"].is_object() && j["textField"]["text"] == text; }, "the typed text");
  return w.step("Return keeps it", [&] { w.key("Return"); },
                [&](const Json& j) { return j["textField"].is_null() && kept(j); });
}

TEST_P(WhyWindow, MatchedKeywordsMutedWordsALongPressAndTheMarkedStory) {
  const auto o = GetParam();
  AppWindow w({o.w, o.h});
  windowTesting::openInsight(w, 1);  // "Biosimilars"
  Json d = windowTesting::openPanel(w);
  QThread::msleep(300);
  d = typeInto(w, d["configPanel"]["keywordFields"][1], "adalimumab",
               [](const Json& j) { return j["insights"][1]["keywords"].size() == 2; });
  d = typeInto(w, d["configPanel"]["mutedField"], "interchangeable",
               [](const Json& j) { return j["insights"][1]["mutedWords"] == Json{"interchangeable"}; });
  EXPECT_EQ(d["configPanel"]["mutedWords"], "Muted: interchangeable");
  w.save(w.shot(), std::string("why-panel-") + o.name);

  const Json tab = d["configPanel"]["tab"];
  w.step("the panel slides up", [&] { w.click(px(tab), py(tab)); },
         [](const Json& j) { return j["configPanel"].is_null() || j["configPanel"]["opened"] == false; });
  d = w.waitFor(
      [](const Json& j) {
        return windowTesting::tilesSettled(j) && j["requests"].back()["url"].get<std::string>().find("&muted=interchangeable") !=
                                                     std::string::npos;
      },
      "the results without the muted stories", 20000);
  // The demo corpus has stories on adalimumab's interchangeable biosimilars: some were left out.
  d = w.waitFor([](const Json& j) { return j["map"]["whyHere"]["leftOut"].is_object(); }, "the note of the stories left out");
  EXPECT_NE(d["map"]["whyHere"]["leftOut"]["text"].get<std::string>().find("left out by muted words"), std::string::npos);
  int both = 0;
  for (const auto& t : d["map"]["tiles"]) {
    EXPECT_FALSE(t["matchedKeywords"].empty()) << t["guid"];
    both += t["matchedKeywords"].size() == 2;
    if (t["lod"] == "large") {
      EXPECT_TRUE(t["keywordsLine"]["visible"]) << t["guid"];
    }
  }
  EXPECT_GT(both, 0);
  QThread::msleep(500);
  w.save(w.shot(), std::string("why-map-") + o.name);

  // A finger resting on the middle tile: its line, and the lifting's tap glides nothing.
  const Json t = windowTesting::middleTile(d, o.w, o.h);
  ASSERT_FALSE(t.is_null());
  const QImage before = w.shot();
  // Off its centre: the pointer must move for the next click on the centre (xdotool waits for a move).
  const double x = t["screenX"].get<double>() + 12, y = t["screenY"].get<double>() + 12;
  w.drag(x, y, x, y, 1, 900);
  d = w.waitFor([](const Json& j) { return j["map"]["whyHere"]["line"].is_object(); }, "the tile's line");
  EXPECT_NE(d["map"]["whyHere"]["line"]["text"].get<std::string>().find(" by relevance"), std::string::npos);
  EXPECT_EQ(d["map"]["cameraMoveToCoords"], false);
  EXPECT_TRUE(w.pictureChanges(before));
  w.save(w.shot(), std::string("why-line-") + o.name);
  d = w.waitFor([](const Json& j) { return j["map"]["whyHere"]["line"].is_null(); }, "the line gone");

  // The story's matches marked in its popup.
  d = windowTesting::openStory(w, o.w, o.h);
  EXPECT_FALSE(d["storyPopup"]["matchedKeywords"].empty());
  for (const auto& m : d["storyPopup"]["keywordMarks"]) EXPECT_GE(m["contrast"].get<double>(), 4.5) << m;
  EXPECT_FALSE(d["storyPopup"]["keywordMarks"].empty());
  QThread::msleep(300);
  w.save(w.shot(), std::string("why-story-") + o.name);
}

INSTANTIATE_TEST_SUITE_P(Orientations, WhyWindow,
                         ::testing::Values(Orientation{1024, 768, "landscape"}, Orientation{768, 1024, "portrait"}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
