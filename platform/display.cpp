#include "platform/display.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "platform/engine_p.h"

namespace platform {

namespace {
QColor toQ(const Color& c) {
  auto ch = [](double v) { return std::clamp(int(std::lround(v * 255)), 0, 255); };
  return QColor(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

// ---- Node ----

DisplayObject::Node::~Node() = default;

QRectF DisplayObject::Node::geometry() const {
  const double w = owner->kind_ == ObjectKind::Group ? 0 : owner->width();
  const double h = owner->kind_ == ObjectKind::Group ? 0 : owner->height();
  if (owner->kind_ == ObjectKind::Group) return QRectF();
  return QRectF(-owner->ax_ * w, -owner->ay_ * h, w, h);
}

QRectF DisplayObject::Node::boundingRect() const {
  // A clipping group's shape is its clip: children are drawn only inside it.
  if (owner->kind_ == ObjectKind::Group) return clip;
  QRectF r = geometry();
  if (auto* s = dynamic_cast<const Shape*>(owner)) {
    const double m = s->strokeWidth() / 2 + 1;
    r.adjust(-m, -m, m, m);
  }
  return r;
}

void DisplayObject::Node::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
  const QRectF g = geometry();
  switch (owner->kind_) {
    case ObjectKind::Group:
      return;
    case ObjectKind::Image: {
      auto* img = static_cast<Image*>(owner);
      const QPixmap pm = engineState().pixmap(img->file(), img->tint());
      if (!pm.isNull()) p->drawPixmap(g, pm, QRectF(pm.rect()));
      return;
    }
    case ObjectKind::Text: {
      auto* t = static_cast<Text*>(owner);
      if (t->text().empty()) return;
      auto& st = engineState();
      const QFont& f = st.font(t->font());
      const double k = t->fontSize() / kFontRefPx;
      p->save();
      p->translate(g.topLeft());
      p->scale(k, k);
      p->setFont(f);
      p->setPen(toQ(t->fillColor()));
      p->drawText(QPointF(0, st.ascent(t->font())), qs(t->text()));
      p->restore();
      return;
    }
    case ObjectKind::Rect:
    case ObjectKind::RoundedRect:
    case ObjectKind::Circle: {
      auto* s = static_cast<Shape*>(owner);
      p->setBrush(s->fillColor().a > 0 ? QBrush(toQ(s->fillColor())) : Qt::NoBrush);
      if (s->strokeWidth() > 0 && s->strokeColor().a > 0)
        p->setPen(QPen(toQ(s->strokeColor()), s->strokeWidth()));
      else
        p->setPen(Qt::NoPen);
      if (owner->kind_ == ObjectKind::Rect) p->drawRect(g);
      else if (owner->kind_ == ObjectKind::Circle) p->drawEllipse(g);
      else p->drawRoundedRect(g, s->cornerRadius(), s->cornerRadius());
      return;
    }
  }
}

// ---- DisplayObject ----

DisplayObject::DisplayObject(ObjectKind k, std::unique_ptr<Node> n) : kind_(k), node_(std::move(n)) {}

DisplayObject::~DisplayObject() {
  tween::cancelAll(this);
  if (node_) {
    node_->setParentItem(nullptr);
    if (auto* sc = node_->scene()) sc->removeItem(node_.get());
  }
}

void DisplayObject::updateGeometry() {
  node_->geometryWillChange();
  node_->update();
}

void DisplayObject::setPosition(double x, double y) {
  x_ = x;
  y_ = y;
  node_->setPos(x, y);
}

void DisplayObject::setScale(double sx, double sy) {
  sx_ = sx;
  sy_ = sy;
  QTransform t;
  t.rotate(rot_);
  t.scale(sx_, sy_);
  node_->setTransform(t);
}

void DisplayObject::setRotation(double deg) {
  rot_ = deg;
  setScale(sx_, sy_);
}

void DisplayObject::setAlpha(double a) {
  alpha_ = std::clamp(a, 0.0, 1.0);
  node_->setOpacity(alpha_);
}

void DisplayObject::setVisible(bool v) {
  visible_ = v;
  node_->setVisible(v);
}

void DisplayObject::setAnchor(double ax, double ay) {
  ax_ = ax;
  ay_ = ay;
  updateGeometry();
}

double DisplayObject::width() const { return 0; }
double DisplayObject::height() const { return 0; }

namespace {
// Own rectangle united with the children's, in the object's local coordinates.
QRectF localExtent(const DisplayObject& o, bool& any) {
  QRectF r;
  any = false;
  if (o.kind() != ObjectKind::Group) {
    r = o.node()->geometry();
    any = true;
  } else {
    for (const auto& c : static_cast<const Group&>(o).children()) {
      bool childAny = false;
      QRectF cr = localExtent(*c, childAny);
      if (!childAny) continue;
      cr = c->node()->mapRectToParent(cr);
      r = any ? r.united(cr) : cr;
      any = true;
    }
  }
  return r;
}
}  // namespace

Bounds DisplayObject::contentBounds() const {
  bool any = false;
  QRectF r = localExtent(*this, any);
  if (!any) {
    double cx, cy;
    localToContent(0, 0, cx, cy);
    return {cx, cy, cx, cy};
  }
  const QRectF s = node_->sceneTransform().mapRect(r);
  return {s.left(), s.top(), s.right(), s.bottom()};
}

void DisplayObject::localToContent(double lx, double ly, double& cx, double& cy) const {
  const QPointF p = node_->sceneTransform().map(QPointF(lx, ly));
  cx = p.x();
  cy = p.y();
}

void DisplayObject::contentToLocal(double cx, double cy, double& lx, double& ly) const {
  bool ok = false;
  const QTransform inv = node_->sceneTransform().inverted(&ok);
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
  if (!p) return;
  auto self = shared_from_this();
  auto& v = p->children_;
  v.erase(std::find(v.begin(), v.end(), self));
  v.push_back(self);
  p->restack();
}

void DisplayObject::toBack() {
  auto p = parent_.lock();
  if (!p) return;
  auto self = shared_from_this();
  auto& v = p->children_;
  v.erase(std::find(v.begin(), v.end(), self));
  v.insert(v.begin(), self);
  p->restack();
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
  return node_->geometry().contains(QPointF(lx, ly));
}

// ---- Group ----

Group::Group() : DisplayObject(ObjectKind::Group, nullptr) {
  node_ = std::make_unique<Node>(this);
  node_->setFlag(QGraphicsItem::ItemHasNoContents, true);
  ax_ = ay_ = 0;
}

GroupPtr Group::create() { return GroupPtr(new Group()); }

Group::~Group() {
  for (auto& c : children_) {
    c->node_->setParentItem(nullptr);
    if (auto* sc = c->node_->scene()) sc->removeItem(c->node_.get());
    c->parent_.reset();
  }
  children_.clear();
}

void Group::insert(const ObjectPtr& child) { insert(children_.size(), child); }

void Group::insert(std::size_t index, const ObjectPtr& child) {
  if (!child || child.get() == this) return;
  auto keep = child;
  if (auto old = child->parent_.lock()) {
    auto& v = old->children_;
    v.erase(std::find(v.begin(), v.end(), child));
    if (old.get() != this) old->restack();
  }
  child->parent_ = std::static_pointer_cast<Group>(shared_from_this());
  child->node_->setParentItem(node_.get());
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + std::ptrdiff_t(index), child);
  // Appending, the common case, only stacks the newcomer on top.
  if (index + 1 == children_.size())
    child->node_->setZValue(index ? children_[index - 1]->node_->zValue() + 1 : 0);
  else
    restack();
}

void Group::remove(const ObjectPtr& child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  auto keep = child;
  child->node_->setParentItem(nullptr);
  if (auto* sc = child->node_->scene()) sc->removeItem(child->node_.get());
  child->parent_.reset();
  children_.erase(it);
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

void Group::restack() {
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->node_->setZValue(double(i));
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
  node_->setFlag(QGraphicsItem::ItemClipsChildrenToShape, !node_->clip.isEmpty());
  node_->setFlag(QGraphicsItem::ItemHasNoContents, node_->clip.isEmpty());
  updateGeometry();
}

// ---- Shape ----

Shape::Shape(ObjectKind k, double w, double h, double radius)
    : DisplayObject(k, nullptr), w_(w), h_(h), radius_(radius) {
  node_ = std::make_unique<Node>(this);
}
void Shape::setFillColor(const Color& c) { fill_ = c; node_->update(); }
void Shape::setStrokeColor(const Color& c) { stroke_ = c; node_->update(); }
void Shape::setStrokeWidth(double w) { strokeWidth_ = w; updateGeometry(); }
void Shape::setSize(double w, double h) { w_ = w; h_ = h; updateGeometry(); }
void Shape::geometryChanged() { updateGeometry(); }

bool Shape::hitsSelf(double cx, double cy) const {
  double lx, ly;
  contentToLocal(cx, cy, lx, ly);
  const QRectF g = node_->geometry();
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
    : DisplayObject(ObjectKind::Image, nullptr), file_(std::move(file)), w_(w), h_(h) {
  node_ = std::make_unique<Node>(this);
}
bool Image::loaded() const { return !engineState().pixmap(file_, Color{}).isNull(); }
void Image::setFillColor(const Color& tint) { tint_ = tint; node_->update(); }
void Image::setSize(double w, double h) { w_ = w; h_ = h; updateGeometry(); }
void Image::geometryChanged() { updateGeometry(); }

// ---- Text ----

Text::Text(std::string text, std::string font, double size)
    : DisplayObject(ObjectKind::Text, nullptr), text_(std::move(text)), font_(std::move(font)),
      size_(size) {
  node_ = std::make_unique<Node>(this);
}
void Text::setText(const std::string& t) {
  node_->geometryWillChange();
  text_ = t;
  width_ = -1;
  node_->update();
}
void Text::setFillColor(const Color& c) { color_ = c; node_->update(); }
double Text::width() const {
  if (width_ < 0) width_ = textWidth(text_, font_, size_);
  return width_;
}
double Text::height() const {
  if (height_ < 0) height_ = lineHeight(font_, size_);
  return height_;
}
void Text::geometryChanged() { updateGeometry(); }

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
  parentOrStage(parent)->insert(img);
  return img;
}

TextPtr newText(const GroupPtr& parent, const std::string& text, double x, double y,
                const std::string& font, double size) {
  auto t = TextPtr(new Text(text, font, size));
  t->updateGeometry();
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
