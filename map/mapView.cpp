#include "map/mapView.h"

#include <cmath>

#include "shell/run.h"

namespace mapView {

namespace {
// The tile's disc, unscaled: its backdrop is 428 units across.
constexpr double kDiscRadius = 214;
}  // namespace

void showLayer() {
  const auto& sc = shell::screen();
  const auto& v = mapModel::model().layer;
  sc.mainLayer->setPosition(v.x, v.y);
  sc.mainLayer->setScale(v.zoom);
  sc.mainLayer->setRotation(v.rotation);
  sc.tileNewsOpenedLayer->setScale(v.zoom, v.zoom);
  sc.tileNewsOpenedLayer->setPosition(v.x, v.y);
}

camera::Point screenOf(camera::Point map) { return camera::mapToScreen(mapModel::model().layer, map); }
camera::Point mapOf(camera::Point screen) { return camera::screenToMap(mapModel::model().layer, screen); }

void place(mapModel::Tile& t, camera::Point map) {
  t.at = map;
  t.story->group->setPosition(map.x, map.y);
}

platform::Bounds drawnBounds(const mapModel::Tile& t) { return t.story->group->contentBounds(); }

camera::Point drawnCentre(const tileNews::TileNews& story) {
  const auto b = story.group->contentBounds();
  return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

mapModel::Tile* tileAt(camera::Point screen) {
  const auto p = mapOf(screen);
  mapModel::Tile* best = nullptr;
  double bestD = 0;
  for (auto& t : mapModel::model().tiles) {
    if (!t.show || !t.story->group->isVisible()) continue;
    const auto c = t.at;
    const double d = std::hypot(p.x - c.x, p.y - c.y);
    if (d <= kDiscRadius * t.story->group->xScale() && (!best || d < bestD)) {
      best = &t;
      bestD = d;
    }
  }
  return best;
}

}  // namespace mapView
