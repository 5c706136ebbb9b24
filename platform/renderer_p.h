#pragma once
// The renderer: draws the display tree with a QPainter. Texts, shapes and cached groups are
// drawn from pictures made once for their content; every picture is copied to whole device pixels
// (Qt's raster engine copies many times faster than it resamples), resampled only when its
// drawn size or turn changes; objects outside the visible area are skipped.
#include <QPainter>
#include <QRectF>
#include <QTransform>

#include "platform/engine_p.h"

namespace platform::renderer {

// toDevice maps content coordinates to the painter's; visible is the painter's area to fill.
void draw(Engine::State& s, QPainter& p, const QTransform& toDevice, const QRectF& visible);

// How far a picture's scale may drift before it is made again from its content.
inline constexpr double kSoftAbove = 1.05;  // drawn larger than this: it would look soft
inline constexpr double kCoarseBelow = 0.5;  // drawn smaller than this: wasted pixels and aliasing
inline constexpr double kHeadroom = 1.19;    // a picture that had to grow is made this much larger

}  // namespace platform::renderer
