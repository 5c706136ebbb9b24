#include "platform/scrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/engine_p.h"

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/stage.h"

namespace platform {

namespace {
// A finger moves this far before the view scrolls; a shorter touch is a press.
constexpr double kDragThreshold = 10;
// A glide ends below this speed (units per frame).
constexpr double kMinGlide = 0.5;
// A finger held still this long before lifting leaves no glide.
constexpr double kHoldMs = 3 * kFrameMs;
}  // namespace

ScrollView::~ScrollView() { stopGlide(); }

ScrollViewPtr ScrollView::create(const GroupPtr& parent, const ScrollViewOptions& o) {
  ScrollViewPtr v(new ScrollView());
  v->build(o);
  (parent ? parent : stage::root())->insert(v);
  return v;
}

void ScrollView::build(const ScrollViewOptions& o) {
  opt_ = o;
  setPosition(o.left, o.top);
  background_ = newRect(std::static_pointer_cast<Group>(shared_from_this()), o.width / 2, o.height / 2, o.width,
                        o.height);
  background_->setFillColor(o.backgroundColor);
  background_->setHitTestable(true);
  if (o.hideBackground) background_->setAlpha(0);
  clipGroup_ = newGroup(std::static_pointer_cast<Group>(shared_from_this()));
  clip_ = {0, 0, o.width, o.height};
  if (o.maskWidth > 0 && o.maskHeight > 0) {
    const double w = o.maskWidth * o.maskScaleX, h = o.maskHeight * o.maskScaleY;
    clip_ = {std::max(0.0, (o.width - w) / 2), std::max(0.0, (o.height - h) / 2),
             std::min(o.width, (o.width + w) / 2), std::min(o.height, (o.height + h) / 2)};
  }
  clipGroup_->setClip(clip_.xMin, clip_.yMin, clip_.width(), clip_.height());
  applyMask();
  content_ = newGroup(clipGroup_);
  std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
  addTouchListener([weak](const TouchEvent& e) {
    auto self = weak.lock();
    return self ? self->onTouch(e) : false;
  });
}

void ScrollView::applyMask() {
  if (opt_.maskFile.empty() || opt_.maskWidth <= 0 || opt_.maskHeight <= 0) return;
  // The mask's alpha fades the content at its edges; its picture is centred on the view.
  const double w = opt_.maskWidth * opt_.maskScaleX, h = opt_.maskHeight * opt_.maskScaleY;
  auto* n = clipGroup_->node();
  n->maskFile = opt_.maskFile;
  n->maskRect = QRectF((opt_.width - w) / 2, (opt_.height - h) / 2, w, h);
}

double ScrollView::contentHeight() const {
  if (contentHeight_ >= 0) return contentHeight_;
  if (content_->numChildren() == 0) return 0;
  const Bounds b = content_->contentBounds();
  double lx, ly;
  content_->contentToLocal(b.xMax, b.yMax, lx, ly);
  return std::max(0.0, ly);
}

double ScrollView::maxScrollY() const { return std::max(0.0, contentHeight() - opt_.height); }

void ScrollView::applyScroll(double y) {
  scrollY_ = std::clamp(y, 0.0, maxScrollY());
  content_->setY(-scrollY_);
}

void ScrollView::scrollToY(double y) {
  stopGlide();
  applyScroll(y);
}

void ScrollView::scrollBy(double dy) {
  stopGlide();
  applyScroll(scrollY_ - dy);
}

bool ScrollView::onTouch(const TouchEvent& e) {
  using P = TouchEvent::Phase;
  if (e.phase == P::Began) {
    if (touchId_ != -1 && touchId_ != e.id) return true;  // one finger scrolls at a time
    touchId_ = e.id;
    input::setFocus(shared_from_this(), e.id);
    stopGlide();
    dragging_ = false;
    startScroll_ = scrollY_;
    lastY_ = e.y;
    lastTime_ = frames::now();
    velocity_ = 0;
    onPress(e.x, e.y);
    return true;
  }
  if (e.id != touchId_) return true;
  if (e.phase == P::Moved) {
    if (!dragging_ && std::fabs(e.y - e.yStart) > kDragThreshold) {
      dragging_ = true;
      onPressCancelled();
    }
    if (dragging_) {
      applyScroll(startScroll_ - (e.y - e.yStart));
      const double now = frames::now();
      // Several moves within one frame add up to that frame's speed.
      if (now > lastTime_) velocity_ = (e.y - lastY_) * kFrameMs / (now - lastTime_);
      else velocity_ += e.y - lastY_;
      lastTime_ = now;
    }
    lastY_ = e.y;
    return true;
  }
  touchId_ = -1;
  if (e.phase == P::Cancelled) {
    if (!dragging_) onPressCancelled();
    dragging_ = false;
    return true;
  }
  if (dragging_) {
    dragging_ = false;
    if (frames::now() - lastTime_ >= kHoldMs) velocity_ = 0;
    if (std::fabs(velocity_) >= kMinGlide) startGlide();
  } else {
    onRelease(e.x, e.y);
  }
  return true;
}

void ScrollView::startGlide() {
  stopGlide();
  std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
  glideFrame_ = frames::add([weak](const FrameEvent&) {
    auto self = weak.lock();
    if (!self) return;
    self->velocity_ *= self->opt_.friction;
    const double before = self->scrollY_;
    self->applyScroll(before - self->velocity_);
    if (std::fabs(self->velocity_) < kMinGlide || self->scrollY_ == before || !self->onStage()) self->stopGlide();
  });
}

void ScrollView::stopGlide() {
  if (glideFrame_) frames::remove(glideFrame_);
  glideFrame_ = 0;
}

bool ScrollView::wheel(double cx, double cy, double dy) {
  for (const auto& o : hitTest(cx, cy)) {
    if (auto v = std::dynamic_pointer_cast<ScrollView>(o)) {
      v->scrollBy(dy);
      return true;
    }
    if (o->hasTouchListener()) return false;  // something above takes the finger there
  }
  return false;
}

}  // namespace platform
