#pragma once
// What a screen reader sees of the app. The engine draws everything into one window, so the
// modules describe what they show as a tree of nodes (name, role, description, state, actions)
// and publish it here; the platform hands that tree to the system's accessibility interfaces
// and tells them when it changes.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/json.h"

namespace platform::accessibility {

// An alert is read out as it comes (a status message).
enum class Role { Pane, List, ListItem, Button, CheckBox, StaticText, Heading, Dialog, Document, Alert };
// What a node can be asked to do: Press is a button's press or an item's opening.
enum class Action { Press, Toggle };

struct State {
  bool checkable = false, checked = false, disabled = false;
  bool operator==(const State&) const = default;
};

struct Node {
  // Tells the node apart from its siblings and keeps it the same node from one publication to
  // the next (a story's guid): a screen reader holding it still holds it after an update.
  std::string key;
  Role role = Role::Pane;
  std::string name, description;
  std::string text;  // what a reader reads out of a text node beyond its name (a story's body)
  State state;
  std::vector<std::pair<Action, std::function<void()>>> actions;
  std::function<void()> focused;  // the keyboard's focus came to it (brings it into view)
  // Where the node is drawn, for its rectangle on screen; none: its parent's.
  std::weak_ptr<const DisplayObject> shownBy;
  std::vector<Node> children;
};

// Publishes a module's tree under its key (the root node's key is set to it), replacing what
// it published before. The window's children are the published trees, the highest layer first.
void publish(const std::string& key, int layer, Node root);
void withdraw(const std::string& key);

// The window's node: the published trees as its children, the highest layer first.
const Node& window();
// The node at a path of keys from the window (empty: the window); null when there is none.
const Node* find(const std::vector<std::string>& path);
// Runs a node's action; false when the node or the action is not there.
bool perform(const std::vector<std::string>& path, Action action);

// The keyboard's focus among the nodes, which a screen reader follows: the path of the node it
// is on, empty for none. A path that leads nowhere clears it; so does the node going.
void setFocus(const std::vector<std::string>& path);
const std::vector<std::string>& focus();
// Moves it to the next (or the previous) node that has an action, in the tree's order, round
// from the end to the start; false when no node has one.
bool moveFocus(bool forward);
// Runs the first action of the focused node; false when there is none.
bool activateFocus();

// Whether the node is drawn: on the stage, visible, and inside the window. A node that never
// named an object is shown when its parent is; one whose object is gone is not.
bool onScreen(const Node& node);
// The same for the node at a path, which may inherit from the nodes above it.
bool onScreen(const std::vector<std::string>& path);

// What an update changed, node by node, as the system is told it: a node renamed, described
// anew, its text or state changed, its children reordered (those that stayed, in another
// order), a node made or gone (not what lies under it).
struct Change {
  enum class Kind { Renamed, Described, Retexted, StateChanged, Reordered, Created, Destroyed };
  Kind kind;
  std::vector<std::string> path;
  std::string textBefore{};  // Retexted: what the text was
  bool operator==(const Change&) const = default;
};
std::vector<Change> changes(const Node& before, const Node& after, const std::vector<std::string>& path = {});

std::string roleName(Role r);
std::string actionName(Action a);

// The tree for the simulator's dump: each node's key, role, name, description, text, state,
// actions and whether it is on screen, and its children.
Json describe(const Node& node);

// Exposes the tree through the window's accessible interface (the window is a QWidget); null
// takes it away.
void setHostWindow(void* qwidget);

}  // namespace platform::accessibility
