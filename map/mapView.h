#pragma once
// The map view: draws the map model (the tile layer where the model's layer view puts it, each
// tile where its record says) and answers where map points lie on screen and the other way round,
// through the same transform the gestures move (camera::LayerView).
#include "map/camera.h"
#include "map/mapModel.h"
#include "platform/display.h"

namespace mapView {

// Puts the tile layer, and the layer of the open story over it, where the model's layer view says.
void showLayer();

// A point of the tile layer on screen, and the other way round.
camera::Point screenOf(camera::Point map);
camera::Point mapOf(camera::Point screen);

// Moves the tile to the map point: its record and its picture.
void place(mapModel::Tile& t, camera::Point map);

// What the tile draws, on screen.
platform::Bounds drawnBounds(const mapModel::Tile& t);
// The centre on screen of what the tile draws. It agrees with screenOf(t.at) to a
// millionth of a millionth of a unit; the fisheye and the dump have always measured the drawn
// centre, and keep doing so to the last bit.
camera::Point drawnCentre(const tileNews::TileNews& story);
inline camera::Point drawnCentre(const mapModel::Tile& t) { return drawnCentre(*t.story); }

// The shown, visible tile whose disc holds the screen point (the nearest centre when discs
// overlap); null for none.
mapModel::Tile* tileAt(camera::Point screen);

}  // namespace mapView
