// The configure panel and the new-Insight dialog in the real window: sliders dragged, filters
// tapped, a keyword and a name typed with real keys, the colour changed, an Insight deleted and
// one created, and the back key with the panel open, in both orientations.
#include <gtest/gtest.h>

#include "tests/window/mapSteps.h"
#include "tests/window/windowHarness.h"

namespace {

using platform::Json;
using windowTesting::AppWindow;
using windowTesting::openInsight;
using windowTesting::openPanel;

double px(const Json& p) { return p["x"].get<double>(); }
double py(const Json& p) { return p["y"].get<double>(); }

struct Orientation {
  int w, h;
  const char* name;
};
class Editing : public ::testing::TestWithParam<Orientation> {};

TEST_P(Editing, ConfigurePanelTakesSlidersFiltersTypedKeywordsNameAndColour) {
  const auto o = GetParam();
  AppWindow w({o.w, o.h});
  openInsight(w, 0);
  Json d = openPanel(w);
  QThread::msleep(300);
  w.save(w.shot(), std::string("config-") + o.name);

  if (o.h > o.w) {
    // Portrait: the filters and the keywords are two pages.
    const Json filters = d["configPanel"]["pageButtons"][0];
    d = w.step("the filters page", [&] { w.click(px(filters), py(filters)); },
               [](const Json& j) { return j["configPanel"]["page"] == "filters"; });
    QThread::msleep(800);  // the page slides in
    d = w.dump();
  }
  const Json box = d["configPanel"]["categoryBoxes"][1];
  // Filters first: while a search runs (a slider starts one) the panel takes no taps.
  d = w.step("a category filter", [&] { w.click(px(box), py(box)); },
             [&](const Json& j) { return j["configPanel"]["categoryBoxes"][1]["checked"] != box["checked"]; });
  // A tap near the time slider's start.
  Json s = d["configPanel"]["timeSlider"];
  const double left = px(s) - s["width"].get<double>() / 2;
  d = w.step("the time slider", [&] { w.click(left + 6, py(s)); },
             [&](const Json& j) { return j["configPanel"]["timeSlider"]["step"] != s["step"]; });
  EXPECT_LT(d["insights"][0]["timeWindow"].get<int>(), 3);
  // It searches again; the filters take taps once the status box has gone.
  d = w.waitFor([](const Json& j) { return j["map"]["searching"] == false && j["statusBox"]["visible"] == false; },
                "the search done", 20000);
  if (o.h > o.w) {
    const Json keywordsPage = d["configPanel"]["pageButtons"][1];
    d = w.step("the keywords page", [&] { w.click(px(keywordsPage), py(keywordsPage)); },
               [](const Json& j) { return j["configPanel"]["page"] == "keywords"; });
    QThread::msleep(800);
    d = w.dump();
  }

  // A second keyword, typed with real keys.
  const Json field = d["configPanel"]["keywordFields"][1];
  w.step("the second keyword's field", [&] { w.click(px(field), py(field)); },
         [](const Json& j) { return j["textField"].is_object() && j["textField"]["focused"] == true; });
  w.type("Rituximab");
  w.waitFor([](const Json& j) { return j["textField"].is_object() && j["textField"]["text"] == "Rituximab"; }, "the typed keyword");
  d = w.step("Return keeps it", [&] { w.key("Return"); },
             [](const Json& j) { return j["textField"].is_null() && j["insights"][0]["keywords"].size() == 2; });
  EXPECT_EQ(d["insights"][0]["keywords"][1], "Rituximab");

  const Json name = d["configPanel"]["nameField"];
  w.step("the name's field", [&] { w.click(px(name), py(name)); },
         [](const Json& j) { return j["textField"].is_object() && j["textField"]["focused"] == true; });
  w.key("ctrl+a");
  w.type("Antibodies in the window");
  d = w.step("Return names it", [&] { w.key("Return"); },
             [](const Json& j) { return j["textField"].is_null() && j["insights"][0]["name"] == "Antibodies in the window"; });

  const Json colour = d["configPanel"]["colorButton"];
  const int before = d["insights"][0]["color"];
  w.step("the colour", [&] { w.click(px(colour), py(colour)); },
         [&](const Json& j) { return j["insights"][0]["color"] != before; });

  const Json tab = w.dump()["configPanel"]["tab"];
  w.step("the panel slides up and the map searches again", [&] { w.click(px(tab), py(tab)); },
         [](const Json& j) { return j["configPanel"].is_null() || j["configPanel"]["opened"] == false; });
  w.waitFor([](const Json& j) { return !j["map"]["tiles"].empty() && j["map"]["searching"] == false; }, "the new results",
            20000);
  w.step("back to the menu", [&] { w.key("Escape"); }, [](const Json& j) { return j["currState"] == "mainMenu"; });
  EXPECT_EQ(w.dump()["mainMenu"]["slots"][0]["text"], "Antibodies in the window");
}

TEST_P(Editing, DeleteAnInsightThenCreateOneInTheDialog) {
  const auto o = GetParam();
  AppWindow w({o.w, o.h});
  openInsight(w, 1);
  Json d = openPanel(w);
  if (o.h > o.w)
    d = w.step("the keywords page", [&] { w.click(px(d["configPanel"]["pageButtons"][1]), py(d["configPanel"]["pageButtons"][1])); },
               [](const Json& j) { return j["configPanel"]["page"] == "keywords"; });
  const Json del = d["configPanel"]["deleteButton"];
  d = w.step("delete", [&] { w.click(px(del), py(del)); },
             [](const Json& j) { return j["currState"] == "mainMenu" && j["insights"].size() == 1; });

  const Json create = d["mainMenu"]["createNewInsight"];
  d = w.step("the new-Insight dialog", [&] { w.click(px(create), py(create)); },
             [](const Json& j) { return j["newInsightDialog"].is_object(); });
  QThread::msleep(400);
  w.save(w.shot(), std::string("newInsight-") + o.name);
  const Json dialog = d["newInsightDialog"];
  w.step("its name field", [&] { w.click(px(dialog["nameField"]), py(dialog["nameField"])); },
         [](const Json& j) { return j["textField"].is_object() && j["textField"]["focused"] == true; });
  w.type("Vaccines");
  d = w.step("Return", [&] { w.key("Return"); },
             [](const Json& j) { return j["newInsightDialog"].is_object() && j["newInsightDialog"]["name"] == "Vaccines"; });
  const Json keyword = d["newInsightDialog"]["keywordFields"][0];
  w.step("its first keyword", [&] { w.click(px(keyword), py(keyword)); },
         [](const Json& j) { return j["textField"].is_object() && j["textField"]["focused"] == true; });
  // The name is offered as the first keyword: replaced by typing over it.
  w.key("ctrl+a");
  w.type("mRNA");
  d = w.step("Return", [&] { w.key("Return"); },
             [](const Json& j) { return j["textField"].is_null() && j["newInsightDialog"]["createEnabled"] == true; });
  const Json button = d["newInsightDialog"]["createButton"];
  d = w.step("create", [&] { w.click(px(button), py(button)); },
             [](const Json& j) { return j["insights"].size() == 2; });
  EXPECT_EQ(d["insights"][1]["name"], "Vaccines");
  EXPECT_EQ(d["insights"][1]["keywords"][0], "mRNA");
}

// The back key with the panel open: the first ends a keyword being typed, storing nothing; the
// next leaves the map, and the Insight opens again with the panel closed, as in the simulator.
TEST_P(Editing, TheBackKeyWithThePanelOpenDoesAsInTheSimulator) {
  const auto o = GetParam();
  AppWindow w({o.w, o.h});
  const Json slot = w.dump()["mainMenu"]["slots"][0];
  const Json tab = openInsight(w, 0)["configPanel"]["tab"];
  Json d = openPanel(w);
  if (o.h > o.w) {
    const Json keywordsPage = d["configPanel"]["pageButtons"][1];
    w.step("the keywords page", [&] { w.click(px(keywordsPage), py(keywordsPage)); },
           [](const Json& j) { return j["configPanel"]["page"] == "keywords"; });
    QThread::msleep(800);  // the page slides in
    d = w.dump();
  }
  const Json field = d["configPanel"]["keywordFields"][1];
  w.step("the second keyword's field", [&] { w.click(px(field), py(field)); },
         [](const Json& j) { return j["textField"].is_object() && j["textField"]["focused"] == true; });
  w.type("Rit");
  w.waitFor([](const Json& j) { return j["textField"].is_object() && j["textField"]["text"] == "Rit"; }, "the typed letters");
  d = w.step("back ends the entry", [&] { w.key("Escape"); }, [](const Json& j) { return j["textField"].is_null(); });
  EXPECT_EQ(d["currState"], "cloudView");
  EXPECT_EQ(d["configPanel"]["opened"], true);
  EXPECT_EQ(d["insights"][0]["keywords"].size(), 1u);
  w.step("back leaves the map", [&] { w.key("Escape"); }, [](const Json& j) { return j["currState"] == "mainMenu"; });
  openInsight(w, 0);
  d = w.waitFor([](const Json& j) { return j["configPanel"].is_object(); }, "the panel's tab");
  EXPECT_EQ(d["configPanel"]["opened"], false);

  // The same taps and keys in the simulator, at the places the window showed, after the start
  // the window reports as it opens.
  auto at = [](const Json& p) { return std::to_string(px(p)) + " " + std::to_string(py(p)); };
  std::string script = "frames 2\napp start\ntap " + at(slot) + "\nidle\nframes 120\ntap " + at(tab) + "\nframes 60\n";
  if (o.h > o.w) script += "tap " + at(w.dump()["configPanel"]["pageButtons"][1]) + "\nframes 60\n";
  script += "tap " + at(field) + "\nframes 2\ntype Rit\nkey back\nframes 2\nkey back\nframes 2\ntap " + at(slot) +
            "\nidle\nframes 120";
  const Json sim = windowTesting::simDump(script, o.w, o.h);
  ASSERT_TRUE(sim.is_object());
  for (const char* field : {"currState", "insights", "textField"}) EXPECT_EQ(d[field], sim[field]) << field;
  EXPECT_EQ(d["configPanel"]["opened"], sim["configPanel"]["opened"]);
  EXPECT_EQ(d["analytics"], sim["analytics"]);
}

INSTANTIATE_TEST_SUITE_P(Window, Editing,
                         ::testing::Values(Orientation{1024, 768, "landscape"}, Orientation{768, 1024, "portrait"}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
