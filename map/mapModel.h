#pragma once
// The knowledge map's model: a record per tile (where the map put the story tile and how it fades),
// the camera, the tile layer's view, and what the map keeps of its search and its open story.
// Only map/ writes it; map/mapView.h draws it and answers where things are on screen.
#include <optional>
#include <string>
#include <vector>

#include "map/camera.h"
#include "search/searchResponse.h"
#include "stories/tileNews.h"

namespace mapModel {

// One tile on the map. The story's fields, drawing handles and level of detail stay in the
// story tile; this is the map's state of it.
struct Tile {
  tileNews::TilePtr story;
  int key = 0;    // the story tile's id: stable while the results are on show
  int ring = 0;   // 1 = the innermost
  int slot = 0;   // its place among the tiles of its ring, in result order
  camera::Point home;  // where the ring layout put it, in the tile layer's units
  camera::Point at;    // where it stands now: its home plus its float
  double floatingAngle = 0;
  bool show = false;  // selected by the Insight's filters and count
  bool fadeIn = false, fadeOut = false;
  double markReadCount = 0;  // ms it has rested at the screen centre, unread
};

struct Model {
  std::vector<Tile> tiles;  // in result order
  camera::Camera camera;
  camera::Depths depths;
  camera::LayerView layer;  // the tile layer on screen; the gestures act on it

  // The glide of the camera to a tapped tile: the screen distance left.
  bool gliding = false;
  camera::Point glideLeft;
  bool instaSnap = false;
  double savedCameraZ = 0;  // the camera depth kept while a story is open

  std::optional<std::string> lastTileOpened;  // link of the open story
  search::Document storedResults;             // the last answer, drawn again after a turn
  std::string site;                           // host of the search server while a search may be out
  bool searching = false;
  bool fadingOut = false, fadingIn = false;  // the whole result fading before and after a search
};

// The current run's model (made on first use in a run).
Model& model();

// Any tile still fading in or out.
bool tilesFading();

}  // namespace mapModel
