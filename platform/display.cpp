#include "platform/display.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "platform/engine_p.h"

namespace platform {

namespace {
QString qs(const std::string& s) { return toQString(s); }
}  // namespace

// ---- geometry ----

QRectF ownRect(const DisplayObject& o) {
  if (o.kind() == ObjectKind::Group) return QRectF();
  const double w = o.width(), h = o.height();
  return QRectF(-o.anchorX() * w, -o.anchorY() * h, w, h);
}

QTransform localTransform(const DisplayObject& o) {
  QTransform t;
  t.translate(o.x(), o.y());
  if (o.rotation() != 0) t.rotate(o.rotation());
  t.scale(o.xScale(), o.yScale());
  return t;
}

QTransform contentTransform(const DisplayObject& o) {
  QTransform t = localTransform(o);
  for (auto p = o.parent(); p; p = p->parent()) t *= localTransform(*p);
  return t;
}

// ---- DisplayObject ----

DisplayObject::DisplayObject(ObjectKind k) : kind_(k), node_(std::make_unique<Node>()) {}

DisplayObject::~DisplayObject() { tween::cancelAll(this); }

void DisplayObject::changed(bool content, Extent extent) {
  // An object's extent is in its own coordinates: its own move leaves it, only its parents'
  // change; its alpha or visibility leaves every extent as it was.
  DisplayObject* from = extent == Extent::Changes ? this : extent == Extent::ParentsChange ? up_ : nullptr;
  for (DisplayObject* o = from; o; o = o->up_) o->node_->extentValid = false;
  if (!haveEngine()) return;
  auto& s = engineState();
  s.touched();
  bool whole = kind_ == ObjectKind::Group;
  for (Group* g = up_; g && !whole; g = g->up_) whole = g->node_->cached;
  if (whole) {
    s.fullDamage = true;
    ++s.rectEpoch;
  } else if (!s.fullDamage && node_->damageSerial != s.damageSerial) {
    node_->damageSerial = s.damageSerial;
    s.damaged.push_back(weak_from_this());
  }
  if (content) {
    node_->pictureValid = false;
    node_->making.reset();
  }
  node_->shownValid = node_->shownValid && !content;
  for (Group* g = up_; g; g = g->up_)
    if (g->node_->cached) {
      g->node_->pictureValid = false;
      g->node_->making.reset();
    }
}

void DisplayObject::setPosition(double x, double y) {
  if (x == x_ && y == y_) return;
  x_ = x;
  y_ = y;
  changed(false, Extent::ParentsChange);
}

void DisplayObject::setScale(double sx, double sy) {
  if (sx == sx_ && sy == sy_) return;
  sx_ = sx;
  sy_ = sy;
  changed(false, Extent::ParentsChange);
}

void DisplayObject::setRotation(double deg) {
  if (deg == rot_) return;
  rot_ = deg;
  changed(false, Extent::ParentsChange);
}

void DisplayObject::setAlpha(double a) {
  a = std::clamp(a, 0.0, 1.0);
  if (a == alpha_) return;
  alpha_ = a;
  changed(false, Extent::Kept);
}

void DisplayObject::setVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  changed(false, Extent::Kept);
}

void DisplayObject::setAnchor(double ax, double ay) {
  if (ax == ax_ && ay == ay_) return;
  ax_ = ax;
  ay_ = ay;
  changed(true);
}

double DisplayObject::width() const { return 0; }
double DisplayObject::height() const { return 0; }

// Own rectangle united with the children's, in the object's local coordinates.
QRectF localExtent(const DisplayObject& o, bool& any) {
  auto* n = o.node();
  if (n->extentValid) {
    any = n->extentAny;
    return n->extent;
  }
  QRectF r;
  any = false;
  if (o.kind() != ObjectKind::Group) {
    r = ownRect(o);
    any = true;
  } else {
    for (const auto& c : static_cast<const Group&>(o).children()) {
      bool childAny = false;
      QRectF cr = localExtent(*c, childAny);
      if (!childAny) continue;
      cr = localTransform(*c).mapRect(cr);
      r = any ? r.united(cr) : cr;
      any = true;
    }
  }
  n->extent = r;
  n->extentAny = any;
  n->extentValid = true;
  return r;
}


Bounds DisplayObject::contentBounds() const {
  bool any = false;
  QRectF r = localExtent(*this, any);
  if (!any) {
    double cx, cy;
    localToContent(0, 0, cx, cy);
    return {cx, cy, cx, cy};
  }
  const QRectF s = contentTransform(*this).mapRect(r);
  return {s.left(), s.top(), s.right(), s.bottom()};
}

void DisplayObject::localToContent(double lx, double ly, double& cx, double& cy) const {
  const QPointF p = contentTransform(*this).map(QPointF(lx, ly));
  cx = p.x();
  cy = p.y();
}

void DisplayObject::contentToLocal(double cx, double cy, double& lx, double& ly) const {
  bool ok = false;
  const QTransform inv = contentTransform(*this).inverted(&ok);
  const QPointF p = ok ? inv.map(QPointF(cx, cy)) : QPointF(0, 0);
  lx = p.x();
  ly = p.y();
}

bool DisplayObject::onStage() const {
  if (!haveEngine()) return false;
  const DisplayObject* o = this;
  const auto& root = engineState().root;
  while (o) {
    if (o == root.get()) return true;
    auto p = o->parent_.lock();
    o = p.get();
  }
  return false;
}

void DisplayObject::removeSelf() {
  if (auto p = parent_.lock()) p->remove(shared_from_this());
}

void DisplayObject::toFront() {
  auto p = parent_.lock();
  if (!p || p->children_.back().get() == this) return;
  auto self = shared_from_this();
  auto& v = p->children_;
  v.erase(std::find(v.begin(), v.end(), self));
  v.push_back(self);
  p->changed(true);
}

void DisplayObject::toBack() {
  auto p = parent_.lock();
  if (!p || p->children_.front().get() == this) return;
  auto self = shared_from_this();
  auto& v = p->children_;
  v.erase(std::find(v.begin(), v.end(), self));
  v.insert(v.begin(), self);
  p->changed(true);
}

bool DisplayObject::dispatchTouch(const TouchEvent& e) {
  auto keep = shared_from_this();  // a handler may remove us
  const auto handlers = touch_;
  for (const auto& h : handlers)
    if (h(e)) return true;
  return false;
}

bool DisplayObject::dispatchTap(const TapEvent& e) {
  auto keep = shared_from_this();
  const auto handlers = tap_;
  for (const auto& h : handlers)
    if (h(e)) return true;
  return false;
}

bool DisplayObject::hitsSelf(double cx, double cy) const {
  double lx, ly;
  contentToLocal(cx, cy, lx, ly);
  return ownRect(*this).contains(QPointF(lx, ly));
}

// ---- Group ----

Group::Group() : DisplayObject(ObjectKind::Group) { ax_ = ay_ = 0; }

GroupPtr Group::create() { return GroupPtr(new Group()); }

Group::~Group() {
  for (auto& c : children_) {
    c->parent_.reset();
    c->up_ = nullptr;
  }
  children_.clear();
}

void Group::insert(const ObjectPtr& child) { insert(children_.size(), child); }

void Group::insert(std::size_t index, const ObjectPtr& child) {
  if (!child || child.get() == this) return;
  for (Group* g = this; g; g = g->up_)
    if (g == child.get()) return;  // a group cannot hold its own ancestor
  auto keep = child;
  if (auto old = child->parent_.lock()) {
    auto& v = old->children_;
    v.erase(std::find(v.begin(), v.end(), child));
    old->changed(true);
  }
  child->parent_ = std::static_pointer_cast<Group>(shared_from_this());
  child->up_ = this;
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + std::ptrdiff_t(index), child);
  changed(true);
}

void Group::remove(const ObjectPtr& child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  auto keep = child;
  child->parent_.reset();
  child->up_ = nullptr;
  children_.erase(it);
  changed(true);
}

void Group::removeAll() {
  auto kids = children_;
  for (auto& c : kids) remove(c);
}

std::ptrdiff_t Group::indexOf(const DisplayObject* child) const {
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == child) return std::ptrdiff_t(i);
  return -1;
}

double Group::width() const {
  bool any = false;
  return localExtent(*this, any).width();
}
double Group::height() const {
  bool any = false;
  return localExtent(*this, any).height();
}

void Group::setClip(double x, double y, double w, double h) {
  node_->clip = w > 0 && h > 0 ? QRectF(x, y, w, h) : QRectF();
  changed(true);
}

void Group::setCached(bool on) {
  if (node_->cached == on) return;
  node_->cached = on;
  node_->picture = QImage();
  node_->shown = QImage();
  changed(true);
}
bool Group::isCached() const { return node_->cached; }

// ---- Shape ----

Shape::Shape(ObjectKind k, double w, double h, double radius)
    : DisplayObject(k), w_(w), h_(h), radius_(radius) {}
void Shape::setFillColor(const Color& c) {
  if (c == fill_) return;
  fill_ = c;
  changed(true);
}
void Shape::setStrokeColor(const Color& c) {
  if (c == stroke_) return;
  stroke_ = c;
  changed(true);
}
void Shape::setStrokeWidth(double w) {
  if (w == strokeWidth_) return;
  strokeWidth_ = w;
  changed(true);
}
void Shape::setSize(double w, double h) {
  if (w == w_ && h == h_) return;
  w_ = w;
  h_ = h;
  changed(true);
}

bool Shape::hitsSelf(double cx, double cy) const {
  double lx, ly;
  contentToLocal(cx, cy, lx, ly);
  const QRectF g = ownRect(*this);
  if (!g.contains(QPointF(lx, ly))) return false;
  if (kind_ == ObjectKind::Circle) {
    const double rx = g.width() / 2, ry = g.height() / 2;
    if (rx <= 0 || ry <= 0) return false;
    const double dx = (lx - g.center().x()) / rx, dy = (ly - g.center().y()) / ry;
    return dx * dx + dy * dy <= 1.0;
  }
  if (kind_ == ObjectKind::RoundedRect) {
    QPainterPath path;
    path.addRoundedRect(g, radius_, radius_);
    return path.contains(QPointF(lx, ly));
  }
  return true;
}

// ---- Image ----

Image::Image(std::string file, double w, double h)
    : DisplayObject(ObjectKind::Image), file_(std::move(file)), w_(w), h_(h) {}
bool Image::loaded() const { return !engineState().picture(file_, Color{}).isNull(); }
void Image::setFillColor(const Color& tint) {
  if (tint == tint_) return;
  tint_ = tint;
  node_->pictureEpoch = -1;
  changed(true);
}
void Image::setKeepAspect(bool on) {
  if (on == keepAspect_) return;
  keepAspect_ = on;
  changed(true);
}
void Image::setSize(double w, double h) {
  if (w == w_ && h == h_) return;
  w_ = w;
  h_ = h;
  changed(true);
}

// ---- Text ----

Text::Text(std::string text, std::string font, double size)
    : DisplayObject(ObjectKind::Text), text_(std::move(text)), font_(std::move(font)), size_(size) {}
void Text::setText(const std::string& t) {
  if (t == text_) return;
  text_ = t;
  width_ = -1;
  changed(true);
}
void Text::setFillColor(const Color& c) {
  if (c == color_) return;
  color_ = c;
  changed(true);
}
double Text::width() const {
  if (width_ < 0) width_ = textWidth(text_, font_, size_);
  return width_;
}
double Text::height() const {
  if (height_ < 0) height_ = lineHeight(font_, size_);
  return height_;
}

double textWidth(const std::string& text, const std::string& font, double size) {
  const QFont& f = engineState().font(font);
  return QFontMetricsF(f).horizontalAdvance(qs(text)) * size / kFontRefPx;
}

double lineHeight(const std::string& font, double size) {
  auto& s = engineState();
  auto it = s.lineHeights.find(font);
  if (it == s.lineHeights.end()) it = s.lineHeights.emplace(font, QFontMetricsF(s.font(font)).height()).first;
  return it->second * size / kFontRefPx;
}

// ---- factories ----

namespace {
GroupPtr parentOrStage(const GroupPtr& parent) { return parent ? parent : engineState().root; }
}  // namespace

GroupPtr newGroup(const GroupPtr& parent) {
  auto g = Group::create();
  parentOrStage(parent)->insert(g);
  return g;
}

ImagePtr newImage(const GroupPtr& parent, const std::string& file, double w, double h) {
  auto img = ImagePtr(new Image(file, w, h));
  // Decoded as the screen is built, beside it on a thread, not in the middle of a later gesture.
  engineState().prefetch(file);
  parentOrStage(parent)->insert(img);
  return img;
}

TextPtr newText(const GroupPtr& parent, const std::string& text, double x, double y,
                const std::string& font, double size) {
  auto t = TextPtr(new Text(text, font, size));
  t->setPosition(x, y);
  parentOrStage(parent)->insert(t);
  return t;
}

ObjectPtr makeShape(ObjectKind k, double w, double h, double r) {
  return ObjectPtr(new Shape(k, w, h, r));
}

namespace {
ShapePtr placeShape(const GroupPtr& parent, ObjectKind k, double x, double y, double w, double h,
                    double r) {
  auto s = std::static_pointer_cast<Shape>(makeShape(k, w, h, r));
  s->setPosition(x, y);
  parentOrStage(parent)->insert(s);
  return s;
}
}  // namespace

ShapePtr newRect(const GroupPtr& parent, double x, double y, double w, double h) {
  return placeShape(parent, ObjectKind::Rect, x, y, w, h, 0);
}
ShapePtr newRoundedRect(const GroupPtr& parent, double x, double y, double w, double h,
                        double radius) {
  return placeShape(parent, ObjectKind::RoundedRect, x, y, w, h, radius);
}
ShapePtr newCircle(const GroupPtr& parent, double x, double y, double radius) {
  return placeShape(parent, ObjectKind::Circle, x, y, 2 * radius, 2 * radius, radius);
}

// ---- hit testing ----

namespace {
bool takesHits(const DisplayObject& o) {
  return o.isHitTestable() || (o.isVisible() && o.alpha() > 0);
}

void collectHits(const ObjectPtr& o, double x, double y, std::vector<ObjectPtr>& out,
                 const DisplayObject* root) {
  if (!takesHits(*o)) return;
  if (o->kind() == ObjectKind::Group) {
    auto* n = o->node();
    if (!n->clip.isEmpty()) {
      double lx, ly;
      o->contentToLocal(x, y, lx, ly);
      if (!n->clip.contains(QPointF(lx, ly))) return;
    }
    const auto& kids = static_cast<Group&>(*o).children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) collectHits(*it, x, y, out, root);
    return;
  }
  if (!o->hitsSelf(x, y)) return;
  out.push_back(o);
  for (auto p = o->parent(); p && p.get() != root; p = p->parent())
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
}
}  // namespace

std::vector<ObjectPtr> hitTest(double cx, double cy) {
  std::vector<ObjectPtr> out;
  const auto& root = engineState().root;
  for (auto it = root->children().rbegin(); it != root->children().rend(); ++it)
    collectHits(*it, cx, cy, out, root.get());
  return out;
}

}  // namespace platform
