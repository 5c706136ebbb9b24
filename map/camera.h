#pragma once
// The map's camera over two layers at different depths: projection, pan limits and the glide
// to a tile, as plain values.
namespace camera {

struct Camera {
  double x = 0, y = 0, z = 0;
  double centerX = 512, centerY = 384;  // the screen point the camera looks through
};

struct Depths {
  double backgroundLayerZ = 2000, mainLayerZ = 250, distanceZ = 200;
};

struct Point {
  double x = 0, y = 0;
};

// Screen position of a layer at depth layerZ whose world origin is 0, 0.
Point project(const Camera& c, double layerZ, double distanceZ);

// Where the tile layer lies on screen: its origin x, y, its zoom and its rotation (degrees).
// Map points are in the layer's own units; the gestures move the layer through it.
struct LayerView {
  double x = 0, y = 0, zoom = 1, rotation = 0;
};
Point mapToScreen(const LayerView& v, Point map);
Point screenToMap(const LayerView& v, Point screen);
// Where the layer's origin goes when the screen is moved by (to - from), then scaled by scale
// and turned by twist degrees about to: the map point that lay under from then lies under to,
// once the layer takes the zoom times scale and the rotation plus twist.
Point pivot(const LayerView& v, Point from, Point to, double scale, double twist);

// How far the main layer eases to its target per projection.
inline constexpr double kMainLayerEase = 0.3;
Point easeTowards(Point from, Point target);

struct PanView {
  double backgroundWidth = 2048, backgroundHeight = 1536;  // the backdrop as drawn
  double minVisX = 0, minVisY = 0;
  double zoomX = 1, zoomY = 1;  // the tile layer's zoom
  bool portrait = false;
};
struct Limits {
  double x = 0, y = 0;
};
Limits panLimits(const Camera& c, const Depths& d, const PanView& v);
// Moves the camera so the tile layer follows the screen delta, then clamps it to the limits.
void pan(Camera& c, const Depths& d, const Limits& l, double deltaX, double deltaY);

// One frame of the glide to a tile: the step to pan by; toX, toY are the screen distance left.
struct Glide {
  double toX = 0, toY = 0;
  bool moving = false;
};
Point glideStep(Glide& g, bool instaSnap);

}  // namespace camera
