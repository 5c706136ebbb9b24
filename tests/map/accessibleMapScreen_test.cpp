// The map and the story popup as a screen reader finds them on the window, through Qt's
// accessibility interfaces: the stories in order ring by ring, what each says, a press that
// opens the story, the popup's text and controls doing what their taps do, and the ways back to
// the Insights and in again.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QWidget>

#include <algorithm>
#include <sstream>

#include "platform/accessibility.h"
#include "tests/map/mapFixture.h"

namespace {

using platform::Json;
using testing_support::MapApp;
using testing_support::ScriptedPeer;

const std::string kDocument =
    "<rss><channel><item><description>short</description><dodid:content>The whole story, as the reader gets "
    "it.</dodid:content></item></channel></rss>";

struct ScreenReader : ::testing::Test {
  MapApp a;
  std::unique_ptr<ScriptedPeer> content = std::make_unique<ScriptedPeer>([](const std::string&) { return kDocument; });
  QWidget host;
  std::string base = "http://" + content->host();

  void SetUp() override {
    a.startWith(std::make_unique<ScriptedPeer>());
    host.resize(1024, 768);
    host.setWindowTitle("Orvena");
    platform::accessibility::setHostWindow(&host);
    a.sim->frames(2);
    auto list = testing_support::stories(10);
    for (std::size_t i = 0; i < list.size(); ++i) list[i].guid = base + "/doc/" + std::to_string(i + 1);
    ASSERT_TRUE(a.openWithResults(0, 0, answer(testing_support::results(list))));
    a.sim->frames(40);
  }
  void TearDown() override { platform::accessibility::setHostWindow(nullptr); }
  // The search's answer, as a test's case needs it.
  virtual std::string answer(std::string results) { return results; }

  QAccessibleInterface* window() { return QAccessible::queryAccessibleInterface(&host); }
  QAccessibleInterface* byRole(QAccessible::Role r) {
    for (int i = 0; i < window()->childCount(); ++i)
      if (window()->child(i)->role() == r) return window()->child(i);
    return nullptr;
  }
  QAccessibleInterface* childNamed(QAccessibleInterface* parent, const QString& name) {
    for (int i = 0; i < parent->childCount(); ++i)
      if (parent->child(i)->text(QAccessible::Name) == name) return parent->child(i);
    return nullptr;
  }
  bool popupShown() {
    return a.pump([&] {
      a.sim->frames(1);
      return !a.dump()["storyPopup"].is_null();
    });
  }
};

TEST_F(ScreenReader, TheMapIsAListRingByRingAndAPressOpensTheStory) {
  auto* list = byRole(QAccessible::List);
  ASSERT_NE(list, nullptr);
  // Named after the Insight on show.
  EXPECT_EQ(list->text(QAccessible::Name).toStdString(), a.dump()["insights"][0]["name"].get<std::string>());
  // The shown tiles of the dump, ordered by ring and then as the result gave them.
  std::vector<Json> shown;
  const Json map = a.map();
  for (const auto& t : map["tiles"])
    if (t["show"].get<bool>()) shown.push_back(t);
  std::stable_sort(shown.begin(), shown.end(), [](const Json& x, const Json& y) { return x["ring"] < y["ring"]; });
  ASSERT_EQ(list->childCount(), int(shown.size()));
  ASSERT_GT(shown.size(), 3u);
  int lastRing = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    auto* item = list->child(int(i));
    SCOPED_TRACE(item->text(QAccessible::Name).toStdString());
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    EXPECT_EQ(item->text(QAccessible::Name).toStdString(), shown[i]["text"].get<std::string>());
    const int ring = shown[i]["ring"];
    EXPECT_GE(ring, lastRing);
    lastRing = ring;
    const std::string d = item->text(QAccessible::Description).toStdString();
    EXPECT_EQ(d.rfind("Ring " + std::to_string(ring) + " of ", 0), 0u) << d;
    ASSERT_NE(item->actionInterface(), nullptr);
    EXPECT_EQ(item->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  }
  // The innermost ring's first story: on screen, where its tile is drawn.
  auto* first = list->child(0);
  EXPECT_FALSE(first->state().offscreen);
  EXPECT_TRUE(QRect(0, 0, 1024, 768).intersects(first->rect().translated(-host.mapToGlobal(QPoint(0, 0)))));

  // A press on a story further out opens it, as two taps would.
  auto* story = list->child(4);
  const std::string guid = shown[4]["guid"];
  story->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(popupShown());
  EXPECT_EQ(a.dump()["storyPopup"]["guid"], guid);
  EXPECT_TRUE(a.map()["cameraMoveToCoords"].get<bool>());
  // The popup comes first, in front of the map.
  EXPECT_EQ(window()->child(0)->role(), QAccessible::Dialog);
  EXPECT_EQ(window()->child(0)->text(QAccessible::Name).toStdString(), shown[4]["text"].get<std::string>());
  // A second press while it is open opens nothing more.
  list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  a.sim->frames(5);
  EXPECT_EQ(a.dump()["storyPopup"]["guid"], guid);

  // Once read, the story says so.
  a.sim->frames(2);
  auto* again = childNamed(byRole(QAccessible::List), QString::fromStdString(shown[4]["text"].get<std::string>()));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again, story);  // the same handle
  const std::string d = again->text(QAccessible::Description).toStdString();
  EXPECT_NE(d.find("Read."), std::string::npos) << d;
}

TEST_F(ScreenReader, ThePopupsTextAndControlsAreReachableAndDoWhatTheirTapsDo) {
  auto* list = byRole(QAccessible::List);
  ASSERT_NE(list, nullptr);
  list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(popupShown());
  a.sim->wait(1100);
  auto* dialog = window()->child(0);
  ASSERT_EQ(dialog->role(), QAccessible::Dialog);
  std::vector<std::pair<QAccessible::Role, QString>> parts;
  for (int i = 0; i < dialog->childCount(); ++i)
    parts.emplace_back(dialog->child(i)->role(), dialog->child(i)->text(QAccessible::Name));
  const auto headline = dialog->text(QAccessible::Name);
  EXPECT_EQ(parts, (std::vector<std::pair<QAccessible::Role, QString>>{{QAccessible::Heading, headline},
                                                                      {QAccessible::Document, "Story text"},
                                                                      {QAccessible::Button, "Close"},
                                                                      {QAccessible::CheckBox, "Favourite"},
                                                                      {QAccessible::Button, "Open in browser"},
                                                                      {QAccessible::Button, "Share"}}));
  auto* text = dialog->child(1)->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(0, -1), "The whole story, as the reader gets it.");
  EXPECT_FALSE(dialog->child(2)->state().offscreen);

  // Favourite: a toggle whose state follows the favourites.
  auto* fave = dialog->child(3);
  EXPECT_TRUE(fave->state().checkable);
  EXPECT_FALSE(fave->state().checked);
  fave->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  const std::string guid = a.dump()["storyPopup"]["guid"];
  EXPECT_EQ(a.dump()["storyPopup"]["favePicture"], "images/resultFaveOn.png");
  EXPECT_TRUE(fave->state().checked);
  const auto faves = a.dump()["favourites"];
  EXPECT_TRUE(std::any_of(faves.begin(), faves.end(), [&](const Json& f) { return f["guid"] == guid; }));

  // Close: the popup goes, and with it its nodes; the map is first again.
  dialog->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(a.dump()["storyPopup"].is_null());
  EXPECT_EQ(window()->child(0)->role(), QAccessible::List);
  EXPECT_TRUE(a.map()["lastTileOpened"].is_null());

  // Open in browser: the story's link, and the popup closes.
  a.sim->frames(60);
  window()->child(0)->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(popupShown());
  auto* view = childNamed(window()->child(0), "Open in browser");
  ASSERT_NE(view, nullptr);
  view->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(a.dump()["storyPopup"].is_null());
  const auto urls = a.dump()["openedURLs"];
  ASSERT_FALSE(urls.empty());
  EXPECT_NE(urls.back().get<std::string>().find("doc"), std::string::npos);
}

TEST_F(ScreenReader, TheKeyboardOpensAStoryThePopupTakesTheFocusAndGivesItBack) {
  namespace ax = platform::accessibility;
  // Tab from nothing: the first story of the list; twice more, the third.
  for (int i = 0; i < 3; ++i) ax::moveFocus(true);
  const auto story = ax::focus();
  ASSERT_EQ(story.size(), 2u);
  EXPECT_EQ(story[0], "map");
  const Json before = a.dump();
  EXPECT_EQ(story[1], before["accessibility"]["children"][0]["children"][2]["key"]);
  EXPECT_EQ(before["accessibility"]["children"][0]["children"][2]["focused"], true);
  // The camera brings the focused story to the centre, as a first tap does.
  a.sim->frames(60);
  const Json map = a.map();
  for (const auto& t : map["tiles"])
    if (t["guid"] == story[1]) {
      EXPECT_TRUE(t["centered"].get<bool>());
      EXPECT_NEAR(t["screenX"].get<double>(), 512, 20);
      EXPECT_NEAR(t["screenY"].get<double>(), 384, 20);
    }
  // On to the next, and Return at once, while the camera still glides to it.
  ax::moveFocus(true);
  const auto next = ax::focus();
  a.sim->frames(2);
  ASSERT_TRUE(a.map()["cameraMoveToCoords"].get<bool>());
  ASSERT_TRUE(ax::activateFocus());
  ASSERT_TRUE(popupShown());
  EXPECT_EQ(a.dump()["storyPopup"]["guid"], next[1]);
  // The popup as it opens: a screen reader reads it first.
  EXPECT_EQ(ax::focus(), (std::vector<std::string>{"storyPopup"}));
  EXPECT_EQ(window()->focusChild(), window()->child(0));
  EXPECT_TRUE(window()->child(0)->state().focused);
  // Tab reaches its controls; Return on Close closes it and the keyboard is back on the story.
  ax::moveFocus(true);
  EXPECT_EQ(ax::focus(), (std::vector<std::string>{"storyPopup", "close"}));
  ASSERT_TRUE(ax::activateFocus());
  EXPECT_TRUE(a.dump()["storyPopup"].is_null());
  EXPECT_EQ(ax::focus(), next);
}

TEST_F(ScreenReader, TheFiltersAreTogglesThatHideAndShowAKindsStories) {
  QAccessibleInterface* filters = nullptr;
  for (int i = 0; i < window()->childCount(); ++i)
    if (window()->child(i)->text(QAccessible::Name) == "Filters") filters = window()->child(i);
  ASSERT_NE(filters, nullptr);
  EXPECT_EQ(window()->indexOfChild(filters), window()->indexOfChild(byRole(QAccessible::List)) + 2);  // after the back control
  ASSERT_EQ(filters->childCount(), 10);
  // The ten stories hold every category (five) and two media (web, twitter).
  std::vector<QString> offered;
  for (int i = 0; i < filters->childCount(); ++i) {
    auto* f = filters->child(i);
    EXPECT_EQ(f->role(), QAccessible::CheckBox);
    if (f->state().disabled) {
      EXPECT_EQ(f->actionInterface(), nullptr);
      continue;
    }
    EXPECT_TRUE(f->state().checked);
    offered.push_back(f->text(QAccessible::Name));
  }
  EXPECT_EQ(offered, (std::vector<QString>{"News", "Science", "Patient", "Resources", "Jobs", "Web", "Twitter"}));

  auto countSaying = [&](const std::string& word) {
    a.sim->frames(90);
    int n = 0;
    auto* list = byRole(QAccessible::List);
    for (int i = 0; i < list->childCount(); ++i)
      n += list->child(i)->text(QAccessible::Description).toStdString().find(" " + word + ".") != std::string::npos;
    return n;
  };
  ASSERT_EQ(countSaying("News"), 2);
  auto* news = childNamed(filters, "News");
  news->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(news->state().checked);
  EXPECT_EQ(countSaying("News"), 0);
  news->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(news->state().checked);
  EXPECT_EQ(countSaying("News"), 2);
}

TEST_F(ScreenReader, TheWayBackToTheInsightsAndInAgainIsReachableToo) {
  auto* controls = byRole(QAccessible::Pane);
  ASSERT_NE(controls, nullptr);
  auto* back = childNamed(controls, "Back to the Insights");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->role(), QAccessible::Button);
  EXPECT_FALSE(back->state().offscreen);
  back->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  a.sim->frames(30);
  EXPECT_EQ(a.dump()["currState"], "mainMenu");
  EXPECT_EQ(byRole(QAccessible::List), nullptr);

  // The menu: one button per Insight, named after it, which opens its map.
  auto* menu = byRole(QAccessible::Pane);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->text(QAccessible::Name), "Insights");
  EXPECT_EQ(window()->childCount(), 1);
  const Json insights = a.dump()["insights"];
  ASSERT_EQ(menu->childCount(), int(insights.size()));
  for (int i = 0; i < menu->childCount(); ++i) {
    EXPECT_EQ(menu->child(i)->role(), QAccessible::Button);
    EXPECT_EQ(menu->child(i)->text(QAccessible::Name).toStdString(), insights[std::size_t(i)]["name"].get<std::string>());
  }
  menu->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  a.sim->frames(2);
  EXPECT_EQ(a.dump()["currState"], "cloudView");
  EXPECT_EQ(a.dump()["currInsight"], insights[0]["id"]);
}

TEST_F(ScreenReader, AFavouriteKeptFromThePopupIsReachedAgainFromTheMenusFavourites) {
  byRole(QAccessible::List)->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(popupShown());
  const std::string guid = a.dump()["storyPopup"]["guid"];
  const QString headline = window()->child(0)->text(QAccessible::Name);
  childNamed(window()->child(0), "Favourite")->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  childNamed(window()->child(0), "Close")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  a.sim->frames(60);
  childNamed(byRole(QAccessible::Pane), "Back to the Insights")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  a.sim->frames(30);
  ASSERT_EQ(a.dump()["currState"], "mainMenu");

  auto* fave = childNamed(byRole(QAccessible::Pane), "Favourites");
  ASSERT_NE(fave, nullptr);
  fave->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  a.sim->frames(2);
  auto* list = byRole(QAccessible::List);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->text(QAccessible::Name), "Favourites");
  ASSERT_EQ(list->childCount(), 2);  // the story and the close control
  EXPECT_EQ(list->child(1)->role(), QAccessible::Button);
  list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  a.sim->frames(2);
  EXPECT_EQ(a.dump()["storyPopup"]["guid"], guid);
  EXPECT_EQ(window()->child(0)->role(), QAccessible::Dialog);
  EXPECT_EQ(window()->child(0)->text(QAccessible::Name), headline);
  // Closed, the list is there again; its own close takes it away.
  childNamed(window()->child(0), "Close")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  a.sim->frames(2);
  list = byRole(QAccessible::List);
  ASSERT_NE(list, nullptr);
  childNamed(list, "Close")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  a.sim->frames(2);
  EXPECT_TRUE(a.dump()["favouritesList"].is_null());
  EXPECT_EQ(byRole(QAccessible::List), nullptr);
}

TEST_F(ScreenReader, TheSimulatorPressesANodeByItsIndicesAndStopsOnWhatIsNotThere) {
  struct Case {
    const char* line;
    int status;
  };
  const Case cases[] = {
      {"accessible toggle 0 1", 2},  // a story opens, it does not toggle
      {"accessible press 0 99", 2}, {"accessible press 7", 2}, {"accessible press -1", 2},
      {"accessible push 0 1", 2},    {"accessible press", 2},  {"accessible press 0 x", 2},
      {"accessible press 0 1", 0},
  };
  for (const auto& c : cases) {
    std::istringstream script(c.line);
    std::string error;
    EXPECT_EQ(a.sim->run(script, error), c.status) << c.line << ": " << error;
  }
  ASSERT_TRUE(popupShown());
  const Json d = a.dump();
  EXPECT_EQ(d["storyPopup"]["guid"], d["accessibility"]["children"][1]["children"][1]["key"]);
  EXPECT_EQ(d["accessibility"]["children"][0]["role"], "dialog");
  EXPECT_EQ(d["accessibility"]["children"][0]["children"][3]["checked"], false);
}

// The status box's messages are read out as alerts, and a press acts as a tap on the box does.
TEST(ScreenReaderStatus, TheSearchsMessagesAreAlertsAndAPressOnAnAnswerlessOneHidesIt) {
  MapApp a;
  a.startWith(std::make_unique<ScriptedPeer>());
  QWidget host;
  platform::accessibility::setHostWindow(&host);
  a.sim->frames(2);
  a.openInsight(0);
  a.sim->frames(2);
  auto alert = [&]() -> Json {
    const Json tree = a.dump()["accessibility"]["children"];
    for (const auto& n : tree)
      if (n["role"] == "alert") return n;
    return nullptr;
  };
  const Json querying = alert();
  ASSERT_TRUE(querying.is_object());
  EXPECT_EQ(querying["name"], "Querying server... ");
  EXPECT_TRUE(querying["actions"].empty());  // a tap on it does nothing either
  auto* w = QAccessible::queryAccessibleInterface(&host);
  EXPECT_EQ(w->child(0)->role(), QAccessible::AlertMessage);  // in front of everything

  ASSERT_TRUE(a.pump([&] { return a.peer->count() > 0; }));
  a.peer->answer(0, "<rss><channel><title>x</title></channel></rss>");
  ASSERT_TRUE(a.pump([&] {
    a.sim->frames(1);
    return a.dump()["statusBox"]["type"] == "BAD_SEARCH";
  }));
  a.sim->frames(2);
  const Json none = alert();
  ASSERT_TRUE(none.is_object());
  std::string said;
  const Json box = a.dump()["statusBox"];
  for (const auto& l : box["lines"]) said += (said.empty() ? "" : " ") + l.get<std::string>();
  EXPECT_EQ(none["name"], said);
  EXPECT_EQ(none["actions"], Json::array({"press"}));
  w->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  a.sim->frames(60);
  EXPECT_FALSE(a.dump()["statusBox"]["visible"].get<bool>());
  EXPECT_TRUE(alert().is_null());
  platform::accessibility::setHostWindow(nullptr);
}

// What the service says of the stories, read out: the keywords each matched, and how many the
// Insight's muted words left out.
struct ScreenReaderWhy : ScreenReader {
  std::string answer(std::string body) override {
    const std::string why = "xmlns:why=\"urn:orvena:why\"";
    body.replace(body.find("</item>"), 7,
                 "<why:matched " + why + "><why:keyword>biosimilars</why:keyword><why:keyword>adalimumab</why:keyword>"
                 "</why:matched></item>");
    body.replace(body.find("<item>"), 0, "<why:muted " + why + ">3</why:muted>");
    return body;
  }
};

TEST_F(ScreenReaderWhy, AStorySaysTheKeywordsItMatchedAndTheListHowManyMutedWordsLeftOut) {
  const Json d = a.dump();
  const Json& list = d["accessibility"]["children"][0];
  const std::string listSays = list["description"];
  EXPECT_NE(listSays.find(". 3 stories left out by muted words"), std::string::npos) << listSays;
  const std::string first = d["map"]["tiles"][0]["guid"];
  int said = 0, at = -1;
  for (std::size_t i = 0; i < list["children"].size(); ++i) {
    const Json& n = list["children"][i];
    const std::string desc = n["description"];
    const bool matched = desc.find("Matched: biosimilars, adalimumab.") != std::string::npos;
    EXPECT_EQ(matched, n["key"] == first) << desc;
    said += matched;
    if (matched) at = int(i);
  }
  ASSERT_EQ(said, 1);
  // Its popup says them once too.
  byRole(QAccessible::List)->child(at)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(popupShown());
  const std::string popupSays = window()->child(0)->text(QAccessible::Description).toStdString();
  EXPECT_NE(popupSays.find("Matched: biosimilars, adalimumab"), std::string::npos) << popupSays;
}

// New since the last visit, and one story from several sources, read out.
struct ScreenReaderSources : ScreenReader {
  // The second story is the first one again, from another source.
  std::string answer(std::string body) override {
    const std::string second = base + "/doc/2";
    body.replace(body.find("<title>Story 2</title>"), 22, "<title>Story 1</title>");
    body.replace(body.find("<link>" + second + "/page</link>"), 6 + second.size() + 12, "<link>https://other.example/a/1</link>");
    return body;
  }
};

TEST_F(ScreenReaderSources, EveryStoryIsNewOnTheFirstVisitUntilOpenedAndOneFromTwoSourcesNamesThem) {
  Json d = a.dump();
  const Json list = d["accessibility"]["children"][0];
  ASSERT_EQ(list["children"].size(), 9u);  // ten results, one story twice
  std::string merged;
  for (const auto& n : list["children"]) {
    const std::string desc = n["description"];
    EXPECT_NE(desc.find(" New."), std::string::npos) << desc;
    if (desc.find("2 sources: " + content->host() + ", other.example.") != std::string::npos) merged = n["key"];
  }
  ASSERT_EQ(merged, base + "/doc/1");

  QAccessibleInterface* item = nullptr;
  auto* map = byRole(QAccessible::List);
  for (int i = 0; i < map->childCount(); ++i)
    if (map->child(i)->text(QAccessible::Name) == "Story 1") item = map->child(i);
  ASSERT_NE(item, nullptr);
  item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(popupShown());
  // The popup lists them under its headline.
  auto* dialog = window()->child(0);
  ASSERT_GE(dialog->childCount(), 2);
  EXPECT_EQ(dialog->child(1)->role(), QAccessible::StaticText);
  EXPECT_EQ(dialog->child(1)->text(QAccessible::Name).toStdString(), "2 sources: " + content->host() + ", other.example");
  childNamed(dialog, "Close")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  a.sim->frames(2);
  // Opened, it is new no more (and read).
  const std::string after = item->text(QAccessible::Description).toStdString();
  EXPECT_EQ(after.find(" New."), std::string::npos) << after;
  EXPECT_NE(after.find(" Read."), std::string::npos) << after;
}

}  // namespace
