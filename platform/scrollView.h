#pragma once
// A vertically scrolling view: a finger (or the mouse wheel) moves its content up and down
// within the view's rectangle; after a flick the content glides on, slowed by the friction.
#include <functional>
#include <memory>
#include <string>

#include "platform/display.h"

namespace platform {

struct ScrollViewOptions {
  double left = 0, top = 0, width = 0, height = 0;  // the view's rectangle in its parent
  double friction = 0.972;                            // share of the glide speed kept each frame
  bool hideBackground = true;                         // transparent, though it still takes touches
  Color backgroundColor{1, 1, 1, 1};
  // Clipping mask: the content shows only inside the mask picture's area, its size scaled
  // and centred on the view. Without one, the view's own rectangle clips.
  std::string maskFile;
  double maskWidth = 0, maskHeight = 0, maskScaleX = 1, maskScaleY = 1;
};

class ScrollView;
using ScrollViewPtr = std::shared_ptr<ScrollView>;

class ScrollView : public Group {
 public:
  ~ScrollView() override;
  // Makes the view in parent (on the stage when null).
  static ScrollViewPtr create(const GroupPtr& parent, const ScrollViewOptions& o);

  // Objects inserted here scroll; their coordinates are those of the content's top-left.
  const GroupPtr& content() const { return content_; }
  const ScrollViewOptions& options() const { return opt_; }

  // How far the content has moved up: 0 at the top, maxScrollY() at the bottom.
  double scrollY() const { return scrollY_; }
  double maxScrollY() const;
  // Height of the scrolled content: set explicitly, or else the content's lowest edge.
  double contentHeight() const;
  void setContentHeight(double h) { contentHeight_ = h; }
  // Jumps there at once (held within the content), stopping any glide.
  void scrollToY(double y);
  // Moves the content down by dy (negative: up), as the mouse wheel does.
  void scrollBy(double dy);
  bool gliding() const { return glideFrame_ != 0; }

  // Rectangle of the mask's clip in the view's coordinates.
  Bounds clipRect() const { return clip_; }

  // The wheel over the content point: the topmost scroll view there moves, unless an object
  // that takes touches lies above it. True when a view moved.
  static bool wheel(double cx, double cy, double dy);

 protected:
  ScrollView() = default;
  void build(const ScrollViewOptions& o);
  void applyMask();
  void applyScroll(double y);
  // A touch that began on the view and was released without scrolling it.
  virtual void onPress(double cx, double cy) {}
  virtual void onPressCancelled() {}
  virtual void onRelease(double cx, double cy) {}

 private:
  bool onTouch(const TouchEvent& e);
  void startGlide();
  void stopGlide();

  ScrollViewOptions opt_;
  ShapePtr background_;
  GroupPtr clipGroup_;
  GroupPtr content_;
  Bounds clip_;
  double scrollY_ = 0;
  double contentHeight_ = -1;
  // The finger in play.
  int touchId_ = -1;
  bool dragging_ = false;
  double startScroll_ = 0, lastY_ = 0, lastTime_ = 0, velocity_ = 0;  // velocity: units per frame, downwards
  int glideFrame_ = 0;
};

}  // namespace platform
