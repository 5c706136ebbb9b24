/*
 * Turns plain Tile values into the list node that a screen reader gets. The list is sorted and its
 * rings counted first, because each item's description names the total; then every tile becomes
 * one child that takes over its callbacks.
 */
#include "map/accessibleMap.h"

#include <algorithm>

#include "insights/insight.h"

namespace accessibleMap {

namespace ax = platform::accessibility;

std::string description(const Tile& t, int rings) {
  std::string d;
  // Skips empty text, so a category or media number without a label adds no stray full stop.
  auto sentence = [&](const std::string& s) {
    if (s.empty()) return;
    if (!d.empty()) d += ' ';
    d += s + ".";
  };
  // The larger of the two is used, so a ring is never beyond the total: ring 3 with rings 2 reads
  // "Ring 3 of 3".
  if (t.ring > 0) sentence("Ring " + std::to_string(t.ring) + " of " + std::to_string(std::max(rings, t.ring)));
  sentence(insight::categoryString(t.categoryType));
  sentence(insight::mediaString(t.mediaType));
  auto listed = [](std::string head, const std::vector<std::string>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) head += (i ? ", " : "") + items[i];
    return head;
  };
  if (!t.matched.empty()) sentence(listed("Matched: ", t.matched));
  if (t.sources.size() > 1) sentence(listed(std::to_string(t.sources.size()) + " sources: ", t.sources));
  if (t.isNew) sentence("New");
  if (t.read) sentence("Read");
  return d;
}

ax::Node list(std::vector<Tile> tiles, const std::string& insightName, const std::string& note) {
  // Tiles not yet placed come last, after the outermost ring.
  auto rank = [](const Tile& t) { return t.ring > 0 ? t.ring : 1 << 20; };
  // Ring decides first, then result order. Ring and order pairs (2, 1), (0, 2), (1, 3) come out as
  // (1, 3), (2, 1), (0, 2).
  std::stable_sort(tiles.begin(), tiles.end(), [&](const Tile& a, const Tile& b) {
    return rank(a) != rank(b) ? rank(a) < rank(b) : a.order < b.order;
  });
  int rings = 0;
  for (const auto& t : tiles) rings = std::max(rings, t.ring);
  ax::Node n;
  n.key = kKey;
  n.role = ax::Role::List;
  n.name = insightName.empty() ? "Stories" : insightName;
  n.description = std::to_string(tiles.size()) + (tiles.size() == 1 ? " story" : " stories");
  // While no tile is placed, rings is 0 and only the number of stories is told.
  if (rings > 0) n.description += " on " + std::to_string(rings) + (rings == 1 ? " ring" : " rings");
  if (!note.empty()) n.description += ". " + note;
  for (auto& t : tiles) {
    ax::Node item;
    item.key = t.key;
    item.role = ax::Role::ListItem;
    item.name = t.headline;
    item.description = description(t, rings);
    item.shownBy = t.shownBy;
    // Without a callback the item offers no press action.
    if (t.open) item.actions.push_back({ax::Action::Press, std::move(t.open)});
    item.focused = std::move(t.show);
    n.children.push_back(std::move(item));
  }
  return n;
}

}  // namespace accessibleMap
