/*
 * Holds the app's accessibility trees, one per key under a common window node, and shows them to
 * screen readers through Qt. Publishing a tree swaps it in for the one under the same key,
 * compares the two and turns the differences into Qt events. Qt's side works with interface
 * objects that store a path of keys and look the node up again on each call, so a tree can be
 * replaced while a reader keeps its handles. Keyboard focus is such a path too, cleared when an
 * update removes its node. All of this lives in the engine's state, and without an engine the
 * lookups give empty results and the updates do nothing.
 */
#include "platform/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>

#include "platform/engine_p.h"
#include "platform/stage.h"

namespace platform {

namespace accessibility {
namespace {
class NodeInterface;
using Path = std::vector<std::string>;
}  // namespace
}  // namespace accessibility

// The published trees, and the interfaces the system holds on their nodes.
struct AccessibilityState {
  // The node above the published roots. Its own path is the empty one, so a root's path has
  // exactly one key.
  accessibility::Node window;
  // The layer each root was published on, by root key. It is kept in step with the window's
  // children, since their order is worked out from it.
  std::map<std::string, int> layers;
  // Empty when nothing has the focus. Otherwise it must lead to a node, so publish and withdraw
  // clear it once it no longer does.
  accessibility::Path focus;
  // Turns null by itself when the widget is destroyed, which is why a test for null before each
  // use is enough.
  QPointer<QWidget> host;
  // One interface per path, made when the system first asks for it and kept while the node is
  // there, so that a screen reader's handle stays good across updates.
  std::map<accessibility::Path, accessibility::NodeInterface*> interfaces;
  // Defined at the end of the file, where NodeInterface is a complete type and can be passed to Qt
  // as a QAccessibleInterface.
  ~AccessibilityState();
};

namespace accessibility {

namespace {

// Makes the state on first use. Null means there is no engine, and callers have to check for it.
AccessibilityState* stateOrNull() {
  if (!haveEngine()) return nullptr;
  auto& s = engineState().accessibility;
  if (!s) s = std::make_shared<AccessibilityState>();
  return s.get();
}

// The first match wins, so siblings need distinct keys: a second child with the same key could not
// be reached by any path.
const Node* childByKey(const Node& n, const std::string& key) {
  for (const auto& c : n.children)
    if (c.key == key) return &c;
  return nullptr;
}

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QAccessible::Role qtRole(Role r) {
  switch (r) {
    case Role::Pane: return QAccessible::Pane;
    case Role::List: return QAccessible::List;
    case Role::ListItem: return QAccessible::ListItem;
    case Role::Button: return QAccessible::Button;
    case Role::CheckBox: return QAccessible::CheckBox;
    case Role::StaticText: return QAccessible::StaticText;
    case Role::Heading: return QAccessible::Heading;
    case Role::Dialog: return QAccessible::Dialog;
    case Role::Document: return QAccessible::Document;
    case Role::Alert: return QAccessible::AlertMessage;
  }
  return QAccessible::Pane;
}

const QString& qtAction(Action a) {
  return a == Action::Toggle ? QAccessibleActionInterface::toggleAction() : QAccessibleActionInterface::pressAction();
}

// Declared ahead because NodeInterface moves to its parent and children through it, while its body
// has to create a NodeInterface.
QAccessibleInterface* interfaceFor(const Path& path);

// The window's rectangle on the screen, in device pixels.
QRect hostRect(const AccessibilityState& s) {
  if (!s.host) return {};
  return QRect(s.host->mapToGlobal(QPoint(0, 0)), s.host->size());
}

// A node of the published tree as the system sees it. It holds the node's path, not the node:
// each call reads the tree as it is then.
class NodeInterface : public QAccessibleInterface, public QAccessibleActionInterface, public QAccessibleTextInterface {
 public:
  explicit NodeInterface(Path path) : path_(std::move(path)) {}
  const Path& path() const { return path_; }

  // Turns false as soon as the path leads nowhere, with no need for anyone to mark the interface.
  bool isValid() const override { return node() != nullptr; }
  // No QObject stands behind a node, so Qt cannot find these interfaces through one; interfaceFor
  // registers them by hand instead.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    auto* s = stateOrNull();
    return s && s->host ? s->host->window()->windowHandle() : nullptr;
  }
  // Looks at direct children only and takes the first in tree order that is on screen and contains
  // the point.
  QAccessibleInterface* childAt(int x, int y) const override {
    const Node* n = node();
    if (!n) return nullptr;
    for (std::size_t i = 0; i < n->children.size(); ++i) {
      Path p = path_;
      p.push_back(n->children[i].key);
      auto* c = interfaceFor(p);
      if (c && c->rect().contains(x, y) && !c->state().offscreen) return c;
    }
    return nullptr;
  }
  QAccessibleInterface* parent() const override {
    // A root's parent is the window, whose interface Qt gets from windowFactory for the host
    // widget.
    if (path_.size() <= 1) {
      auto* s = stateOrNull();
      return s && s->host ? QAccessible::queryAccessibleInterface(s->host.data()) : nullptr;
    }
    return interfaceFor(Path(path_.begin(), path_.end() - 1));
  }
  QAccessibleInterface* child(int index) const override {
    const Node* n = node();
    if (!n || index < 0 || std::size_t(index) >= n->children.size()) return nullptr;
    Path p = path_;
    p.push_back(n->children[std::size_t(index)].key);
    return interfaceFor(p);
  }
  int childCount() const override {
    const Node* n = node();
    return n ? int(n->children.size()) : 0;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* c = dynamic_cast<const NodeInterface*>(child);
    const Node* n = node();
    // A child's path is this path plus one key. For {"a"}, the path {"a","b"} passes, while
    // {"a","b","c"} fails on length and {"x","b"} on its prefix.
    if (!c || !n || c->path_.size() != path_.size() + 1 || !std::equal(path_.begin(), path_.end(), c->path_.begin()))
      return -1;
    for (std::size_t i = 0; i < n->children.size(); ++i)
      if (n->children[i].key == c->path_.back()) return int(i);
    return -1;
  }
  QString text(QAccessible::Text t) const override {
    const Node* n = node();
    if (!n) return {};
    switch (t) {
      case QAccessible::Name: return qs(n->name);
      case QAccessible::Description: return qs(n->description);
      // A check box reports no value here; whether it is checked is told by state().
      case QAccessible::Value: return n->role == Role::CheckBox ? QString() : qs(n->text);
      default: return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    auto* s = stateOrNull();
    if (!s) return {};
    // Climbs from the node towards its root until a node with a living display object is found,
    // and uses that object's bounds. A node without an object thus gets its nearest ancestor's
    // rectangle, and the whole window's if there is none.
    for (Path p = path_; !p.empty(); p.pop_back()) {
      const Node* n = find(p);
      auto shown = n ? n->shownBy.lock() : nullptr;
      if (!shown) continue;
      const Bounds b = shown->contentBounds();
      const auto& m = stage::metrics();
      const QRect window = hostRect(*s);
      // Content coordinates to window pixels: with origin -10 and scale 0.5, content 40 becomes
      // (40 + 10) / 0.5 = 100. onScreen does the reverse when it multiplies the window size by the
      // scale.
      auto px = [&](double c, double origin, double scale) { return (c - origin) / scale; };
      const QRectF r(QPointF(px(b.xMin, m.originX, m.contentScaleX), px(b.yMin, m.originY, m.contentScaleY)),
                     QPointF(px(b.xMax, m.originX, m.contentScaleX), px(b.yMax, m.originY, m.contentScaleY)));
      // Rounds outwards to whole pixels, so the rectangle still covers the object, then moves from
      // window to screen position.
      return r.toAlignedRect().translated(window.topLeft());
    }
    return hostRect(*s);
  }
  QAccessible::Role role() const override {
    const Node* n = node();
    return n ? qtRole(n->role) : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    QAccessible::State st;
    const Node* n = node();
    if (!n) {
      st.invalid = true;
      return st;
    }
    st.offscreen = !onScreen(path_);
    st.disabled = n->state.disabled;
    st.checkable = n->state.checkable;
    st.checked = n->state.checked;
    // The same condition by which moveFocus picks its stops.
    st.focusable = !n->actions.empty();
    st.focused = accessibility::focus() == path_;
    st.readOnly = !n->text.empty();
    st.multiLine = n->text.find('\n') != std::string::npos;
    return st;
  }
  // The answer follows the node as it is now: one that gains or loses its actions or text gains or
  // loses the matching interface. The casts matter, because each base lies at its own address
  // within the object and the result travels as a void pointer.
  void* interface_cast(QAccessible::InterfaceType t) override {
    const Node* n = node();
    if (!n) return nullptr;
    if (t == QAccessible::ActionInterface && !n->actions.empty()) return static_cast<QAccessibleActionInterface*>(this);
    if (t == QAccessible::TextInterface && !n->text.empty()) return static_cast<QAccessibleTextInterface*>(this);
    return nullptr;
  }

  // Actions.
  QStringList actionNames() const override {
    QStringList names;
    if (const Node* n = node())
      for (const auto& [a, run] : n->actions) names << qtAction(a);
    return names;
  }
  void doAction(const QString& name) override {
    const Node* n = node();
    if (!n) return;
    for (const auto& [a, run] : n->actions)
      if (qtAction(a) == name) {
        // Must be followed by the return: the action may publish a new tree and free the very list
        // this loop is walking.
        perform(path_, a);
        return;
      }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // The node's text, read-only: a reader walks it by characters, words and lines itself.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return cursor_; }
  // The cursor exists only in this interface; moving it changes nothing in the tree and sends no
  // event.
  void setCursorPosition(int position) override { cursor_ = std::clamp(position, 0, characterCount()); }
  QString text(int start, int end) const override {
    const QString t = fullText();
    start = std::clamp(start, 0, int(t.size()));
    // A negative end means the end of the text, and an end before the start gives an empty string.
    // With five characters, (2, -1) yields the last three, and (4, 2) has its end raised to 4 and
    // yields nothing.
    end = end < 0 ? int(t.size()) : std::clamp(end, start, int(t.size()));
    return t.mid(start, end - start);
  }
  // Counts the QString's UTF-16 units, not the bytes of the node's UTF-8 text. The offsets in
  // text() and the cursor use the same unit.
  int characterCount() const override { return int(fullText().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = 0;
    *end = std::max(offset, characterCount());
    return {};
  }

 private:
  // The pointer is good only until the tree is next changed, so it is fetched anew in each call
  // and not stored.
  const Node* node() const { return find(path_); }
  QString fullText() const {
    const Node* n = node();
    return n ? qs(n->text) : QString();
  }
  Path path_;
  int cursor_ = 0;
};

// The window: the published trees first, then the native widgets over it (text fields).
class WindowInterface : public QAccessibleWidget {
 public:
  explicit WindowInterface(QWidget* w) : QAccessibleWidget(w, QAccessible::Window) {}
  int childCount() const override { return published() + QAccessibleWidget::childCount(); }
  // Published roots take the first indexes and native children follow. With two roots, 0 and 1 are
  // trees and 2 is the widget's own child 0.
  QAccessibleInterface* child(int index) const override {
    const int n = published();
    if (index < 0) return nullptr;
    if (index < n) return interfaceFor({accessibility::window().children[std::size_t(index)].key});
    return QAccessibleWidget::child(index - n);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (auto* c = dynamic_cast<const NodeInterface*>(child)) {
      // Only roots are direct children of the window; deeper nodes belong to their own parents.
      if (c->path().size() != 1) return -1;
      const auto& roots = accessibility::window().children;
      for (std::size_t i = 0; i < roots.size(); ++i)
        if (roots[i].key == c->path()[0]) return int(i);
      return -1;
    }
    const int i = QAccessibleWidget::indexOfChild(child);
    // Undoes the shift made in child(). A -1 must pass through unshifted, or a stranger would seem
    // to be a real child.
    return i < 0 ? -1 : i + published();
  }
  QAccessibleInterface* focusChild() const override {
    // Focus within the trees goes before focus in a native widget.
    if (haveEngine() && !accessibility::focus().empty()) return interfaceFor(accessibility::focus());
    return QAccessibleWidget::focusChild();
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      auto* c = child(i);
      if (c && c->rect().contains(x, y) && !c->state().offscreen && !c->state().invisible) return c;
    }
    return nullptr;
  }

 private:
  static int published() { return haveEngine() ? int(accessibility::window().children.size()) : 0; }
};

// Qt asks this for objects in general; null for anything but the host leaves them to Qt's other
// factories.
QAccessibleInterface* windowFactory(const QString&, QObject* object) {
  auto* s = stateOrNull();
  if (s && s->host && object == s->host.data()) return new WindowInterface(s->host.data());
  return nullptr;
}

QAccessibleInterface* interfaceFor(const Path& path) {
  auto* s = stateOrNull();
  // The check comes before the map is indexed, since indexing adds an entry and would leave a null
  // one for a path that leads nowhere.
  if (!s || !find(path)) return nullptr;
  auto& slot = s->interfaces[path];
  if (!slot) {
    slot = new NodeInterface(path);
    // From here on Qt's registry owns the interface. It has to be removed through
    // deleteAccessibleInterface, not with a plain delete.
    QAccessible::registerAccessibleInterface(slot);
  }
  return slot;
}

// Looks up without creating, so that a node no one has asked about stays without an interface and
// without events.
QAccessibleInterface* existing(const AccessibilityState& s, const Path& path) {
  auto it = s.interfaces.find(path);
  return it == s.interfaces.end() ? nullptr : it->second;
}

void send(QAccessibleInterface* iface, QAccessible::Event type) {
  QAccessibleEvent e(iface, type);
  QAccessible::updateAccessibility(&e);
}

// Drops the interfaces of a node gone, and of everything under it, telling the system first.
void dropInterfaces(AccessibilityState& s, const Path& path, bool tell) {
  // The map sorts paths key by key, so everything under a path follows it directly. Among {"a"},
  // {"a","b"}, {"a","c"}, {"b"}, dropping {"a"} starts at the first and stops at {"b"}.
  for (auto it = s.interfaces.lower_bound(path); it != s.interfaces.end();) {
    if (it->first.size() < path.size() || !std::equal(path.begin(), path.end(), it->first.begin())) break;
    // Only the top node is announced; its descendants go silently with it.
    if (tell && it->first.size() == path.size()) send(it->second, QAccessible::ObjectDestroyed);
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(it->second));
    it = s.interfaces.erase(it);
  }
}

// Tells the system what changed, for the interfaces it holds: it has asked for nothing else.
void tell(AccessibilityState& s, const std::vector<Change>& changes) {
  for (const auto& c : changes) {
    if (c.kind == Change::Kind::Destroyed) {
      dropInterfaces(s, c.path, true);
      continue;
    }
    if (c.kind == Change::Kind::Created) {
      // Under a node the system holds, or the window itself.
      const Path parent(c.path.begin(), c.path.end() - 1);
      // If the parent has no interface, the new node is passed over; it gets its interface when
      // someone first walks down to it.
      if (parent.empty() || existing(s, parent))
        if (auto* i = interfaceFor(c.path)) {
          send(i, QAccessible::ObjectCreated);
          if (i->role() == QAccessible::AlertMessage) send(i, QAccessible::Alert);
        }
      continue;
    }
    auto* self = existing(s, c.path);
    if (!self) continue;
    switch (c.kind) {
      case Change::Kind::Renamed: send(self, QAccessible::NameChanged); break;
      case Change::Kind::Described: send(self, QAccessible::DescriptionChanged); break;
      case Change::Kind::Retexted: {
        // The whole text replaced: the system's text events say where and what.
        QAccessibleTextUpdateEvent e(self, 0, qs(c.textBefore), self->text(QAccessible::Value));
        QAccessible::updateAccessibility(&e);
        break;
      }
      case Change::Kind::Reordered: send(self, QAccessible::ObjectReorder); break;
      case Change::Kind::StateChanged: {
        QAccessible::State changed;
        // These flags say which states may differ, not their values. The change doesn't record
        // which one it was, so all three are marked and the listener reads state().
        changed.checked = changed.checkable = changed.disabled = true;
        QAccessibleStateChangeEvent e(self, changed);
        QAccessible::updateAccessibility(&e);
        break;
      }
      default: break;
    }
  }
}

}  // namespace

void publish(const std::string& key, int layer, Node root) {
  auto* s = stateOrNull();
  if (!s) return;
  // The key argument replaces whatever key the root came with, so that paths and layers agree.
  root.key = key;
  Node before;
  auto& roots = s->window.children;
  auto it = std::find_if(roots.begin(), roots.end(), [&](const Node& n) { return n.key == key; });
  const bool had = it != roots.end();
  if (had && s->layers[key] == layer) {
    // Kept in its place: an update moves nothing.
    before = std::move(*it);
    *it = std::move(root);
  } else {
    if (had) {
      before = std::move(*it);
      roots.erase(it);
    }
    s->layers[key] = layer;
    // The highest layer first; among equals, in the order they came.
    auto at = std::find_if(roots.begin(), roots.end(), [&](const Node& n) { return s->layers[n.key] < layer; });
    // With roots on layers 9, 5 and 5, a new 5 goes to the end and a 7 goes between the 9 and the
    // first 5.
    roots.insert(at, std::move(root));
  }
  // Looked up afresh, because inserting and erasing move the roots about in their vector.
  const Node* after = childByKey(s->window, key);
  const auto told = had ? changes(before, *after, {key}) : std::vector<Change>{{Change::Kind::Created, {key}}};
  // Interfaces of nodes gone go even with no window to tell; the system filters what no
  // screen reader listens to.
  if (s->host) {
    tell(*s, told);
  } else {
    for (const auto& c : told)
      if (c.kind == Change::Kind::Destroyed) dropInterfaces(*s, c.path, false);
  }
  // Runs after the events and sends none of its own.
  if (!s->focus.empty() && !find(s->focus)) s->focus.clear();
}

void withdraw(const std::string& key) {
  auto* s = stateOrNull();
  if (!s) return;
  auto& roots = s->window.children;
  auto it = std::find_if(roots.begin(), roots.end(), [&](const Node& n) { return n.key == key; });
  if (it == roots.end()) return;
  // Told while the node is still there, for the system to read what goes.
  dropInterfaces(*s, {key}, bool(s->host));
  roots.erase(it);
  s->layers.erase(key);
  if (!s->focus.empty() && !find(s->focus)) s->focus.clear();
}

void setFocus(const std::vector<std::string>& path) {
  auto* s = stateOrNull();
  if (!s) return;
  const Node* n = find(path);
  // A path that leads nowhere clears the focus instead of keeping the former one.
  s->focus = n ? path : Path{};
  if (!n) return;
  if (s->host)
    if (auto* i = interfaceFor(s->focus)) send(i, QAccessible::Focus);
  // A copy: what it does may publish anew.
  if (auto f = n->focused) f();
}

// Refers to the live state, so the value changes with the next setFocus. Copy it before running
// anything that may move the focus.
const std::vector<std::string>& focus() {
  static const Path none;
  auto* s = stateOrNull();
  return s ? s->focus : none;
}

namespace {
// Collects paths depth first, a node before its children, which makes the tab order follow the
// tree. The one path is extended and shortened on the way, so it must be back to its former length
// after each child.
void actionable(const Node& n, Path& at, std::vector<Path>& out) {
  if (!n.actions.empty()) out.push_back(at);
  for (const auto& c : n.children) {
    at.push_back(c.key);
    actionable(c, at, out);
    at.pop_back();
  }
}
}  // namespace

bool moveFocus(bool forward) {
  std::vector<Path> all;
  Path at;
  for (const auto& root : window().children) {
    at = {root.key};
    actionable(root, at, all);
  }
  if (all.empty()) return false;
  const auto& now = focus();
  auto it = std::find(all.begin(), all.end(), now);
  std::size_t i;
  if (it == all.end()) {
    // With no focus yet, or one on a node without actions, forward starts at the first stop and
    // backward at the last.
    i = forward ? 0 : all.size() - 1;
  } else {
    const std::size_t k = std::size_t(it - all.begin());
    // Wraps at both ends: of three stops, forward from 2 gives 3 % 3 = 0, and backward from 0
    // gives (0 + 3 - 1) % 3 = 2. The size is added before the 1 is taken off because the index is
    // unsigned.
    i = forward ? (k + 1) % all.size() : (k + all.size() - 1) % all.size();
  }
  setFocus(all[i]);
  return true;
}

bool activateFocus() {
  const Path at = focus();  // a copy: the action may move the focus
  const Node* n = find(at);
  // The empty path has to be refused by name, since find() answers it with the window node.
  if (at.empty() || !n || n->actions.empty()) return false;
  // The first action listed is the node's default one.
  return perform(at, n->actions.front().first);
}

const Node& window() {
  static const Node empty;
  auto* s = stateOrNull();
  return s ? s->window : empty;
}

// Follows the keys down from the window and gives null at the first one missing. An empty path
// gives the window itself. The pointer must not be kept across a publish or withdraw.
const Node* find(const std::vector<std::string>& path) {
  auto* s = stateOrNull();
  if (!s) return nullptr;
  const Node* n = &s->window;
  for (const auto& k : path)
    if (!(n = childByKey(*n, k))) return nullptr;
  return n;
}

// True means an action was run. An entry whose function is empty is passed over as if it were
// absent.
bool perform(const std::vector<std::string>& path, Action action) {
  const Node* n = find(path);
  if (!n) return false;
  for (const auto& [a, run] : n->actions)
    if (a == action && run) {
      // A copy: the action may publish a new tree, freeing this node.
      auto f = run;
      f();
      return true;
    }
  return false;
}

namespace {
// A node that was never given an object inherits; one whose object is gone shows nothing.
bool namesObject(const Node& n) {
  const std::weak_ptr<const DisplayObject> none;
  // Comparing owners tells the two cases apart where expired() cannot: a pointer never set has the
  // same owner as an empty one, while one whose object has died still has its former owner.
  return n.shownBy.owner_before(none) || none.owner_before(n.shownBy);
}
}  // namespace

bool onScreen(const Node& node) {
  auto shown = node.shownBy.lock();
  if (!shown) return !namesObject(node);
  if (!shown->onStage()) return false;
  // A hidden ancestor hides the object even if its own flag says visible.
  for (const DisplayObject* o = shown.get(); o; o = o->parent().get())
    if (!o->isVisible()) return false;
  const Bounds b = shown->contentBounds();
  const auto& m = stage::metrics();
  const double x0 = m.originX, y0 = m.originY;
  // The window's far corner in content coordinates. With origin 0, 800 pixels and scale 0.5, x1 is
  // 400: an object from 399 to 450 counts as on screen, one starting at exactly 400 does not.
  const double x1 = x0 + m.windowWidth * m.contentScaleX, y1 = y0 + m.windowHeight * m.contentScaleY;
  return b.xMax > x0 && b.xMin < x1 && b.yMax > y0 && b.yMin < y1;
}

bool onScreen(const std::vector<std::string>& path) {
  for (std::size_t len = path.size(); len > 0; --len) {
    const Node* n = find(Path(path.begin(), path.begin() + std::ptrdiff_t(len)));
    if (!n) return false;
    // The nearest node that names an object, counting from the node itself upwards, decides for
    // it. If none does, the node counts as on screen.
    if (namesObject(*n)) return onScreen(*n);
  }
  return true;
}

namespace {
// Lists a node's own changes first, then those of its old children in their old order, then the
// new children, and last a reorder.
void diff(const Node& before, const Node& after, const Path& path, std::vector<Change>& out) {
  using K = Change::Kind;
  if (before.name != after.name) out.push_back({K::Renamed, path});
  if (before.description != after.description) out.push_back({K::Described, path});
  if (before.text != after.text) out.push_back({K::Retexted, path, before.text});
  if (before.state != after.state) out.push_back({K::StateChanged, path});
  std::vector<std::string> kept;
  for (const auto& c : before.children) {
    Path p = path;
    p.push_back(c.key);
    if (const Node* still = childByKey(after, c.key)) {
      diff(c, *still, p, out);
      kept.push_back(c.key);
    } else {
      // One entry stands for the whole lost subtree; dropInterfaces clears what lies beneath.
      out.push_back({K::Destroyed, p});
    }
  }
  // The surviving keys in their new order, to compare with the old. From a, b, c to c, a, d, b is
  // destroyed and d created, and {a, c} against {c, a} gives a reorder. Losing b alone leaves both
  // lists {a, c} and gives none.
  std::vector<std::string> keptAfter;
  for (const auto& c : after.children) {
    if (childByKey(before, c.key)) {
      keptAfter.push_back(c.key);
      continue;
    }
    Path p = path;
    p.push_back(c.key);
    out.push_back({K::Created, p});
  }
  // Those that stayed came in another order: only a reorder tells a reader that.
  if (kept != keptAfter) out.push_back({K::Reordered, path});
}
}  // namespace

// The path says where the node sits and becomes the start of every path reported, so it has to
// match the node's place in the window for tell() to find the interfaces.
std::vector<Change> changes(const Node& before, const Node& after, const std::vector<std::string>& path) {
  std::vector<Change> out;
  diff(before, after, path, out);
  return out;
}

std::string roleName(Role r) {
  switch (r) {
    case Role::Pane: return "pane";
    case Role::List: return "list";
    case Role::ListItem: return "listItem";
    case Role::Button: return "button";
    case Role::CheckBox: return "checkBox";
    case Role::StaticText: return "staticText";
    case Role::Heading: return "heading";
    case Role::Dialog: return "dialog";
    case Role::Document: return "document";
    case Role::Alert: return "alert";
  }
  return "pane";
}

std::string actionName(Action a) { return a == Action::Toggle ? "toggle" : "press"; }

namespace {
Json describeUnder(const Node& n, bool parentShown, Path& at) {
  // Hands the result down with the recursion, which gives the same answer as onScreen for a path
  // without climbing again for each node.
  const bool shown = namesObject(n) ? onScreen(n) : parentShown;
  Json actions = Json::array();
  for (const auto& [a, run] : n.actions) actions.push_back(actionName(a));
  Json children = Json::array();
  for (const auto& c : n.children) {
    at.push_back(c.key);
    children.push_back(describeUnder(c, shown, at));
    at.pop_back();
  }
  Json j = {{"key", n.key},   {"role", roleName(n.role)}, {"name", n.name}, {"description", n.description},
            {"actions", actions}, {"onScreen", shown}};
  if (!n.text.empty()) j["text"] = n.text;
  if (n.state.checkable) j["checked"] = n.state.checked;
  if (n.state.disabled) j["disabled"] = true;
  if (!at.empty() && at == focus()) j["focused"] = true;
  j["children"] = children;
  return j;
}
}  // namespace

Json describe(const Node& n) {
  // The window's tree names paths from the window; any other node's from itself.
  Path at;
  if (&n != &window()) at = {n.key};
  return describeUnder(n, true, at);
}

// The pointer must have been a QWidget pointer when it was turned into void, as the cast back
// cannot adjust or check it. Null takes the host away, and later publishes then send no events.
void setHostWindow(void* qwidget) {
  auto* s = stateOrNull();
  if (!s) return;
  // Factories are installed for the whole process, so a change of host must not add another.
  // windowFactory reads the current host at each call.
  static bool installed = false;
  if (!installed) {
    installed = true;
    QAccessible::installFactory(windowFactory);
  }
  s->host = static_cast<QWidget*>(qwidget);
}

}  // namespace accessibility

AccessibilityState::~AccessibilityState() {
  // Qt's registry would otherwise keep interfaces whose tree has gone.
  for (auto& [path, iface] : interfaces) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

}  // namespace platform
