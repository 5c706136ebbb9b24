#pragma once
// Fingers on the map turned into pan, pinch zoom and twist, as plain state over plain values;
// the map applies the result to its tile layer and camera.
#include <map>
#include <optional>

#include "map/camera.h"

namespace mtouch {

using Point = camera::Point;

double lengthOf(Point a, Point b);
double angleOfPoint(Point p);  // degrees in [0, 360)
double angleBetweenPoints(Point a, Point b);
double smallestAngleDiff(double a, double b);  // a - b, within -180..180
Point rotatePoint(Point p, double degrees);
Point rotateAboutPoint(Point p, Point centre, double degrees, bool toWhole);

inline constexpr int kMaxTouches = 3;
inline constexpr double kMinZoom = 0.57, kMaxZoom = 1.33, kRotationThreshold = 5;

// The layer acted on, as the gesture reads and writes it.
using ZoomLayer = camera::LayerView;

struct Touch {
  double x = 0, y = 0;
  int numTouch = 0;
  double angle = 0, distance = 0, prevAngle = 0, prevDistance = 0;
};

enum class Phase { Began, Moved, Ended, Cancelled };

// What one event did.
struct Effect {
  std::optional<Point> move;  // the displacement for the move callback
  double tileRotation = 0;    // degrees added to every tile (the opposite of the layer's twist)
  bool takeFocus = false, releaseFocus = false;
};

class Gestures {
 public:
  int numTouches = 0;
  bool isFocus = false;
  std::map<int, Touch> touches;
  Point prevCentre;
  double accumulatedRotation = 0;
  bool rotationUnlocked = false;
  bool reachedLimit = false;

  // onMap: the map is on show (elsewhere fingers are only counted).
  Effect onTouch(Phase phase, int id, double x, double y, bool onMap, ZoomLayer& layer);
  // A pinch or twist about a point that comes from no fingers (wheel, touchpad).
  Effect pinch(double cx, double cy, double scale, double rotation, ZoomLayer& layer);
  // Forgets every finger (the gesture was cut off).
  void clear();

 private:
  Point centre() const;
  void refreshPolar(Point c);
  Effect transform(Point centre, double scale, double twist, bool rotate, ZoomLayer& layer);
};

}  // namespace mtouch
