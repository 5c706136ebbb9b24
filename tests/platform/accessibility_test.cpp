// The published tree as the system's accessibility interfaces see it on the window: order,
// names, roles, actions, rectangles, text, and the events an update sends.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QWidget>

#include "platform/accessibility.h"
#include "tests/support/fixtures.h"

namespace {

namespace ax = platform::accessibility;

// A node without press gets no action at all, which is how the tests make one that offers nothing
// to run and that the keyboard passes over.
ax::Node item(const std::string& key, const std::string& name, std::function<void()> press = nullptr) {
  ax::Node n;
  n.key = key;
  n.role = ax::Role::ListItem;
  n.name = name;
  if (press) n.actions.push_back({ax::Action::Press, std::move(press)});
  return n;
}

// Sets no key: the name a tree is published under becomes the key of its root, so paths into it
// begin with that name, as in map, a.
ax::Node list(std::vector<ax::Node> items) {
  ax::Node n;
  n.role = ax::Role::List;
  n.name = "Stories";
  n.children = std::move(items);
  return n;
}

std::vector<QString> names(QAccessibleInterface* parent) {
  std::vector<QString> out;
  for (int i = 0; i < parent->childCount(); ++i) out.push_back(parent->child(i)->text(QAccessible::Name));
  return out;
}

// An engine whose content units are two of the host's pixels, the host a window of its own.
struct Accessible : ::testing::Test, testing_support::EngineFixture {
  QWidget host;
  Accessible() : EngineFixture(512, 384) {
    host.resize(512, 384);
    host.setWindowTitle("Orvena");
    ax::setHostWindow(&host);
  }
  ~Accessible() override {
    // The host is a member and is destroyed right after this body, so the module has to let go of
    // it first.
    ax::setHostWindow(nullptr);
  }
  QAccessibleInterface* window() { return QAccessible::queryAccessibleInterface(&host); }
};

TEST_F(Accessible, TheWindowListsThePublishedTreesHighestLayerFirstWithNamesRolesAndParents) {
  ax::publish("map", 0, list({item("a", "First story"), item("b", "Second story")}));
  ax::Node dialog;
  dialog.role = ax::Role::Dialog;
  dialog.name = "Story";
  ax::publish("popup", 5, dialog);
  ax::Node hints;
  hints.role = ax::Role::StaticText;
  hints.name = "Pinch to zoom";
  ax::publish("hints", 0, hints);

  auto* w = window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->role(), QAccessible::Window);
  EXPECT_EQ(w->text(QAccessible::Name), "Orvena");
  ASSERT_EQ(w->childCount(), 3);
  // Story leads because layer 5 is above 0, though it was published second. Stories and Pinch to
  // zoom share layer 0 and keep the order they were published in.
  EXPECT_EQ(names(w), (std::vector<QString>{"Story", "Stories", "Pinch to zoom"}));
  EXPECT_EQ(w->child(0)->role(), QAccessible::Dialog);
  EXPECT_EQ(w->child(2)->role(), QAccessible::StaticText);

  auto* map = w->child(1);
  EXPECT_EQ(map->role(), QAccessible::List);
  EXPECT_EQ(names(map), (std::vector<QString>{"First story", "Second story"}));
  for (int i = 0; i < map->childCount(); ++i) {
    auto* c = map->child(i);
    EXPECT_EQ(c->role(), QAccessible::ListItem);
    EXPECT_EQ(c->parent(), map);
    EXPECT_EQ(map->indexOfChild(c), i);
  }
  EXPECT_EQ(map->parent(), w);
  EXPECT_EQ(w->indexOfChild(map), 1);
  EXPECT_EQ(map->child(2), nullptr);
  EXPECT_EQ(map->child(-1), nullptr);
  // Another node's child is not this one's.
  EXPECT_EQ(w->child(0)->indexOfChild(map->child(0)), -1);

  // An update keeps a tree in its place among those of its layer.
  ax::publish("map", 0, list({item("a", "First story")}));
  // The map is published last here and still stands before the hints: publishing again under the
  // same name replaces the tree where it was.
  EXPECT_EQ(names(w), (std::vector<QString>{"Story", "Stories", "Pinch to zoom"}));
  ax::withdraw("popup");
  EXPECT_EQ(names(w), (std::vector<QString>{"Stories", "Pinch to zoom"}));
}

TEST_F(Accessible, ActionsRunWhatTheModuleGaveEvenWhenTheyReplaceTheTree) {
  int opened = 0, toggled = 0;
  ax::Node fave;
  fave.key = "favourite";
  fave.role = ax::Role::CheckBox;
  fave.name = "Favourite";
  fave.state.checkable = true;
  fave.actions.push_back({ax::Action::Toggle, [&] { ++toggled; }});
  // Opening the story publishes a new tree, freeing the node whose action runs.
  ax::publish("map", 0, list({item("a", "First", [&] {
                                ++opened;
                                // The new tree has key z in place of a, so the node that owns this
                                // callback goes while the callback is still running. The code that
                                // runs it must therefore hold the callback by its own means, such
                                // as a copy, or it would be destroyed in the middle of its work.
                                ax::publish("map", 0, list({item("z", "Other")}));
                              }),
                              fave}));
  auto* map = window()->child(0);
  auto* first = map->child(0);
  ASSERT_NE(first->actionInterface(), nullptr);
  EXPECT_EQ(first->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  auto* toggle = map->child(1)->actionInterface();
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
  toggle->doAction(QAccessibleActionInterface::pressAction());  // not its action
  EXPECT_EQ(toggled, 0);
  toggle->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(toggled, 1);
  EXPECT_TRUE(map->child(1)->state().checkable);
  EXPECT_TRUE(map->child(1)->state().focusable);

  first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(names(window()->child(0)), (std::vector<QString>{"Other"}));
  // A node without actions offers none; the paths the simulator presses by reach the same.
  EXPECT_EQ(window()->child(0)->child(0)->actionInterface(), nullptr);
  // A path is the tree's name and then the keys down to the node. A node that exists but cannot
  // act and one that is missing both answer false.
  EXPECT_FALSE(ax::perform({"map", "z"}, ax::Action::Press));
  EXPECT_FALSE(ax::perform({"map", "gone"}, ax::Action::Press));
}

TEST(AccessibleChanges, AnUpdateNamesWhatChangedNodeByNode) {
  using K = ax::Change::Kind;
  // Compares two plain nodes, so it needs neither window nor engine. Nodes are matched by key, not
  // by place, and the last argument is the path the reported paths begin with.
  const auto before = list({item("a", "One"), item("b", "Two"), item("c", "Three")});
  auto checked = item("b", "Two");
  checked.state.checked = true;
  auto withText = item("a", "One");
  // The change carries the text as it was before, here empty, not the new Body.
  withText.text = "Body";
  auto deeper = item("c", "Three");
  deeper.children.push_back(item("x", "Inner"));
  auto described = list({item("a", "One"), item("b", "Two"), item("c", "Three")});
  described.description = "3 stories";
  struct Case {
    const char* what;
    ax::Node after;
    std::vector<ax::Change> changes;
  };
  // The expected lists fix the order too. Destroyed comes before Created, so putting d in place of
  // b gives b destroyed, then d created. A new order among the same children is one change on the
  // parent, while a child added at the end is only a Created.
  const std::vector<Case> cases = {
      {"nothing", before, {}},
      {"renamed", list({item("a", "One again"), item("b", "Two"), item("c", "Three")}), {{K::Renamed, {"m", "a"}}}},
      {"described", described, {{K::Described, {"m"}}}},
      {"state and text", list({withText, checked, item("c", "Three")}),
       {{K::Retexted, {"m", "a"}, ""}, {K::StateChanged, {"m", "b"}}}},
      {"reordered", list({item("c", "Three"), item("a", "One"), item("b", "Two")}), {{K::Reordered, {"m"}}}},
      {"added at the end", list({item("a", "One"), item("b", "Two"), item("c", "Three"), item("d", "Four")}),
       {{K::Created, {"m", "d"}}}},
      {"removed and added", list({item("a", "One"), item("d", "Four"), item("c", "Three")}),
       {{K::Destroyed, {"m", "b"}}, {K::Created, {"m", "d"}}}},
      {"a child below", list({item("a", "One"), item("b", "Two"), deeper}), {{K::Created, {"m", "c", "x"}}}},
      {"emptied", list({}), {{K::Destroyed, {"m", "a"}}, {K::Destroyed, {"m", "b"}}, {K::Destroyed, {"m", "c"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ax::changes(before, c.after, {"m"}), c.changes);
  }
}

TEST_F(Accessible, AnUpdateKeepsTheHandlesOfWhatStaysAndDropsThoseOfWhatGoes) {
  ax::publish("map", 0, list({item("a", "One"), item("b", "Two"), item("c", "Three")}));
  auto* map = window()->child(0);
  auto* a = map->child(0);
  // Ids are kept for the checks after an update: Qt answers null for the id of an interface it has
  // dropped, while the bare pointer to it could no longer be used.
  const auto aId = QAccessible::uniqueId(a);
  const auto bId = QAccessible::uniqueId(map->child(1));
  const auto mapId = QAccessible::uniqueId(map);
  ax::publish("map", 0, list({item("c", "Three"), item("a", "One again")}));
  // The same story is the same handle, read anew.
  EXPECT_EQ(map->child(1), a);
  EXPECT_EQ(QAccessible::accessibleInterface(aId), a);
  EXPECT_EQ(a->text(QAccessible::Name), "One again");
  EXPECT_EQ(map->indexOfChild(a), 1);
  EXPECT_EQ(QAccessible::accessibleInterface(bId), nullptr);

  // Withdrawing takes the whole tree, so a goes with its root. From here on map and a may no
  // longer be used, only their ids.
  ax::withdraw("map");
  EXPECT_EQ(QAccessible::accessibleInterface(mapId), nullptr);
  EXPECT_EQ(QAccessible::accessibleInterface(aId), nullptr);
  EXPECT_EQ(window()->childCount(), 0);
}

TEST_F(Accessible, ANodeLiesWhereItsObjectIsDrawnAndIsOffscreenWhenThatIsNotShown) {
  auto group = platform::newGroup();
  auto disc = platform::newRect(group, 100, 50, 40, 20);  // content 80..120 x 40..60
  ax::Node n = item("a", "Story");
  n.shownBy = disc;
  ax::Node inner = item("label", "Headline");  // draws nothing of its own
  n.children.push_back(inner);
  ax::publish("map", 0, list({n}));
  auto* w = window();
  auto* node = w->child(0)->child(0);
  const QPoint origin = host.mapToGlobal(QPoint(0, 0));
  // Content 80..120 x 40..60 is halved to a 20 x 10 rectangle at (40, 20), then moved by the
  // window's place, because Qt wants screen coordinates.
  EXPECT_EQ(node->rect(), QRect(origin + QPoint(40, 20), QSize(20, 10)));
  // The label has no object of its own and takes the rectangle of the node above it.
  EXPECT_EQ(node->child(0)->rect(), node->rect());
  EXPECT_EQ(w->child(0)->rect(), QRect(origin, QSize(512, 384)));  // the list: the window's
  EXPECT_FALSE(node->state().offscreen);
  // childAt goes one level at a time: the window answers with the list, and the list with the
  // node. (45, 25) lies in the node's 40..60 x 20..30.
  EXPECT_EQ(w->childAt(origin.x() + 45, origin.y() + 25), w->child(0));
  EXPECT_EQ(w->child(0)->childAt(origin.x() + 45, origin.y() + 25), node);
  // Inside the list's rectangle but on no item, hence null and not the list itself.
  EXPECT_EQ(w->child(0)->childAt(origin.x() + 5, origin.y() + 5), nullptr);

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"moved out of the window", [&] { disc->setPosition(2000, 50); }},
      {"its group hidden", [&] { group->setVisible(false); }},
      {"taken off the stage", [&] { disc->removeSelf(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    // Nothing is published again after the change, so the state has to be read from the object
    // when asked, not stored with the tree.
    EXPECT_TRUE(node->state().offscreen);
    EXPECT_TRUE(node->child(0)->state().offscreen);
  }
}

TEST_F(Accessible, ATextNodeIsReadThroughItsTextInterface) {
  ax::Node body;
  body.key = "text";
  body.role = ax::Role::Document;
  body.name = "Story text";
  body.text = "Déjà vu in trials.\nSecond line.";
  ax::publish("popup", 0, body);
  auto* n = window()->child(0);
  auto* t = n->textInterface();
  ASSERT_NE(t, nullptr);
  const QString whole = QString::fromUtf8("Déjà vu in trials.\nSecond line.");
  // Lengths and offsets count QString's UTF-16 units, not UTF-8 bytes: Déjà is 4 here though it
  // takes 6 bytes.
  EXPECT_EQ(t->characterCount(), whole.size());
  EXPECT_EQ(t->text(0, 4), QString::fromUtf8("Déjà"));
  // The line break is at 18, so the second line begins at 19; an end of -1 reads to the end. The
  // whole is 31 long, and the 400 below is cut back to that.
  EXPECT_EQ(t->text(19, -1), "Second line.");
  EXPECT_EQ(t->text(26, 400), "line.");
  EXPECT_TRUE(n->state().readOnly);
  EXPECT_TRUE(n->state().multiLine);
  EXPECT_EQ(n->text(QAccessible::Value), whole);
  // A node without text has no text interface.
  ax::publish("popup", 0, item("x", "Close"));
  EXPECT_EQ(window()->child(0)->textInterface(), nullptr);
}

TEST_F(Accessible, TheKeyboardWalksWhatCanActInTheTreesOrderAndActsOnIt) {
  std::vector<std::string> pressed;
  auto press = [&](const char* what) { return [&pressed, what] { pressed.push_back(what); }; };
  ax::Node dialog;
  dialog.role = ax::Role::Dialog;
  dialog.name = "Story";
  dialog.children = {item("text", "Story text"), item("close", "Close", press("close"))};
  ax::publish("popup", 5, dialog);
  auto c = item("c", "Three", press("c"));
  int shown = 0;
  c.focused = [&] { ++shown; };
  ax::publish("map", 0, list({item("a", "One", press("a")), item("b", "Two"), c}));

  using Path = std::vector<std::string>;
  EXPECT_TRUE(ax::focus().empty());
  EXPECT_FALSE(ax::activateFocus());
  // Forward from nothing: the first that acts, then on, round to the start; back goes back.
  const std::vector<std::pair<bool, Path>> steps = {{true, {"popup", "close"}}, {true, {"map", "a"}},
                                                    {true, {"map", "c"}},      {true, {"popup", "close"}},
                                                    {false, {"map", "c"}},     {false, {"map", "a"}}};
  // The popup's text and the map's b have no action and are passed over, so the ring is close, a,
  // c, with the popup first for its higher layer. Three steps forward end at c, the fourth wraps
  // to close, and the first step back wraps to c again.
  for (const auto& [forward, want] : steps) {
    EXPECT_TRUE(ax::moveFocus(forward));
    EXPECT_EQ(ax::focus(), want);
  }
  // Steps three and five land on c.
  EXPECT_EQ(shown, 2);  // told each time the focus came to it
  auto* a = window()->child(1)->child(0);
  EXPECT_TRUE(a->state().focused);
  EXPECT_FALSE(window()->child(1)->child(2)->state().focused);
  EXPECT_EQ(window()->focusChild(), a);
  EXPECT_EQ(ax::describe(ax::window())["children"][1]["children"][0]["focused"], true);
  EXPECT_TRUE(ax::activateFocus());
  EXPECT_EQ(pressed, (std::vector<std::string>{"a"}));

  // A node without actions may hold it when a module puts it there (a popup as it opens).
  ax::setFocus({"popup"});
  EXPECT_EQ(ax::focus(), (Path{"popup"}));
  EXPECT_FALSE(ax::activateFocus());
  ax::setFocus({"popup", "nowhere"});
  // An unknown path clears the focus; it does not leave it on the popup.
  EXPECT_TRUE(ax::focus().empty());
  // The focused node going takes the focus with it.
  ax::setFocus({"map", "c"});
  ax::publish("map", 0, list({item("a", "One", press("a"))}));
  // The focus is not handed on to a, although a can act.
  EXPECT_TRUE(ax::focus().empty());
  ax::setFocus({"popup", "close"});
  ax::withdraw("popup");
  EXPECT_TRUE(ax::focus().empty());
  ax::withdraw("map");
  EXPECT_FALSE(ax::moveFocus(true));
}

TEST_F(Accessible, TheDumpDescribesEachNode) {
  ax::Node fave;
  fave.key = "favourite";
  fave.role = ax::Role::CheckBox;
  fave.name = "Favourite";
  fave.state = {true, true, false};
  fave.actions.push_back({ax::Action::Toggle, [] {}});
  // An empty callback still counts as an action, so One lists press below.
  ax::publish("map", 0, list({item("a", "One", [] {}), fave}));
  const auto d = ax::describe(ax::window());
  ASSERT_EQ(d["children"].size(), 1u);
  const auto& map = d["children"][0];
  EXPECT_EQ(map["key"], "map");
  EXPECT_EQ(map["role"], "list");
  EXPECT_EQ(map["children"][0]["name"], "One");
  EXPECT_EQ(map["children"][0]["actions"], platform::Json::array({"press"}));
  EXPECT_EQ(map["children"][0]["role"], "listItem");
  EXPECT_EQ(map["children"][1]["checked"], true);
  EXPECT_EQ(map["children"][1]["actions"], platform::Json::array({"toggle"}));
  // The entry is left out, not false, for a node that cannot be checked, so readers of the dump
  // must test for it first.
  EXPECT_FALSE(map["children"][0].contains("checked"));
}

}  // namespace
