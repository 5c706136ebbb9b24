#include "map/accessibleTiles.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "map/accessibleMap.h"
#include "map/cloudView.h"
#include "map/mapModel.h"
#include "map/mapState.h"
#include "map/whyHere.h"
#include "platform/accessibility.h"
#include "shell/run.h"
#include "shell/perRun.h"
#include "stories/tileNews.h"

namespace accessibleTiles {

namespace {

constexpr const char* kControlsKey = "mapControls";

struct State {
  std::optional<std::size_t> told;  // the signature of what was last published
};
shell::PerRun<State> state;

void mix(std::size_t& h, std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

// What the list says, in one number: which tiles are shown, where, which were read and which
// are new.
std::size_t signature() {
  std::size_t h = std::hash<const void*>{}(shell::currentInsight().get());
  mix(h, std::hash<const void*>{}(cloudView::state().back.button.get()));
  for (const auto& t : mapModel::model().tiles) {
    if (!t.show) continue;
    mix(h, std::hash<const void*>{}(t.story.get()));
    mix(h, std::size_t(t.ring));
    mix(h, t.story->read());
    mix(h, t.story->isNew);
  }
  return h;
}

// What a screen reader's press does: the two taps of a sighted user, the tile brought to the
// centre and its story opened.
void open(const std::weak_ptr<tileNews::TileNews>& weak) {
  auto t = weak.lock();
  if (!t || !t->group->onStage() || tileNews::storyOpen()) return;
  // A glide under way (the keyboard's focus brought it) gives way: the camera turns to this one.
  auto& m = mapModel::model();
  const bool wasGliding = m.gliding;
  m.gliding = false;
  const bool was = t->centered;
  t->centered = true;
  t->tap(true);
  if (!tileNews::storyOpen()) {
    t->centered = was;  // busy: nothing happened
    m.gliding = wasGliding;
    return;
  }
  if (const auto& centreOn = tileNews::mapLink().centreOn) centreOn(*t);
}

// Where the keyboard's focus is, the camera glides, as after a first tap: a sighted user sees
// which story Return opens. A focus moved on mid-glide turns the glide to the new tile.
void show(const std::weak_ptr<tileNews::TileNews>& weak) {
  auto t = weak.lock();
  const auto& link = tileNews::mapLink();
  if (!t || !t->group->onStage() || tileNews::storyOpen() || (link.panelOpen && link.panelOpen()) || t->centered)
    return;
  t->centered = true;
  if (link.centreOn) link.centreOn(*t);
}

// What the map's foot says of the stories the Insight's muted words left out.
std::string leftOut() {
  const auto& results = mapModel::model().storedResults;
  return results ? whyHere::leftOutText(search::mutedLeftOut(results)) : "";
}

}  // namespace

void update() {
  auto& s = *state;
  const std::size_t now = signature();
  if (s.told == now) return;
  s.told = now;
  std::vector<accessibleMap::Tile> tiles;
  int order = 0;
  for (const auto& r : mapModel::model().tiles) {
    ++order;
    if (!r.show) continue;
    const auto& t = r.story;
    accessibleMap::Tile e;
    e.key = !t->guid.empty() ? t->guid : "tile " + std::to_string(r.key);
    e.headline = !t->text.empty() ? t->text : t->description;
    e.ring = r.ring;
    e.order = order;
    e.categoryType = t->categoryType;
    e.mediaType = t->mediaType;
    e.read = t->read();
    e.matched = t->matchedKeywords;
    e.isNew = t->isNew;
    e.sources = t->sources;
    e.shownBy = t->group;
    e.open = [w = std::weak_ptr<tileNews::TileNews>(t)] { open(w); };
    e.show = [w = std::weak_ptr<tileNews::TileNews>(t)] { show(w); };
    tiles.push_back(std::move(e));
  }
  platform::accessibility::publish(accessibleMap::kKey, 0,
                                   accessibleMap::list(std::move(tiles), shell::currentInsight() ? shell::currentInsight()->name : "",
                                                       leftOut()));
  // The way back to the Insights, after the stories: the back control's own tap.
  namespace ax = platform::accessibility;
  ax::Node controls;
  controls.role = ax::Role::Pane;
  controls.name = "Map controls";
  if (const auto& back = cloudView::state().back.button) {
    ax::Node b;
    b.key = "back";
    b.role = ax::Role::Button;
    b.name = "Back to the Insights";
    b.shownBy = back;
    b.actions.push_back({ax::Action::Press, [w = std::weak_ptr<platform::DisplayObject>(back)] {
                           if (auto o = w.lock()) o->dispatchTap({});
                         }});
    controls.children.push_back(std::move(b));
  }
  ax::publish(kControlsKey, -1, std::move(controls));
}

void withdraw() {
  state->told.reset();
  platform::accessibility::withdraw(accessibleMap::kKey);
  platform::accessibility::withdraw(kControlsKey);
}

}  // namespace accessibleTiles
