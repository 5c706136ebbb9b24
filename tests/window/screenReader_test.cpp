// The real window as a screen reader reads it over the accessibility bus: the map's stories in
// the list's order, ring by ring, each with its description and where its tile is drawn; a
// press that opens the story; the popup's text and controls; the keyboard walking the same
// nodes; in both orientations.
#include <gtest/gtest.h>

#include "tests/window/accessibilityBus.h"
#include "tests/window/mapSteps.h"
#include "tests/window/windowHarness.h"

namespace {

using platform::Json;
using windowTesting::Accessible;
using windowTesting::AccessibilityBus;
using windowTesting::AppWindow;

struct Size {
  int w, h;
};

class ScreenReaderWindow : public ::testing::TestWithParam<Size> {};

TEST_P(ScreenReaderWindow, ReadsTheMapRingByRingOpensAStoryAndReachesThePopupsControls) {
  const auto [width, height] = GetParam();
  AccessibilityBus bus;
  ASSERT_TRUE(bus.ready()) << "no accessibility bus";
  AppWindow::Options o;
  o.width = width;
  o.height = height;
  o.environment = bus.environmentFor({});
  AppWindow w(o);
  windowTesting::openInsight(w);

  const auto apps = bus.applications();
  ASSERT_EQ(apps.size(), 1u);
  const Accessible window = bus.childWith(apps[0], "frame", "Orvena");
  ASSERT_TRUE(window.valid());
  const Accessible list = bus.childWith(window, "list");
  ASSERT_TRUE(list.valid());
  // What the reader finds is what the dump says the tree holds, in the same order, and the
  // order is the rings' from the centre.
  Json d = w.dump();
  ASSERT_FALSE(d["accessibility"]["children"].empty());
  const Json map = d["accessibility"]["children"][0];
  EXPECT_EQ(bus.name(list).toStdString(), map["name"].get<std::string>());
  const auto items = bus.children(list);
  ASSERT_EQ(items.size(), map["children"].size());
  std::map<std::string, Json> tiles;
  for (const auto& t : d["map"]["tiles"]) tiles[t["guid"].get<std::string>()] = t;
  int lastRing = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Json& node = map["children"][i];
    SCOPED_TRACE(node["name"].get<std::string>());
    EXPECT_EQ(bus.roleName(items[i]), "list item");
    EXPECT_EQ(bus.name(items[i]).toStdString(), node["name"].get<std::string>());
    EXPECT_EQ(bus.description(items[i]).toStdString(), node["description"].get<std::string>());
    const Json& tile = tiles.at(node["key"].get<std::string>());
    EXPECT_GE(tile["ring"].get<int>(), lastRing);
    lastRing = tile["ring"].get<int>();
  }
  // The first story's extents lie over its tile in the window.
  const QRect frame = w.geometryOf(w.windowId());
  const Json first = tiles.at(map["children"][0]["key"].get<std::string>());
  const QRect r = bus.extents(items[0]);
  const QPoint centre = frame.topLeft() + QPoint(int(first["screenX"].get<double>() * width / d["screen"]["_W"].get<double>()),
                                                 int(first["screenY"].get<double>() * height / d["screen"]["_H"].get<double>()));
  EXPECT_TRUE(r.adjusted(-2, -2, 2, 2).contains(centre)) << "extents " << r.x() << "," << r.y() << " " << r.width()
                                                         << "x" << r.height() << " centre " << centre.x() << "," << centre.y();

  // A press on the third story opens it, and the window shows it.
  ASSERT_GE(items.size(), 3u);
  ASSERT_EQ(bus.actions(items[2]), QStringList{"Press"});
  const std::string guid = map["children"][2]["key"];
  d = w.step("the story opens from the screen reader", [&] { EXPECT_TRUE(bus.doAction(items[2], 0)); },
             [&](const Json& j) { return j["storyPopup"].is_object() && j["storyPopup"]["guid"] == guid; });
  w.waitFor([](const Json& j) { return j["storyPopup"]["alpha"] == 1.0; }, "the popup open");
  QThread::msleep(1100);  // the text fades in after the popup
  w.save(w.shot(), "screenReader-popup-" + std::to_string(width) + "x" + std::to_string(height));

  // The popup first, its text readable, its controls there.
  const auto top = bus.children(window);
  ASSERT_FALSE(top.empty());
  EXPECT_EQ(bus.roleName(top[0]), "dialog");
  EXPECT_EQ(bus.name(top[0]).toStdString(), map["children"][2]["name"].get<std::string>());
  const Accessible text = bus.childWith(top[0], "document", "Story text");
  ASSERT_TRUE(text.valid());
  const std::string firstLine = w.dump()["storyPopup"]["textLines"][0];
  EXPECT_EQ(bus.text(text).toStdString().rfind(firstLine, 0), 0u) << firstLine;
  std::vector<std::string> controls;
  for (const auto& c : bus.children(top[0]))
    // A story from several sources names them in a line of its own, under the headline.
    if (bus.roleName(c) != "label") controls.push_back((bus.roleName(c) + ": " + bus.name(c)).toStdString());
  EXPECT_EQ(controls, (std::vector<std::string>{"heading: " + map["children"][2]["name"].get<std::string>(),
                                                 "document: Story text", "push button: Close", "check box: Favourite",
                                                 "push button: Open in browser", "push button: Share"}));

  const Accessible fave = bus.childWith(top[0], "check box", "Favourite");
  w.step("the favourite toggled from the screen reader", [&] { bus.doAction(fave, 0); },
         [](const Json& j) { return j["storyPopup"]["favePicture"] == "images/resultFaveOn.png"; });
  const Accessible close = bus.childWith(top[0], "push button", "Close");
  w.step("the popup closed from the screen reader", [&] { bus.doAction(close, 0); },
         [](const Json& j) { return j["storyPopup"].is_null(); });
  EXPECT_EQ(bus.roleName(bus.children(window).at(0)), "list");
}

// The path of the focused node in the dump's tree, as keys; empty for none.
std::vector<std::string> focusedPath(const Json& node, std::vector<std::string> at = {}) {
  if (node.value("focused", false)) return at;
  for (const auto& c : node["children"]) {
    at.push_back(c["key"]);
    if (auto f = focusedPath(c, at); !f.empty()) return f;
    at.pop_back();
  }
  return {};
}

TEST_P(ScreenReaderWindow, TabWalksTheStoriesReturnOpensOneAndTheKeyboardComesBackToIt) {
  const auto [width, height] = GetParam();
  AppWindow::Options o;
  o.width = width;
  o.height = height;
  AppWindow w(o);
  windowTesting::openInsight(w);
  for (int i = 0; i < 2; ++i) w.key("Tab");
  const Json d = w.waitFor([](const Json& j) { return focusedPath(j["accessibility"]).size() == 2; }, "a story focused");
  const auto story = focusedPath(d["accessibility"]);
  EXPECT_EQ(story[0], "map");
  EXPECT_EQ(story[1], d["accessibility"]["children"][0]["children"][1]["key"]);
  // The camera brings the focused story to the middle of the window.
  const Json rest = w.waitFor([](const Json& j) { return j["map"]["cameraMoveToCoords"] == false; }, "the glide's end");
  for (const auto& t : rest["map"]["tiles"])
    if (t["guid"] == story[1]) {
      EXPECT_TRUE(t["centered"].get<bool>());
    }
  w.save(w.shot(), "screenReader-focus-" + std::to_string(width) + "x" + std::to_string(height));
  w.step("Return opens the focused story", [&] { w.key("Return"); },
         [&](const Json& j) { return j["storyPopup"].is_object() && j["storyPopup"]["guid"] == story[1]; });
  EXPECT_EQ(focusedPath(w.dump()["accessibility"]), (std::vector<std::string>{"storyPopup"}));
  w.key("Tab");
  w.waitFor([](const Json& j) { return focusedPath(j["accessibility"]) == std::vector<std::string>{"storyPopup", "close"}; },
            "the close control focused");
  w.step("Return closes the popup", [&] { w.key("Return"); }, [](const Json& j) { return j["storyPopup"].is_null(); });
  EXPECT_EQ(focusedPath(w.dump()["accessibility"]), story);
}

INSTANTIATE_TEST_SUITE_P(Orientations, ScreenReaderWindow, ::testing::Values(Size{1024, 768}, Size{768, 1024}),
                         [](const auto& info) { return info.param.w > info.param.h ? "landscape" : "portrait"; });

}  // namespace
