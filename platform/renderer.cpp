#include "platform/renderer_p.h"

#include <QPaintDevice>
#include <QPaintEngine>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::renderer {

// What one object of a picture's content paints, with all it needs copied (pictures are shared,
// texts name their font), so that the worker can paint it as the main thread would.
struct PaintOp {
  enum class What : unsigned char { Shape, Image, Text, Clip, Unclip } what = What::Shape;
  QTransform m;  // to the painter's units
  double opacity = 1;
  QRectF rect;   // the shape, the image's rectangle, the clip; a text's own rectangle
  ObjectKind kind = ObjectKind::Rect;
  QColor fill, stroke;
  bool filled = false, stroked = false;
  double strokeWidth = 0, radius = 0;
  QImage image;
  QString text;
  std::string font;
  double fontScale = 1, ascent = 0;
};

void paintOp(QPainter& p, std::map<std::string, QFont>& fonts, const PaintOp& op) {
  switch (op.what) {
    case PaintOp::What::Clip:
      p.save();
      p.setWorldTransform(op.m);
      p.setClipRect(op.rect, Qt::IntersectClip);
      return;
    case PaintOp::What::Unclip: p.restore(); return;
    case PaintOp::What::Shape:
      p.setWorldTransform(op.m);
      p.setOpacity(op.opacity);
      p.setBrush(op.filled ? QBrush(op.fill) : Qt::NoBrush);
      if (op.stroked) p.setPen(QPen(op.stroke, op.strokeWidth));
      else p.setPen(Qt::NoPen);
      if (op.kind == ObjectKind::Rect) p.drawRect(op.rect);
      else if (op.kind == ObjectKind::Circle) p.drawEllipse(op.rect);
      else p.drawRoundedRect(op.rect, op.radius, op.radius);
      return;
    case PaintOp::What::Image:
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      p.setWorldTransform(op.m);
      p.setOpacity(op.opacity);
      p.drawImage(op.rect, op.image, QRectF(op.image.rect()));
      return;
    case PaintOp::What::Text:
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      p.setWorldTransform(op.m);
      p.setOpacity(op.opacity);
      p.translate(op.rect.topLeft());
      p.scale(op.fontScale, op.fontScale);
      p.setFont(fontIn(fonts, op.font));
      p.setPen(op.fill);
      p.drawText(QPointF(0, op.ascent), op.text);
      return;
  }
}

constexpr QPainter::RenderHints kPictureHints =
    QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing;

// A picture as it is to be made: its size, where its content lies in it, what it paints.
struct Plan {
  int w = 0, h = 0;
  QTransform toPicture;
  double scale = 0;
  std::vector<PaintOp> ops;
  bool whole = true;  // false when some of it cannot be copied for the worker (a masked group)
};

void paintPlan(const Plan& plan, std::map<std::string, QFont>& fonts, QImage& img) {
  img.fill(Qt::transparent);
  QPainter q(&img);
  q.setRenderHints(kPictureHints);
  for (const auto& op : plan.ops) paintOp(q, fonts, op);
}

QImage paintPlan(const Plan& plan, std::map<std::string, QFont>& fonts) {
  QImage img(plan.w, plan.h, QImage::Format_ARGB32_Premultiplied);
  paintPlan(plan, fonts, img);
  return img;
}

// Work for the renderer's one worker thread.
struct Job {
  virtual ~Job() = default;
  virtual void run(std::map<std::string, QFont>& fonts) = 0;
  std::atomic<bool> done{false}, dropped{false};
};

// A picture resampled to one drawn step on the worker.
struct ResampleJob : Job {
  QImage source;  // released by the worker once done
  qint64 key = 0;  // the picture it was resampled from
  int w = 0, h = 0;
  QTransform linear;
  QPointF offset;
  QImage out;
  void run(std::map<std::string, QFont>&) override {
    out = source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    source = QImage();
  }
};

// A picture made on the worker from a moving object's content as it stood, and, when it is not
// made at its drawn size, resampled to the step it will be drawn at next.
struct MakeJob : Job {
  Plan plan;
  double scale = 0;  // plan.scale, read while the worker paints
  long epoch = 0;
  QImage out;
  bool resample = false;
  QTransform linear;  // the step resampled to, from the picture's pixels
  QSize size;
  QPointF offset;
  QImage shown;
  void run(std::map<std::string, QFont>& fonts) override {
    paintPlan(plan, fonts, out);
    plan.ops.clear();
    if (resample) shown = out.scaled(size.width(), size.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
};

// One thread that resamples and makes pictures, in the order asked; a frame hands it its jobs
// all at once. Its fonts are its own: a font is used by one thread only.
class Resampler {
 public:
  Resampler() : thread_([this] { run(); }) {}
  ~Resampler() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  void post(std::vector<std::shared_ptr<Job>>& jobs) {
    if (jobs.empty()) return;
    {
      std::lock_guard<std::mutex> l(m_);
      for (auto& j : jobs) queue_.push_back(std::move(j));
    }
    jobs.clear();
    cv_.notify_one();
  }

 private:
  void run() {
    std::map<std::string, QFont> fonts;
    for (;;) {
      std::shared_ptr<Job> j;
      {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        j = std::move(queue_.front());
        queue_.pop_front();
      }
      // A job nothing holds any more was let go (its object's content changed, say).
      if (j->dropped.load(std::memory_order_relaxed) || j.use_count() == 1) continue;
      j->run(fonts);
      j->done.store(true, std::memory_order_release);
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Job>> queue_;
  bool stop_ = false;
  std::thread thread_;
};

namespace {

// A picture within this of its drawn size and turn is copied as it is.
constexpr double kExact = 0.01;
// Drawn scales snap to steps of this ratio (half a step is 1.5 %) when a picture is resampled, so
// that under a continuous pinch consecutive frames reuse one resampled picture.
const double kScaleStep = std::log(1.03);
// Largest picture side in pixels; bigger content is drawn straight from its source.
constexpr int kMaxSide = 8192;

struct Ctx {
  Engine::State& s;
  QPainter& p;
  QTransform unscale;  // device pixels to the painter's units
  QRectF viewport;     // device pixels
  bool direct;         // drawing into a cached group's picture: no pictures of its own
  std::vector<std::shared_ptr<Job>>* ahead = nullptr;  // jobs for the worker, when it runs
  Plan* plan = nullptr;  // drawing directly: what is painted is listed here rather than painted
  bool moved = false;    // something drawn moved since the last frame
  bool sceneMoving = false;  // and in the frame before, drawn just before this one
  bool nearDrawn = false;  // something was drawn soft or at a neighbouring step: another frame follows
  int makesLeft = 1 << 30;  // pictures that moving objects may have made again in this frame
  // The area still to be cleared to black (painter units, under `clearTransform`) before the
  // first thing drawn, unless that is an opaque picture covering all of it.
  bool clearPending = false;
  QRectF clearArea{};
  QTransform clearTransform{};
  QImage::Format target = QImage::Format_Invalid;  // the picture drawn into, when it is one
};

// Clears the area before the first drawing; an opaque picture over all of it (the map's
// backdrop) needs none, which spares writing the whole window twice.
void clearUnder(Ctx& c, const QRectF& opaqueOnDevice = QRectF()) {
  if (!c.clearPending) return;
  c.clearPending = false;
  if (opaqueOnDevice.contains(c.viewport)) return;
  const QTransform keep = c.p.worldTransform();
  const double op = c.p.opacity();
  c.p.setWorldTransform(c.clearTransform);
  c.p.setOpacity(1);
  c.p.fillRect(c.clearArea, Qt::black);
  c.p.setWorldTransform(keep);
  c.p.setOpacity(op);
}

void drawObject(Ctx& c, const DisplayObject& o, const QTransform& parentM, double parentOp);

bool isShape(const DisplayObject& o) {
  return o.kind() == ObjectKind::Rect || o.kind() == ObjectKind::RoundedRect || o.kind() == ObjectKind::Circle;
}

double scaleOf(const QTransform& m) { return std::sqrt(std::abs(m.m11() * m.m22() - m.m12() * m.m21())); }

QTransform linearOf(const QTransform& m) { return QTransform(m.m11(), m.m12(), m.m21(), m.m22(), 0, 0); }

bool near(const QTransform& a, const QTransform& b) {
  const double tol = kExact * std::max({1e-9, std::abs(b.m11()), std::abs(b.m12()), std::abs(b.m21()),
                                        std::abs(b.m22())});
  return std::abs(a.m11() - b.m11()) <= tol && std::abs(a.m12() - b.m12()) <= tol &&
         std::abs(a.m21() - b.m21()) <= tol && std::abs(a.m22() - b.m22()) <= tol;
}

bool sameLinear(const QTransform& a, const QTransform& b) {
  const double tol = 1e-6 * std::max({1e-9, std::abs(b.m11()), std::abs(b.m12()), std::abs(b.m21()), std::abs(b.m22())});
  return std::abs(a.m11() - b.m11()) <= tol && std::abs(a.m12() - b.m12()) <= tol &&
         std::abs(a.m21() - b.m21()) <= tol && std::abs(a.m22() - b.m22()) <= tol;
}

// The transform with its scale snapped to the nearest step, when it scales alike in both directions.
QTransform snapped(const QTransform& L) {
  const double sx = std::hypot(L.m11(), L.m12()), sy = std::hypot(L.m21(), L.m22());
  if (sx <= 0 || std::abs(sx - sy) > kExact * sx) return L;
  const double k = std::exp(std::round(std::log(sx) / kScaleStep) * kScaleStep) / sx;
  return QTransform(L.m11() * k, L.m12() * k, L.m21() * k, L.m22() * k, 0, 0);
}

// The picture an image is drawn from: its file's, cut to the rectangle's shape when it keeps
// its proportions. Looked up once, again only after a change.
const QImage& pictureOf(Engine::State& s, const Image& img) {
  auto* n = img.node();
  if (n->pictureEpoch != s.pictureEpoch) {
    n->source = s.picture(img.file(), img.tint());
    n->pictureEpoch = s.pictureEpoch;
    n->pictureValid = false;
  }
  if (!n->pictureValid) {
    n->picture = n->source;
    const QRectF g = ownRect(img);
    if (img.keepsAspect() && !n->source.isNull() && !g.isEmpty()) {
      const double sw = n->source.width(), sh = n->source.height();
      const double k = std::min(sw / g.width(), sh / g.height());
      const int cw = std::max(1, int(std::lround(g.width() * k))), ch = std::max(1, int(std::lround(g.height() * k)));
      if (cw != int(sw) || ch != int(sh)) n->picture = n->source.copy((int(sw) - cw) / 2, (int(sh) - ch) / 2, cw, ch);
    }
    n->pictureValid = true;
    n->shownValid = false;
  }
  return n->picture;
}

// Paints one object's drawing, or lists it when a picture is being planned.
void paintOrList(Ctx& c, PaintOp&& op) {
  if (c.plan) c.plan->ops.push_back(std::move(op));
  else paintOp(c.p, c.s.fonts, op);
}

PaintOp textOp(Engine::State& s, const Text& t, const QTransform& m, double op) {
  PaintOp o;
  o.what = PaintOp::What::Text;
  o.m = m;
  o.opacity = op;
  o.rect = ownRect(t);
  o.fontScale = t.fontSize() / kFontRefPx;
  o.font = t.font();
  o.ascent = s.ascent(t.font());
  o.fill = toQColor(t.fillColor());
  o.text = toQString(t.text());
  return o;
}

void drawShape(Ctx& c, const Shape& o, const QTransform& M, double op) {
  const double m = o.strokeWidth() / 2 + 1;
  const QRectF g = ownRect(o);
  if (!c.direct && !M.mapRect(g.adjusted(-m, -m, m, m)).intersects(c.viewport)) {
    ++c.s.stats.culled;
    return;
  }
  clearUnder(c);
  PaintOp s;
  s.m = M * c.unscale;
  s.opacity = op;
  s.rect = g;
  s.kind = o.kind();
  s.filled = o.fillColor().a > 0;
  s.fill = toQColor(o.fillColor());
  s.stroked = o.strokeWidth() > 0 && o.strokeColor().a > 0;
  s.stroke = toQColor(o.strokeColor());
  s.strokeWidth = o.strokeWidth();
  s.radius = o.cornerRadius();
  paintOrList(c, std::move(s));
  ++c.s.stats.drawn;
}

// Draws an image or a text straight from its source, at any transform.
void drawDirect(Ctx& c, const DisplayObject& o, const QTransform& M, double op) {
  if (o.kind() == ObjectKind::Image) {
    const QImage& src = pictureOf(c.s, static_cast<const Image&>(o));
    const QRectF g = ownRect(o);
    if (!src.isNull() && !g.isEmpty()) {
      PaintOp i;
      i.what = PaintOp::What::Image;
      i.m = M * c.unscale;
      i.opacity = op;
      i.rect = g;
      i.image = src;
      paintOrList(c, std::move(i));
    }
  } else if (o.kind() == ObjectKind::Text) {
    auto& t = static_cast<const Text&>(o);
    if (!t.text().empty()) paintOrList(c, textOp(c.s, t, M * c.unscale, op));
  }
  ++c.s.stats.drawn;
}

// What a picture of the object must hold, in its local coordinates.
QRectF extentOf(const DisplayObject& o, bool& any) {
  any = true;
  switch (o.kind()) {
    case ObjectKind::Group: return localExtent(o, any);
    case ObjectKind::Rect:
    case ObjectKind::RoundedRect:
    case ObjectKind::Circle: {
      const double m = static_cast<const Shape&>(o).strokeWidth() / 2 + 1;
      return ownRect(o).adjusted(-m, -m, m, m);
    }
    default: return ownRect(o);
  }
}

// The scale to make a picture at, or 0 when the present one still serves.
double pictureScaleFor(const Engine::State& s, const DisplayObject::Node& n, double need) {
  // New content, or a new window resolution: made at exactly the drawn size; the one being made
  // on the worker counts as made.
  if (!n.making && (!n.pictureValid || n.picture.isNull() || n.pictureEpoch != s.pictureEpoch)) return need;
  const double r = n.making ? n.making->scale : n.dueScale > 0 ? n.dueScale : n.pictureScale;
  if (need > r * kSoftAbove) return need * kHeadroom;
  if (need < r * kCoarseBelow) return need;
  return 0;
}

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Lists what a picture of the object at r pixels per local unit paints; false when there is
// nothing to draw.
bool planPicture(Ctx& c, const DisplayObject& o, double r, Plan& plan) {
  bool any = true;
  const QRectF e = extentOf(o, any);
  if (!any || e.isEmpty() || r <= 0) return false;
  r = std::min(r, (kMaxSide - 2) / std::max(e.width(), e.height()));
  plan.w = int(std::ceil(e.width() * r)) + 2;
  plan.h = int(std::ceil(e.height() * r)) + 2;
  plan.scale = r;
  // One pixel of margin keeps antialiased edges whole.
  plan.toPicture = QTransform::fromTranslate(-e.left(), -e.top()) * QTransform::fromScale(r, r) *
                   QTransform::fromTranslate(1, 1);
  Ctx sub{c.s, c.p, QTransform(), QRectF(0, 0, plan.w, plan.h), true};
  sub.plan = &plan;
  if (o.kind() == ObjectKind::Text) {
    plan.ops.push_back(textOp(c.s, static_cast<const Text&>(o), plan.toPicture, 1.0));
  } else if (o.kind() == ObjectKind::Group) {
    for (const auto& ch : static_cast<const Group&>(o).children()) drawObject(sub, *ch, plan.toPicture, 1.0);
  } else {
    drawShape(sub, static_cast<const Shape&>(o), plan.toPicture, 1.0);
  }
  return true;
}

void installPicture(DisplayObject::Node& n, QImage&& img, const Plan& plan, long epoch) {
  n.picture = std::move(img);
  n.toPicture = plan.toPicture;
  n.pictureScale = plan.scale;
  n.pictureEpoch = epoch;
  n.pictureValid = true;
  n.shownValid = false;
}

// Makes the picture of a text, a shape or a cached group at r pixels per local unit; false
// when there is nothing to draw.
bool makePicture(Ctx& c, const DisplayObject& o, double r) {
  const auto t0 = std::chrono::steady_clock::now();
  Plan plan;
  if (!planPicture(c, o, r, plan)) return false;
  QImage img;
  if (plan.whole) {
    img = paintPlan(plan, c.s.fonts);
  } else {
    // Drawn straight into the picture, as a masked group needs.
    img = QImage(plan.w, plan.h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter q(&img);
    q.setRenderHints(kPictureHints);
    Ctx sub{c.s, q, QTransform(), QRectF(0, 0, plan.w, plan.h), true};
    for (const auto& ch : static_cast<const Group&>(o).children()) drawObject(sub, *ch, plan.toPicture, 1.0);
  }
  installPicture(*o.node(), std::move(img), plan, c.s.pictureEpoch);
  ++c.s.stats.pictures;
  c.s.stats.makingMs += msSince(t0);
  return true;
}

void blit(Ctx& c, const QImage& img, const QPointF& at, double op) {
  const QPoint whole(int(std::lround(at.x())), int(std::lround(at.y())));
  clearUnder(c, op >= 1 && !img.hasAlphaChannel() ? QRectF(whole, img.size()) : QRectF());
  c.p.setWorldTransform(c.unscale);
  c.p.setOpacity(op);
  // A whole-pixel copy needs no smoothing; with it on, Qt's raster engine takes a slower,
  // threaded path even for a plain copy.
  c.p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  c.p.drawImage(whole, img);
  ++c.s.stats.drawn;
}

// Columns a picture larger than the window is cut into: a column's rows lie one after another in
// memory, where a window onto the whole picture would read short runs a whole picture's row apart
// (about twice as slow from memory, and the window's part of the backdrop is never in the cache).
constexpr int kStripWidth = 512;

bool wantsStrips(const Ctx& c, const QImage& pic) {
  return pic.width() >= 2 * kStripWidth && double(pic.width()) * pic.height() > c.viewport.width() * c.viewport.height();
}

// Copies a picture at a whole pixel; an image's larger than the window (the map's backdrop), drawn
// again from the same picture as in an earlier frame, column by column. Only images: a story's
// page opening is larger than the window too, and its columns would only add to memory. A null
// picture stands for the columns cut last, whose picture was let go.
void blitPicture(Ctx& c, const DisplayObject& o, const QImage& pic, const QPointF& at, double op) {
  auto& n = *o.node();
  const bool cut = pic.isNull() && !n.strips.empty();
  const qint64 key = pic.cacheKey();
  if (!cut && (o.kind() != ObjectKind::Image || !wantsStrips(c, pic) || (n.stripsKey != key && n.stripsSeen != key))) {
    n.strips.clear();
    n.stripsKey = 0;
    n.stripsSeen = key;
    return blit(c, pic, at, op);
  }
  if (!cut) {
    // An opaque picture is kept as RGB32: Qt copies that into an RGB32 or a premultiplied ARGB32
    // window row by row as plain memory, where a premultiplied column would be blended pixel by
    // pixel, each row's unaligned ends at a cost (the same pixels either way).
    const QImage::Format format = !pic.hasAlphaChannel() && (c.target == QImage::Format_RGB32 ||
                                                             c.target == QImage::Format_ARGB32_Premultiplied)
                                      ? QImage::Format_RGB32
                                      : pic.format();
    if (n.stripsKey != key || n.strips.front().format() != format) {
      n.strips.clear();
      for (int x = 0; x < pic.width(); x += kStripWidth)
        n.strips.push_back(pic.copy(x, 0, std::min(kStripWidth, pic.width() - x), pic.height()).convertToFormat(format));
      n.stripsKey = key;
      n.stripsSize = pic.size();
      n.stripsOpaque = !pic.hasAlphaChannel();
    }
  }
  const QPoint whole(int(std::lround(at.x())), int(std::lround(at.y())));
  clearUnder(c, op >= 1 && n.stripsOpaque ? QRectF(whole, n.stripsSize) : QRectF());
  c.p.setWorldTransform(c.unscale);
  c.p.setOpacity(op);
  c.p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRectF shows = c.viewport.intersected(QRectF(whole, n.stripsSize));
  for (std::size_t i = 0; i < n.strips.size(); ++i) {
    const int x = whole.x() + int(i) * kStripWidth;
    if (x + n.strips[i].width() <= shows.left() || x >= shows.right()) continue;
    c.p.drawImage(QPoint(x, whole.y()), n.strips[i]);
  }
  ++c.s.stats.drawn;
}

// Frames a moving object is drawn from a stand-in while its picture is made on the worker;
// then the main thread makes it.
constexpr int kMostFramesWaiting = 3;

// Frames closer than this in time belong to one motion.
constexpr std::chrono::milliseconds kMotionGap{50};

// Pictures grown past by moving objects that one frame makes again; the rest wait their turn.
constexpr int kMovingMakesPerFrame = 1;

// The largest picture resampled ahead, and made ahead, as a share of the window's area.
constexpr double kAheadShare = 1.0 / 8;
constexpr double kMakeAheadShare = 1.0 / 3;

// How far, in steps, a picture drawn at one step may stand in for another while it moves.
constexpr int kNearSteps = 2;

int stepsBetween(const QTransform& a, const QTransform& b) {
  return int(std::lround(std::abs(std::log(scaleOf(a) / scaleOf(b))) / kScaleStep));
}

QSize scaledSize(const QRectF& b) {
  return QSize(std::max(1, int(std::lround(b.width()))), std::max(1, int(std::lround(b.height()))));
}

// A step the worker has resampled replaces the drawn one when it is from the same picture and
// nearer the step now needed.
bool adoptAhead(DisplayObject::Node& n, const QImage& pic, const QTransform& need) {
  auto job = std::move(n.ahead);
  if (job->key != pic.cacheKey()) return false;
  if (n.shownValid && stepsBetween(job->linear, need) >= stepsBetween(n.shownLinear, need) &&
      !near(job->linear, need))
    return false;
  n.shown = std::move(job->out);
  n.shownLinear = job->linear;
  n.shownOffset = job->offset;
  n.shownValid = true;
  return true;
}

// Asks the worker for the step the picture will need next frame, going on as it moved in this
// one, unless that step is drawn already or on its way.
void resampleAhead(Ctx& c, DisplayObject::Node& n, const QImage& pic, const QTransform& exact, const QTransform& last) {
  const double ratio = std::clamp(scaleOf(exact) / std::max(1e-9, scaleOf(last)), 0.8, 1.25);
  const QTransform next = snapped(exact * QTransform::fromScale(ratio, ratio));
  if (near(next, QTransform())) return;
  if (n.shownValid && near(next, n.shownLinear)) return;
  if (n.ahead && near(next, n.ahead->linear) && n.ahead->key == pic.cacheKey()) return;
  if (n.ahead) n.ahead->dropped.store(true, std::memory_order_relaxed);
  // Only pictures of a tile's size: a large one (a story's page as it zooms open) is resampled on
  // the main thread as before, or the worker's pictures would hold megabytes after the gesture.
  const QRectF b = next.mapRect(QRectF(0, 0, pic.width(), pic.height()));
  if (b.width() * b.height() > kAheadShare * c.viewport.width() * c.viewport.height()) return;
  auto job = std::make_shared<ResampleJob>();
  job->source = pic;
  job->key = pic.cacheKey();
  const QSize size = scaledSize(b);
  job->w = size.width();
  job->h = size.height();
  job->linear = next;
  job->offset = b.topLeft();
  n.ahead = job;
  c.ahead->push_back(std::move(job));
}

// Hands the making of a moving object's picture to the worker, with the step it will be drawn
// at next when that is not the size it is made at; false when the main thread must make it (a
// masked group inside).
bool postMake(Ctx& c, const DisplayObject& o, double r, const QTransform& M, double ratio) {
  auto job = std::make_shared<MakeJob>();
  if (!planPicture(c, o, r, job->plan) || !job->plan.whole) return false;
  // Only pictures of a tile's size: a story's page as it zooms open is made on the main thread
  // as before, or the worker's thread would keep megabytes of its pictures' memory.
  if (double(job->plan.w) * job->plan.h > kMakeAheadShare * c.viewport.width() * c.viewport.height()) return false;
  job->scale = job->plan.scale;
  // Allocated here, where the pictures it replaces are freed: memory the worker's thread took
  // would stay with its own heap, and the window's memory rose by a third after ten stories.
  job->out = QImage(job->plan.w, job->plan.h, QImage::Format_ARGB32_Premultiplied);
  job->epoch = c.s.pictureEpoch;
  const QTransform exact = linearOf(job->plan.toPicture.inverted() * M);
  const QTransform next = snapped(exact * QTransform::fromScale(std::clamp(ratio, 0.8, 1.25), std::clamp(ratio, 0.8, 1.25)));
  const bool scaleOnly = next.m12() == 0 && next.m21() == 0 && next.m11() > 0 && next.m22() > 0;
  const QRectF b = next.mapRect(QRectF(0, 0, job->plan.w, job->plan.h));
  if (scaleOnly && !near(next, QTransform()) && b.width() * b.height() <= kAheadShare * c.viewport.width() * c.viewport.height()) {
    job->resample = true;
    job->linear = next;
    job->size = scaledSize(b);
    job->offset = b.topLeft();
  }
  o.node()->making = job;
  o.node()->dueScale = 0;
  c.ahead->push_back(std::move(job));
  return true;
}

// A picture the worker made replaces the one drawn.
void adoptMade(DisplayObject::Node& n) {
  auto job = std::move(n.making);
  installPicture(n, std::move(job->out), job->plan, job->epoch);
  n.dueScale = 0;
  if (job->resample) {
    n.shown = std::move(job->shown);
    n.shownLinear = job->linear;
    n.shownOffset = job->offset;
    n.shownValid = true;
  }
}

// Lists an object for the next frame's repaint.
void noteDamaged(Engine::State& s, const DisplayObject& o) {
  auto* n = o.node();
  if (s.fullDamage || n->damageSerial == s.damageSerial) return;
  n->damageSerial = s.damageSerial;
  s.damaged.push_back(o.weak_from_this());
}

// Draws an image, a text, a shape or a cached group from its picture.
void drawPicture(Ctx& c, const DisplayObject& o, const QTransform& M, double op) {
  auto* n = o.node();
  // In motion: moved since the last frame, or drawn for the first time while other things move.
  const bool drawnBefore = n->lastDrawnFrame == c.s.stats.frames - 1;
  const bool shifted = drawnBefore && !(M == n->lastDrawnM);
  const bool inMotion = c.ahead && (drawnBefore ? shifted : c.sceneMoving);
  c.moved = c.moved || shifted;
  n->lastDrawnFrame = c.s.stats.frames;
  n->lastDrawnM = M;
  if (o.kind() == ObjectKind::Image) {
    const QImage& src = pictureOf(c.s, static_cast<const Image&>(o));
    const QRectF g = ownRect(o);
    if (src.isNull() || g.isEmpty()) return;
    n->toPicture = QTransform::fromTranslate(-g.left(), -g.top()) *
                   QTransform::fromScale(src.width() / g.width(), src.height() / g.height());
  } else {
    if (o.kind() == ObjectKind::Text && static_cast<const Text&>(o).text().empty()) return;
    if (!n->pictureValid) {
      // Nothing to make for an object that lies wholly outside the visible area; and one far
      // larger than the screen is drawn as it is rather than made into a huge picture.
      bool any = true;
      const QRectF e = extentOf(o, any);
      if (!any || e.isEmpty()) return;
      const QRectF onDevice = M.mapRect(e);
      if (!onDevice.intersects(c.viewport)) {
        ++c.s.stats.culled;
        return;
      }
      if (isShape(o) && onDevice.width() * onDevice.height() > 4 * c.viewport.width() * c.viewport.height())
        return drawShape(c, static_cast<const Shape&>(o), M, op);
    }
    const double need = scaleOf(M);
    const bool moving = c.ahead && drawnBefore && std::abs(need - n->lastDrawnScale) > 1e-6 * need;
    const double ratio = drawnBefore ? need / std::max(1e-9, n->lastDrawnScale) : 1.0;
    n->lastDrawnScale = need;
    if (n->making && n->making->epoch != c.s.pictureEpoch) n->making.reset();
    if (n->making && n->making->done.load(std::memory_order_acquire)) {
      adoptMade(*n);
      ++c.s.stats.madeAhead;
    }
    double r = pictureScaleFor(c.s, *n, need);
    if (r == 0 && n->dueScale > 0 && n->pictureValid) r = n->dueScale;
    if (r > 0 && inMotion && postMake(c, o, r, M, ratio)) r = 0;
    if (r == 0 && n->making) {
      if (inMotion && ++n->framesWaiting <= kMostFramesWaiting) {
        // Its picture is on its way: the one it has stands in, soft or with its former content,
        // and another frame follows.
        c.nearDrawn = true;
        noteDamaged(c.s, o);
        if (n->picture.isNull() || n->pictureEpoch != c.s.pictureEpoch) return;
      } else {
        // At rest, or waited for too long (content that changes every frame): made now,
        // exactly as the worker makes it.
        r = n->making->scale;
        n->making.reset();
      }
    }
    if (!n->making) n->framesWaiting = 0;
    if (r > 0 && n->pictureValid && moving && c.makesLeft <= 0) {
      // Grown past its picture while it moves, with this frame's making spent: drawn from the
      // picture it has, a little soft, until a later frame or its rest makes the one chosen now.
      n->dueScale = r;
      r = 0;
      c.nearDrawn = true;
      noteDamaged(c.s, o);
    }
    if (r > 0) {
      if (n->pictureValid && moving) --c.makesLeft;
      n->dueScale = 0;
      if (!makePicture(c, o, r)) return;
    }
  }
  const QImage& pic = n->picture;
  const QTransform Q = n->toPicture.inverted() * M;  // picture pixels to device pixels
  const QRectF whole(0, 0, pic.width(), pic.height());
  const QRectF onDevice = Q.mapRect(whole);
  if (!onDevice.intersects(c.viewport)) {
    ++c.s.stats.culled;
    return;
  }
  const QTransform exact = linearOf(Q);
  const QTransform L = snapped(exact);
  const QPointF centre = whole.center();
  // Whether its drawn scale changed since the last frame, however little (a tile the fisheye
  // scales as it pans drifts across a step in small changes): only then may the worker resample it.
  const bool moving = c.ahead && n->lastFrame == c.s.stats.frames - 1 && !sameLinear(exact, n->lastLinear);
  const QTransform last = n->lastLinear;
  n->lastLinear = exact;
  n->lastFrame = c.s.stats.frames;
  if (n->ahead && n->ahead->done.load(std::memory_order_acquire) && adoptAhead(*n, pic, L)) ++c.s.stats.drawnAhead;
  if (near(L, QTransform())) {
    // Placed so that its centre lies where the exact transform puts it.
    return blitPicture(c, o, pic, QPointF(Q.dx(), Q.dy()) + exact.map(centre) - centre, op);
  }
  const bool scaleOnly = L.m12() == 0 && L.m21() == 0 && L.m11() > 0 && L.m22() > 0;
  if (moving && scaleOnly) resampleAhead(c, *n, pic, exact, last);
  if (moving && scaleOnly && n->ahead && n->shownValid && !near(L, n->shownLinear) &&
      stepsBetween(L, n->shownLinear) <= kNearSteps) {
    // Its own step is on its way: the nearest one made stands in for this frame.
    c.nearDrawn = true;
    ++c.s.stats.drawnNear;
    noteDamaged(c.s, o);
  } else if (moving && scaleOnly && n->ahead && !n->shownValid && stepsBetween(L, QTransform()) <= kNearSteps) {
    // A picture just made, its next step on its way: drawn as it is for this frame.
    c.nearDrawn = true;
    ++c.s.stats.drawnNear;
    noteDamaged(c.s, o);
    return blitPicture(c, o, pic, QPointF(Q.dx(), Q.dy()) + exact.map(centre) - centre, op);
  } else if (!n->shownValid || !near(L, n->shownLinear)) {
    const QRectF b = L.mapRect(whole);
    if (b.width() * b.height() > 4 * c.viewport.width() * c.viewport.height() ||
        std::max(b.width(), b.height()) > kMaxSide) {
      // Far larger than the screen: resample only what shows.
      clearUnder(c);
      c.p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      c.p.setWorldTransform(Q * c.unscale);
      c.p.setOpacity(op);
      c.p.drawImage(QPointF(0, 0), pic);
      ++c.s.stats.drawn;
      return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    // An opaque picture kept upright stays opaque: the raster engine copies it without blending.
    const bool upright = (L.m12() == 0 && L.m21() == 0) || (L.m11() == 0 && L.m22() == 0);
    const bool opaque = upright && !pic.hasAlphaChannel();
    QImage img;
    if (scaleOnly) {
      // A plain scale: Qt's own smooth scaling, quicker than a transformed draw for small pictures.
      const QSize size = scaledSize(b);
      img = pic.scaled(size.width(), size.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
      img = opaque ? QImage(scaledSize(b), QImage::Format_RGB32)
                   : QImage(int(std::ceil(b.width())) + 1, int(std::ceil(b.height())) + 1,
                            QImage::Format_ARGB32_Premultiplied);
      img.fill(opaque ? Qt::black : Qt::transparent);
      QPainter q(&img);
      q.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
      q.setWorldTransform(L * QTransform::fromTranslate(-b.left(), -b.top()));
      q.drawImage(QPointF(0, 0), pic);
    }
    n->shown = std::move(img);
    n->shownLinear = L;
    n->shownOffset = b.topLeft();
    n->shownValid = true;
    ++c.s.stats.resampled;
    c.s.stats.resamplingMs += msSince(t0);
  }
  blitPicture(c, o, n->shown, QPointF(Q.dx(), Q.dy()) + exact.map(centre) - n->shownLinear.map(centre) + n->shownOffset, op);
  // Cut into columns, the resampled picture is not needed again: that spares a window's worth
  // of backdrop and more in memory.
  if (!n->strips.empty() && n->stripsKey == n->shown.cacheKey()) n->shown = QImage();
}

// A clipped group with a mask: its children are drawn into a layer of the visible part of the
// clip, the mask's alpha is multiplied in, and the layer is copied onto the screen.
void drawMasked(Ctx& c, const Group& g, const QTransform& M, double op, const QRectF& clipOnDevice,
                const QImage& mask) {
  auto* n = g.node();
  const QRect area = clipOnDevice.intersected(c.viewport).toAlignedRect();
  if (area.isEmpty()) return;
  if (c.plan) {
    c.plan->whole = false;  // its layer is painted here, on the main thread
    return;
  }
  clearUnder(c);
  QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setRenderHints(c.p.renderHints());
    const QTransform LM = M * QTransform::fromTranslate(-area.left(), -area.top());
    Ctx lc{c.s, lp, QTransform(), QRectF(0, 0, area.width(), area.height()), c.direct};
    lp.setWorldTransform(LM);
    lp.setClipRect(n->clip);
    for (const auto& ch : g.children()) drawObject(lc, *ch, LM, op);
    lp.setClipping(false);
    lp.setOpacity(1);
    lp.setWorldTransform(LM);
    lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    lp.setRenderHint(QPainter::SmoothPixmapTransform, true);
    lp.drawImage(n->maskRect, mask);
  }
  c.p.save();
  c.p.setWorldTransform(c.unscale);
  c.p.setOpacity(1);
  c.p.drawImage(area.topLeft(), layer);
  c.p.restore();
  ++c.s.stats.drawn;
}

void drawObject(Ctx& c, const DisplayObject& o, const QTransform& parentM, double parentOp) {
  if (!o.isVisible() || o.alpha() <= 0) return;
  const QTransform M = localTransform(o) * parentM;
  const double op = parentOp * o.alpha();
  auto* n = o.node();
  switch (o.kind()) {
    case ObjectKind::Group: {
      if (n->cached && !c.direct) return drawPicture(c, o, M, op);
      const auto& kids = static_cast<const Group&>(o).children();
      if (n->clip.isEmpty()) {
        for (const auto& ch : kids) drawObject(c, *ch, M, op);
        return;
      }
      const QRectF clipOnDevice = M.mapRect(n->clip);
      if (!clipOnDevice.intersects(c.viewport)) {
        ++c.s.stats.culled;
        return;
      }
      if (!n->maskFile.empty()) {
        const QImage& mask = c.s.picture(n->maskFile, {1, 1, 1, 1});
        if (!mask.isNull()) return drawMasked(c, static_cast<const Group&>(o), M, op, clipOnDevice, mask);
      }
      clearUnder(c);  // not within the clip
      PaintOp clip;
      clip.what = PaintOp::What::Clip;
      clip.m = M * c.unscale;
      clip.rect = n->clip;
      paintOrList(c, std::move(clip));
      const QRectF outer = c.viewport;
      c.viewport = c.viewport.intersected(clipOnDevice);
      for (const auto& ch : kids) drawObject(c, *ch, M, op);
      c.viewport = outer;
      PaintOp unclip;
      unclip.what = PaintOp::What::Unclip;
      paintOrList(c, std::move(unclip));
      return;
    }
    case ObjectKind::Rect:
    case ObjectKind::RoundedRect:
    case ObjectKind::Circle:
      // Antialiased outlines are slow to rasterise (a large ring costs a millisecond): shapes
      // are drawn from pictures too.
      if (c.direct) return drawShape(c, static_cast<const Shape&>(o), M, op);
      return drawPicture(c, o, M, op);
    case ObjectKind::Image:
    case ObjectKind::Text:
      if (c.direct) return drawDirect(c, o, M, op);
      return drawPicture(c, o, M, op);
  }
}

void collectPieces(Engine::State& s, const DisplayObject& o, const QTransform& parentM, double parentOp,
                   const QRectF& window, std::vector<Piece>& out) {
  if (!o.isVisible() || o.alpha() <= 0) return;
  const QTransform M = localTransform(o) * parentM;
  const double op = parentOp * o.alpha();
  const auto* n = o.node();
  if (o.kind() == ObjectKind::Group && !n->cached && n->clip.isEmpty()) {
    for (const auto& ch : static_cast<const Group&>(o).children()) collectPieces(s, *ch, M, op, window, out);
    return;
  }
  bool any = true;
  QRectF e = extentOf(o, any);
  if (o.kind() == ObjectKind::Group && !n->clip.isEmpty()) e = e.intersected(n->clip);
  if (!any || e.isEmpty()) return;
  const QRect r = M.mapRect(e).adjusted(-1, -1, 1, 1).toAlignedRect().intersected(window.toAlignedRect());
  if (r.isEmpty()) return;
  QImage img(r.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter q(&img);
    q.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    Ctx sub{s, q, QTransform(), QRectF(0, 0, r.width(), r.height()), true};
    // At full opacity: the copy carries the object's.
    drawObject(sub, o, parentM * QTransform::fromTranslate(-r.left(), -r.top()), 1.0 / o.alpha());
  }
  out.push_back({std::move(img), r.topLeft(), op});
}

}  // namespace

QTransform toWindow(const stage::Metrics& m) {
  return QTransform::fromTranslate(-m.originX, -m.originY) * QTransform::fromScale(1 / m.contentScaleX, 1 / m.contentScaleY);
}

QRectF windowRect(Engine::State& s, const DisplayObject& o) {
  const DisplayObject* top = &o;
  for (const DisplayObject* p = &o; p; p = p->parent().get()) {
    if (!p->isVisible() || p->alpha() <= 0) return QRectF();
    top = p;
  }
  if (top != s.root.get()) return QRectF();
  bool any = true;
  const QRectF e = extentOf(o, any);
  if (!any || e.isEmpty()) return QRectF();
  return (contentTransform(o) * toWindow(s.metrics)).mapRect(e).adjusted(-2, -2, 2, 2);
}

std::vector<Piece> pieces(Engine::State& s) {
  std::vector<Piece> out;
  const auto& m = s.metrics;
  const RenderStats keep = s.stats;
  collectPieces(s, *s.root, toWindow(m), 1.0, QRectF(0, 0, m.windowWidth, m.windowHeight), out);
  s.stats = keep;
  return out;
}

void draw(Engine::State& s, QPainter& p, const QTransform& toDevice, const QRectF& visible) {
  const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QTransform callerTransform = p.worldTransform();
  s.stats.drawn = 0;
  s.stats.culled = 0;
  ++s.stats.frames;
  p.save();
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  Ctx c{s, p, QTransform::fromScale(1 / dpr, 1 / dpr),
        QRectF(visible.left() * dpr, visible.top() * dpr, visible.width() * dpr, visible.height() * dpr), false};
  c.clearPending = true;
  if (const auto* e = p.paintEngine(); e && e->paintDevice() && e->paintDevice()->devType() == QInternal::Image)
    c.target = static_cast<const QImage*>(e->paintDevice())->format();
  c.clearArea = visible;
  c.clearTransform = callerTransform;
  std::vector<std::shared_ptr<Job>> ahead;
  const auto now = std::chrono::steady_clock::now();
  if (s.resampleAhead) {
    c.ahead = &ahead;
    c.makesLeft = kMovingMakesPerFrame;
    c.sceneMoving = now - s.movedAt < kMotionGap;
  }
  drawObject(c, *s.root, toDevice * QTransform::fromScale(dpr, dpr), 1.0);
  clearUnder(c);
  p.restore();
  if (!ahead.empty()) {
    if (!s.resampler) s.resampler = std::make_shared<Resampler>();
    s.resampler->post(ahead);
  }
  // A picture drawn soft or at a neighbouring step is drawn again in the next frame.
  s.dirty = c.nearDrawn;
  if (c.moved) s.movedAt = now;
}

}  // namespace platform::renderer
