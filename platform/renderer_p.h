#pragma once
// The renderer: draws the display tree with a QPainter. Texts, shapes and cached groups are
// drawn from pictures made once for their content; every picture is copied to whole device pixels
// (Qt's raster engine copies many times faster than it resamples), resampled only when its
// drawn size or turn changes; objects outside the visible area are skipped.
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRectF>
#include <QTransform>

#include <vector>

#include "platform/engine_p.h"

namespace platform::renderer {

// toDevice maps content coordinates to the painter's; visible is the painter's area to fill:
// cleared to black, unless the first thing drawn is an opaque picture over all of it.
void draw(Engine::State& s, QPainter& p, const QTransform& toDevice, const QRectF& visible);

// Where an object is drawn, in window pixels with a margin for antialiased edges; empty when it
// is off the stage or hidden.
QRectF windowRect(Engine::State& s, const DisplayObject& o);

// Content coordinates to window pixels, letterboxed.
QTransform toWindow(const stage::Metrics& m);

// For the benchmarks' floor: what a frame of the window draws, object by object in drawing order
// (a cached or clipped group as one), each prepared from its content as a picture of exactly its
// drawn size, to be copied at a whole pixel with its opacity.
struct Piece {
  QImage picture;
  QPoint at;
  double opacity = 1;
};
std::vector<Piece> pieces(Engine::State& s);

// How far a picture's scale may drift before it is made again from its content.
inline constexpr double kSoftAbove = 1.05;  // drawn larger than this: it would look soft
inline constexpr double kCoarseBelow = 0.5;  // drawn smaller than this: wasted pixels and aliasing
inline constexpr double kHeadroom = 1.19;   // a picture that had to grow is made this much larger

}  // namespace platform::renderer
