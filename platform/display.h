#pragma once
// Retained 2D display objects in content coordinates. Objects are shared:
// a group holds its children, modules may hold them too; removing an object
// takes it off the scene at once and a removed object is never drawn or hit.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Color {
  double r = 1, g = 1, b = 1, a = 1;
  static Color rgb255(int r, int g, int b, int a = 255) {
    return {r / 255.0, g / 255.0, b / 255.0, a / 255.0};
  }
  bool operator==(const Color&) const = default;
};

struct Bounds {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  double width() const { return xMax - xMin; }
  double height() const { return yMax - yMin; }
};

class DisplayObject;
class Group;
using ObjectPtr = std::shared_ptr<DisplayObject>;
using GroupPtr = std::shared_ptr<Group>;

struct TouchEvent {
  enum class Phase { Began, Moved, Ended, Cancelled };
  Phase phase = Phase::Began;
  int id = 0;
  double x = 0, y = 0, xStart = 0, yStart = 0;
  std::weak_ptr<DisplayObject> target;  // object the event is delivered to (empty for runtime listeners)
};
struct TapEvent {
  double x = 0, y = 0;
  int numTaps = 1;
};
// A handler returns true when it takes the event; the event then stops there.
using TouchHandler = std::function<bool(const TouchEvent&)>;
using TapHandler = std::function<bool(const TapEvent&)>;

enum class ObjectKind { Group, Image, Text, Rect, RoundedRect, Circle };

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
 public:
  virtual ~DisplayObject();
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  ObjectKind kind() const { return kind_; }

  double x() const { return x_; }
  double y() const { return y_; }
  void setX(double v) { setPosition(v, y_); }
  void setY(double v) { setPosition(x_, v); }
  void setPosition(double x, double y);
  void translate(double dx, double dy) { setPosition(x_ + dx, y_ + dy); }

  double xScale() const { return sx_; }
  double yScale() const { return sy_; }
  void setScale(double sx, double sy);
  void setScale(double s) { setScale(s, s); }
  double rotation() const { return rot_; }
  void setRotation(double degrees);

  double alpha() const { return alpha_; }
  void setAlpha(double a);
  bool isVisible() const { return visible_; }
  void setVisible(bool v);
  // Receives touches and taps even while invisible or fully transparent.
  bool isHitTestable() const { return hitTestable_; }
  void setHitTestable(bool v) { hitTestable_ = v; }

  double anchorX() const { return ax_; }
  double anchorY() const { return ay_; }
  void setAnchor(double ax, double ay);

  // Unscaled size of the object's own content (a group: its children's bounds).
  virtual double width() const;
  virtual double height() const;
  // Axis-aligned bounds in content coordinates, after every transform.
  Bounds contentBounds() const;
  void localToContent(double lx, double ly, double& cx, double& cy) const;
  void contentToLocal(double cx, double cy, double& lx, double& ly) const;

  GroupPtr parent() const { return parent_.lock(); }
  bool onStage() const;  // part of the tree that is drawn
  void removeSelf();
  void toFront();
  void toBack();

  void addTouchListener(TouchHandler h) { touch_.push_back(std::move(h)); }
  void addTapListener(TapHandler h) { tap_.push_back(std::move(h)); }
  void clearListeners() { touch_.clear(); tap_.clear(); }
  bool hasTouchListener() const { return !touch_.empty(); }
  bool hasTapListener() const { return !tap_.empty(); }
  bool dispatchTouch(const TouchEvent& e);
  bool dispatchTap(const TapEvent& e);

  // True when the content point lies on the object's own shape (not its children).
  virtual bool hitsSelf(double cx, double cy) const;

  std::string name;  // free tag, shown in dumps

  struct Node;  // what the engine keeps to draw the object; defined by the engine
  Node* node() const { return node_.get(); }

 protected:
  explicit DisplayObject(ObjectKind k);
  // Something that shows changed: the next frame is drawn again, and the picture of every
  // cached group around the object is made again; its own picture too when its content changed.
  // What the change does to the extents (localExtent) kept for it and its parents.
  enum class Extent { Changes, ParentsChange, Kept };
  void changed(bool content, Extent extent = Extent::Changes);

  ObjectKind kind_;
  std::unique_ptr<Node> node_;
  std::weak_ptr<Group> parent_;
  Group* up_ = nullptr;  // the parent, for walking up without locking
  double x_ = 0, y_ = 0, sx_ = 1, sy_ = 1, rot_ = 0, alpha_ = 1, ax_ = 0.5, ay_ = 0.5;
  bool visible_ = true, hitTestable_ = false;
  std::vector<TouchHandler> touch_;
  std::vector<TapHandler> tap_;
  friend class Group;
};

class Group : public DisplayObject {
 public:
  ~Group() override;
  void insert(const ObjectPtr& child);
  void insert(std::size_t index, const ObjectPtr& child);  // 0 = at the back
  void remove(const ObjectPtr& child);
  void removeAll();
  std::size_t numChildren() const { return children_.size(); }
  const ObjectPtr& child(std::size_t i) const { return children_.at(i); }
  const std::vector<ObjectPtr>& children() const { return children_; }
  std::ptrdiff_t indexOf(const DisplayObject* child) const;
  double width() const override;
  double height() const override;
  bool hitsSelf(double, double) const override { return false; }
  // Clips the children to a rectangle in the group's coordinates; none when w <= 0.
  void setClip(double x, double y, double w, double h);
  // A cached group is drawn as one picture of everything in it, made at its drawn size and
  // reused while only the group's own position, scale, rotation or opacity change. The
  // picture is made again when anything inside changes, or when the drawn scale has grown past
  // it or shrunk far below it. redraw() (a new level of detail of the same content, say) makes
  // it again only when its scale no longer suits the drawn one: making pictures is what costs.
  void setCached(bool on);
  bool isCached() const;
  void redraw() { changed(false); }
  static GroupPtr create();

 protected:
  Group();
  std::vector<ObjectPtr> children_;
  friend class DisplayObject;
};

class Shape : public DisplayObject {
 public:
  void setFillColor(const Color& c);
  void setStrokeColor(const Color& c);
  void setStrokeWidth(double w);
  Color fillColor() const { return fill_; }
  Color strokeColor() const { return stroke_; }
  double strokeWidth() const { return strokeWidth_; }
  void setSize(double w, double h);
  double width() const override { return w_; }
  double height() const override { return h_; }
  double cornerRadius() const { return radius_; }
  bool hitsSelf(double cx, double cy) const override;

 protected:
  Shape(ObjectKind k, double w, double h, double radius);
  Color fill_{1, 1, 1, 1}, stroke_{0, 0, 0, 0};
  double strokeWidth_ = 0, w_, h_, radius_;
  friend ObjectPtr makeShape(ObjectKind, double, double, double);
};
using ShapePtr = std::shared_ptr<Shape>;

class Image : public DisplayObject {
 public:
  const std::string& file() const { return file_; }
  bool loaded() const;  // the picture file was found
  void setFillColor(const Color& tint);  // multiplies the picture's colours
  Color tint() const { return tint_; }
  void setSize(double w, double h);
  double width() const override { return w_; }
  double height() const override { return h_; }
  // The picture keeps its proportions: it covers the image's rectangle, centred, and what
  // overflows it is cut off (a backdrop on a window of another shape).
  void setKeepAspect(bool on);
  bool keepsAspect() const { return keepAspect_; }

 protected:
  Image(std::string file, double w, double h);
  std::string file_;
  double w_, h_;
  Color tint_{1, 1, 1, 1};
  bool keepAspect_ = false;
  friend std::shared_ptr<Image> newImage(const GroupPtr&, const std::string&, double, double);
};
using ImagePtr = std::shared_ptr<Image>;

class Text : public DisplayObject {
 public:
  const std::string& text() const { return text_; }
  void setText(const std::string& t);
  const std::string& font() const { return font_; }
  double fontSize() const { return size_; }
  void setFillColor(const Color& c);
  Color fillColor() const { return color_; }
  double width() const override;   // advance width of the text
  double height() const override;  // line height of the font

 protected:
  Text(std::string text, std::string font, double size);
  std::string text_, font_;
  double size_;
  Color color_{1, 1, 1, 1};
  mutable double width_ = -1, height_ = -1;  // measured on first use, again after setText
  friend std::shared_ptr<Text> newText(const GroupPtr&, const std::string&, double, double,
                                       const std::string&, double);
};
using TextPtr = std::shared_ptr<Text>;

// Factories. A null parent puts the object on the stage, in front of everything.
GroupPtr newGroup(const GroupPtr& parent = nullptr);
ImagePtr newImage(const GroupPtr& parent, const std::string& file, double w, double h);
TextPtr newText(const GroupPtr& parent, const std::string& text, double x, double y,
                const std::string& font, double size);
ShapePtr newRect(const GroupPtr& parent, double x, double y, double w, double h);
ShapePtr newRoundedRect(const GroupPtr& parent, double x, double y, double w, double h,
                        double radius);
ShapePtr newCircle(const GroupPtr& parent, double x, double y, double radius);

// Width and height of a one-line text in a font, without making an object.
double textWidth(const std::string& text, const std::string& font, double size);
double lineHeight(const std::string& font, double size);

// Objects in the drawn tree under a content point, topmost first, each followed
// by its not yet listed ancestors.
std::vector<ObjectPtr> hitTest(double cx, double cy);

}  // namespace platform
