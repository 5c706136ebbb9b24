// The map model and its view over the live map: where the view says a tile is, it is drawn;
// the tile under a point is the one drawn there; the records keep their ring and slot.
#include <gtest/gtest.h>

#include <map>

#include "map/mapModel.h"
#include "map/mapView.h"
#include "tests/map/mapFixture.h"

namespace {

using testing_support::MapApp;
using testing_support::ScriptedPeer;
using testing_support::results;
using testing_support::stories;

// The map of ten stories after a pinch, a twist and a drag: a layer view far from the identity.
void openMovedMap(MapApp& a) {
  a.startWith(std::make_unique<ScriptedPeer>());
  a.sim->frames(2);
  ASSERT_TRUE(a.openWithResults(0, 0, results(stories(10))));
  a.sim->frames(40);
  a.sim->pinch(512, 384, 200, 240, 6);
  a.sim->twist(512, 384, 300, 25, 10);
  a.sim->drag(300, 400, 360, 440, 6);
  a.sim->frames(20);
}

TEST(MapView, PutsEachTileOnScreenWhereItIsDrawnAndFindsItUnderItsCentre) {
  MapApp a;
  openMovedMap(a);
  const auto& m = mapModel::model();
  ASSERT_GT(std::abs(m.layer.rotation), 5);
  ASSERT_NE(m.layer.zoom, 1);
  int checked = 0;
  for (const auto& t : m.tiles) {
    if (!t.show || !t.story->group->isVisible()) continue;
    const auto drawn = mapView::drawnCentre(t);
    EXPECT_EQ(t.at.x, t.story->group->x());
    EXPECT_EQ(t.at.y, t.story->group->y());
    const auto on = mapView::screenOf(t.at);
    EXPECT_NEAR(on.x, drawn.x, 1e-6);
    EXPECT_NEAR(on.y, drawn.y, 1e-6);
    const auto back = mapView::mapOf(drawn);
    EXPECT_NEAR(back.x, t.at.x, 1e-6);
    EXPECT_NEAR(back.y, t.at.y, 1e-6);
    EXPECT_EQ(mapView::tileAt(drawn), &t);
    ++checked;
  }
  EXPECT_GT(checked, 2);
  // Far off every disc there is none.
  EXPECT_EQ(mapView::tileAt(mapView::screenOf({100000, 100000})), nullptr);
}

TEST(MapModel, EachRecordKeepsItsStorysIdAsKeyAndTheSlotsOfARingCountUpInResultOrder) {
  MapApp a;
  openMovedMap(a);
  std::map<int, int> next;
  for (const auto& t : mapModel::model().tiles) {
    EXPECT_EQ(t.key, t.story->id);
    EXPECT_EQ(t.slot, next[t.ring]++) << "ring " << t.ring;
  }
  EXPECT_GT(next.size(), 1u);
}

TEST(MapModel, ChangingScreenTurnsTheLayerAndItsTilesUpright) {
  MapApp a;
  openMovedMap(a);
  ASSERT_GT(std::abs(a.map()["mainLayer"]["rotation"].get<double>()), 5);
  a.sim->tap(1024 - 20, 20);  // the help screen; the map stays built beneath it
  a.sim->frames(2);
  const auto m = a.map();
  ASSERT_TRUE(m["built"]);
  EXPECT_EQ(m["mainLayer"]["rotation"], 0);
  for (const auto& t : m["tiles"]) EXPECT_EQ(t["rotation"], 0);
}

}  // namespace
