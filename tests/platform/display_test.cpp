// Display objects: removal, handler lifetimes, hit testing order and rules, bounds.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <optional>

#include "platform/display.h"
#include "platform/stage.h"
#include "tests/support/fixtures.h"

namespace {

using namespace platform;
using testing_support::EngineFixture;

// Builds small scenes on a live engine and checks what can be seen of them: the pixels drawn, the
// objects hit, the handlers called and the bounds reported. Child order within a group decides
// both drawing and hit order, with later children on top. Events walk the hit list from the top
// until a handler takes them, and handlers may remove objects on the way. Later tests build
// engines of their own to vary window size and pixel density, which decide the picture file used
// and the letterboxing.
class Display : public ::testing::Test {
 protected:
  EngineFixture env;
  // The touch id is fixed at 1, so successive calls in a test belong to the same finger and focus
  // set for it carries over.
  void touch(TouchEvent::Phase p, double x, double y) { env.engine->touch(p, 1, x, y); }
  QColor pixelAt(int x, int y) {
    // A new QImage holds undefined pixels, so the black expected in empty places must be painted
    // by the engine itself.
    QImage img(1024, 768, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    env.engine->renderInto(&p);
    p.end();
    return img.pixelColor(x, y);
  }
};

TEST_F(Display, RemovalTakesAnObjectOffTheSceneAtOnce) {
  auto g = newGroup();
  auto r = newRect(g, 100, 100, 50, 50);
  r->setFillColor({1, 0, 0, 1});
  r->addTapListener([](const TapEvent&) { return true; });
  EXPECT_TRUE(r->onStage());
  EXPECT_EQ(pixelAt(100, 100), QColor(255, 0, 0));
  ASSERT_FALSE(hitTest(100, 100).empty());

  // The test still holds r, so this checks leaving the scene, not destruction. Parent, child
  // count, hits and drawing must agree without a frame being stepped in between.
  r->removeSelf();
  EXPECT_FALSE(r->onStage());
  EXPECT_EQ(r->parent(), nullptr);
  EXPECT_EQ(g->numChildren(), 0u);
  EXPECT_TRUE(hitTest(100, 100).empty());
  EXPECT_EQ(pixelAt(100, 100), QColor(0, 0, 0));

  // Removing a group takes its children with it; putting it back shows them again.
  g->insert(r);
  // The child stays in its group, yet onStage turns false because it depends on the whole chain up
  // to the root.
  g->removeSelf();
  EXPECT_FALSE(r->onStage());
  EXPECT_TRUE(hitTest(100, 100).empty());
  stage::root()->insert(g);
  EXPECT_TRUE(r->onStage());
  EXPECT_EQ(pixelAt(100, 100), QColor(255, 0, 0));
}

TEST_F(Display, HandlersThatRemoveTheirOwnObjectDoNotCrash) {
  // The scene is the only owner; each handler drops its object, or its parent, mid-event.
  int taps = 0, touches = 0;
  {
    auto g = newGroup();
    auto r = newRect(g, 200, 200, 40, 40);
    // Handlers hold weak pointers because the object owns its handlers: a strong one would form a
    // cycle, the object would never be freed, and the test would miss the case it is for.
    std::weak_ptr<DisplayObject> weak = r;
    r->addTapListener([weak, &taps](const TapEvent&) {
      ++taps;
      if (auto o = weak.lock()) o->removeSelf();
      return true;
    });
    auto c = newCircle(nullptr, 400, 400, 30);
    std::weak_ptr<DisplayObject> weakC = c;
    c->addTouchListener([weakC, &touches](const TouchEvent&) {
      ++touches;
      if (auto o = weakC.lock()) o->removeSelf();
      return false;  // not taken: the event goes on to what lies beneath
    });
    auto h = newGroup();
    auto inner = newRect(h, 600, 300, 40, 40);
    std::weak_ptr<Group> weakH = h;
    inner->addTapListener([weakH, &taps](const TapEvent&) {
      ++taps;
      if (auto o = weakH.lock()) o->removeSelf();
      return true;
    });
  }
  // Each target is hit twice. The first event removes it, so the second must find nothing, which
  // leaves two taps and one touch in total.
  env.engine->tap(200, 200);
  env.engine->tap(200, 200);
  touch(TouchEvent::Phase::Began, 400, 400);
  touch(TouchEvent::Phase::Ended, 400, 400);
  env.engine->tap(600, 300);
  env.engine->tap(600, 300);
  EXPECT_EQ(taps, 2);
  EXPECT_EQ(touches, 1);
  // Only the emptied first group is left.
  ASSERT_EQ(stage::root()->numChildren(), 1u);
  EXPECT_EQ(stage::root()->child(0)->kind(), ObjectKind::Group);
  EXPECT_EQ(std::static_pointer_cast<Group>(stage::root()->child(0))->numChildren(), 0u);
}

TEST_F(Display, AnObjectRemovedDuringAnEventGetsNoMoreOfIt) {
  // A child's handler removes its parent group without taking the tap: the removed
  // parent's own listener must not see it, what lies beneath still does.
  std::vector<std::string> got;
  auto under = newRect(nullptr, 300, 300, 100, 100);
  under->addTapListener([&](const TapEvent&) { got.push_back("under"); return true; });
  auto g = newGroup();
  g->addTapListener([&](const TapEvent&) { got.push_back("group"); return true; });
  auto child = newRect(g, 300, 300, 20, 20);
  child->addTapListener([&](const TapEvent&) {
    got.push_back("child");
    // The group is removed after the hit list has been made, so each entry must be checked again
    // before its handler is called. The test's own handle keeps the group alive, so a dead pointer
    // cannot hide a missing check.
    g->removeSelf();
    return false;
  });
  env.engine->tap(300, 300);
  EXPECT_EQ(got, (std::vector<std::string>{"child", "under"}));
}

TEST_F(Display, HitTestingListsTopmostFirstWithAncestors) {
  auto back = newGroup();
  back->name = "back";
  auto a = newRect(back, 100, 100, 100, 100);
  a->name = "a";
  auto front = newGroup();
  front->name = "front";
  auto b = newCircle(front, 120, 120, 50);
  b->name = "b";
  auto c = newRect(front, 130, 130, 20, 20);
  c->name = "c";
  // Joins the names in hit order, each followed by a space, so the expected strings end in one.
  auto names = [](double x, double y) {
    std::string s;
    for (auto& o : hitTest(x, y)) s += o->name + " ";
    return s;
  };
  // A group comes once, after its last hit child and before anything from the group beneath. It
  // has no shape of its own and is listed only because a child was hit.
  EXPECT_EQ(names(130, 130), "c front b a back ");
  EXPECT_EQ(names(60, 60), "a back ");           // outside the circle, inside the rectangle's corner
  // The point is about 36 from the circle's centre, within its radius of 50. It also lies on the
  // lower edge of a, which spans 50 to 150, so edges count as inside.
  EXPECT_EQ(names(100, 150), "b front a back ");  // outside c
  EXPECT_EQ(names(500, 500), "");

  c->toBack();  // now beneath b within its group
  EXPECT_EQ(names(130, 130), "b front c a back ");
  // Moves the whole group, so a now precedes b and c although its place inside its own group has
  // not changed.
  back->toFront();
  EXPECT_EQ(names(130, 130), "a back b front c ");
}

TEST_F(Display, InvisibleOrTransparentObjectsAreHitOnlyWhenHitTestable) {
  auto r = newRect(nullptr, 100, 100, 50, 50);
  struct Step {
    bool visible;
    double alpha;
    bool hitTestable;
    bool hit;
  } steps[] = {{true, 1, false, true},  {false, 1, false, false}, {true, 0, false, false},
               {false, 1, true, true},  {true, 0, true, true},    {true, 0.01, false, true}};
  for (const auto& s : steps) {
    r->setVisible(s.visible);
    r->setAlpha(s.alpha);
    r->setHitTestable(s.hitTestable);
    EXPECT_EQ(!hitTest(100, 100).empty(), s.hit) << s.visible << " " << s.alpha << " " << s.hitTestable;
  }
  // A hidden group hides its children from hits as well.
  auto g = newGroup();
  auto inner = newRect(g, 300, 300, 50, 50);
  g->setVisible(false);
  EXPECT_TRUE(hitTest(300, 300).empty());
  g->setVisible(true);
  EXPECT_FALSE(hitTest(300, 300).empty());
}

TEST_F(Display, ClippedGroupsAreHitOnlyInsideTheClip) {
  auto g = newGroup();
  g->setPosition(100, 100);
  newRect(g, 50, 50, 100, 100);  // spans 0..100 in the group
  // The clip is given in the group's own coordinates: with the group at (100, 100) it covers x
  // from 100 to 150 on the stage. The second point is at 70 inside the group, within the rectangle
  // but beyond the clip.
  g->setClip(0, 0, 50, 100);
  EXPECT_FALSE(hitTest(120, 150).empty());
  EXPECT_TRUE(hitTest(170, 150).empty());
}

TEST_F(Display, TouchesGoToTheFirstListenerThatTakesThemAndFollowFocus) {
  std::vector<std::string> got;
  auto under = newRect(nullptr, 100, 100, 100, 100);
  under->addTouchListener([&](const TouchEvent& e) { got.push_back("under"); return true; });
  auto over = newRect(nullptr, 100, 100, 40, 40);
  over->addTouchListener([&](const TouchEvent& e) {
    got.push_back("over");
    // Focus binds this touch id to the object, so the move and the end reach it from far outside
    // its area.
    if (e.phase == TouchEvent::Phase::Began) input::setFocus(over, e.id);
    return true;
  });
  const int rt = input::addRuntimeTouchListener([&](const TouchEvent&) { got.push_back("runtime"); return true; });
  touch(TouchEvent::Phase::Began, 100, 100);
  touch(TouchEvent::Phase::Moved, 600, 600);  // far outside, still the focused object's
  touch(TouchEvent::Phase::Ended, 600, 600);
  // The same id is used again, so this reaches the lower rectangle only if the end of the previous
  // touch released the focus.
  touch(TouchEvent::Phase::Began, 60, 60);    // only the one beneath
  touch(TouchEvent::Phase::Began, 700, 700);  // nothing there: runtime listener
  EXPECT_EQ(got, (std::vector<std::string>{"over", "over", "over", "under", "runtime"}));
  // The listener refers to a local vector, so it must be gone before the test body ends; the
  // engine in the fixture lives longer.
  input::removeRuntimeTouchListener(rt);
}

TEST_F(Display, AnObjectThatTakesTapsOwnsTheTouchesBeneathIt) {
  std::vector<std::string> got;
  auto slot = newRect(nullptr, 100, 100, 100, 100);
  slot->addTouchListener([&](const TouchEvent&) { got.push_back("slot"); return true; });
  auto box = newRect(nullptr, 100, 140, 200, 40);  // covers the slot's lower part
  // The box has no touch listener at this point. Its tap listener alone is enough to keep the
  // touch from the slot, though not from the runtime listener.
  box->addTapListener([&](const TapEvent&) { got.push_back("box tap"); return true; });
  const int rt = input::addRuntimeTouchListener([&](const TouchEvent&) { got.push_back("runtime"); return true; });
  struct Case {
    const char* what;
    double x, y;
    std::vector<std::string> got;
  } cases[] = {
      {"on the box over the slot: the box's; the gestures still see it", 100, 140, {"runtime", "box tap"}},
      {"on the slot beside the box", 100, 90, {"slot"}},
      {"on the box beside the slot", 190, 140, {"runtime", "box tap"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    got.clear();
    touch(TouchEvent::Phase::Began, c.x, c.y);
    env.engine->tap(c.x, c.y);
    // Compared before the touch ends, because the end phase would add entries of its own.
    EXPECT_EQ(got, c.got);
    touch(TouchEvent::Phase::Ended, c.x, c.y);
  }
  // A touch listener that declines does not hand the touch to what lies beneath a tap-taker.
  got.clear();
  box->addTouchListener([&](const TouchEvent&) { got.push_back("box touch"); return false; });
  touch(TouchEvent::Phase::Began, 100, 140);
  EXPECT_EQ(got, (std::vector<std::string>{"box touch", "runtime"}));
  input::removeRuntimeTouchListener(rt);
}

TEST_F(Display, ContentBoundsFollowPositionScaleAndRotation) {
  struct Expect {
    double xMin, yMin, xMax, yMax;
  };
  auto near = [](Bounds b, Expect e) {
    EXPECT_NEAR(b.xMin, e.xMin, 1e-6);
    EXPECT_NEAR(b.yMin, e.yMin, 1e-6);
    EXPECT_NEAR(b.xMax, e.xMax, 1e-6);
    EXPECT_NEAR(b.yMax, e.yMax, 1e-6);
  };
  auto r = newRect(nullptr, 200, 100, 100, 50);
  near(r->contentBounds(), {150, 75, 250, 125});
  r->setScale(2);
  near(r->contentBounds(), {100, 50, 300, 150});
  r->setScale(1);
  r->setRotation(90);
  // Turning the 100 by 50 rectangle about its centre swaps its extents: 25 either side of x 200
  // and 50 either side of y 100.
  near(r->contentBounds(), {175, 50, 225, 150});
  r->setRotation(0);
  r->setAnchor(0, 0);
  near(r->contentBounds(), {200, 100, 300, 150});

  auto g = newGroup();
  g->setPosition(10, 20);
  g->setScale(0.5);
  auto c = newRect(g, 100, 100, 40, 40);
  // The child spans 80 to 120 in the group. Halved and shifted by (10, 20) that gives 50 to 70
  // across and 60 to 80 down.
  near(c->contentBounds(), {50, 60, 70, 80});
  newRect(g, 300, 100, 40, 40);
  near(g->contentBounds(), {50, 60, 170, 80});
  // From 80 to 320 in the group's units; the scale of 0.5 shows only in the content bounds, where
  // the same span is 120 wide.
  EXPECT_NEAR(g->width(), 240, 1e-6);  // unscaled, in the group's own units
  g->translate(100, 0);
  near(c->contentBounds(), {150, 60, 170, 80});
  double lx, ly;
  // Undoes both transforms: (160 - 110) / 0.5 = 100 and (70 - 20) / 0.5 = 100, the child's own
  // position. Local coordinates are measured from there, so the result is zero.
  c->contentToLocal(160, 70, lx, ly);
  EXPECT_NEAR(lx, 0, 1e-6);
  EXPECT_NEAR(ly, 0, 1e-6);
}

// A group's bounds are kept between changes: each change below, however deep inside, must show
// in the next bounds asked for.
TEST_F(Display, AGroupsBoundsFollowEveryChangeInsideIt) {
  auto outer = newGroup();
  auto inner = newGroup(outer);
  inner->setPosition(100, 100);
  auto box = newRect(inner, 0, 0, 20, 20);
  ObjectPtr small;
  struct Case {
    const char* what;
    std::function<void()> change;
    // Bounds expected once this change and those before it have been made. The cases build on one
    // another, so moving or dropping one alters the numbers of those after it.
    double xMin, yMin, xMax, yMax;
  } cases[] = {
      {"as built", [] {}, 90, 90, 110, 110},
      {"a child moves", [&] { box->setPosition(50, 0); }, 140, 90, 160, 110},
      {"a child grows", [&] { box->setSize(40, 20); }, 130, 90, 170, 110},
      {"the inner group scales", [&] { inner->setScale(2); }, 160, 80, 240, 120},
      {"a child is added", [&] { small = newRect(inner, -50, 0, 10, 10); }, -10, 80, 240, 120},
      {"a child is removed", [&] { box->removeSelf(); }, -10, 90, 10, 110},
      {"a child's anchor moves", [&] { small->setAnchor(0, 0); }, 0, 100, 20, 120},
      // An object's own move keeps its own extent and must still reach its parents'.
      {"the inner group moves", [&] { inner->setPosition(200, 100); }, 100, 100, 120, 120},
      {"a child turns", [&] { small->setRotation(90); }, 80, 100, 100, 120},
      {"the inner group turns", [&] { inner->setRotation(180); }, 300, 80, 320, 100},
      {"a child is hidden and faded", [&] { small->setVisible(false); small->setAlpha(0.5); }, 300, 80, 320, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    // Asking after every change fills the kept value again, so the next change has something stale
    // to clear. For example, doubling the inner group puts the box's centre at 100 + 2 * 50 = 200
    // with 40 either side, hence 160 to 240.
    const Bounds b = outer->contentBounds();
    EXPECT_NEAR(b.xMin, c.xMin, 1e-6);
    EXPECT_NEAR(b.yMin, c.yMin, 1e-6);
    EXPECT_NEAR(b.xMax, c.xMax, 1e-6);
    EXPECT_NEAR(b.yMax, c.yMax, 1e-6);
    // The outer group is never moved or scaled, so its own width equals its extent on the stage.
    EXPECT_NEAR(outer->width(), c.xMax - c.xMin, 1e-6);
  }
}

TEST_F(Display, AlphaIsClampedAndInsertOrderIsDrawingOrder) {
  auto r = newRect(nullptr, 0, 0, 10, 10);
  r->setAlpha(1.7);
  EXPECT_EQ(r->alpha(), 1);
  r->setAlpha(-0.2);
  EXPECT_EQ(r->alpha(), 0);

  auto g = newGroup();
  auto red = newRect(g, 500, 400, 100, 100);
  red->setFillColor({1, 0, 0, 1});
  auto green = newRect(g, 500, 400, 50, 50);
  green->setFillColor({0, 1, 0, 1});
  EXPECT_EQ(pixelAt(500, 400), QColor(0, 255, 0));
  green->toBack();
  EXPECT_EQ(pixelAt(500, 400), QColor(255, 0, 0));
  // The green square is already in this group, so inserting it again moves it and must not add a
  // second entry. It ends at index 1, the last of two.
  g->insert(2, green);  // an index past the end puts it in front
  EXPECT_EQ(g->indexOf(green.get()), 1);
  EXPECT_EQ(pixelAt(500, 400), QColor(0, 255, 0));

  // After earlier children go, a newcomer is still drawn over those that stay.
  for (int i = 0; i < 4; ++i) newRect(g, 0, 0, 1, 1);
  // With red in front, the five removals take green and the four small squares and leave red
  // alone. A newcomer whose drawing order came from the child count alone could then fall behind
  // red, which was placed when there were six.
  red->toFront();
  for (int i = 0; i < 5; ++i) g->child(0)->removeSelf();
  ASSERT_EQ(g->numChildren(), 1u);
  auto blue = newRect(g, 500, 400, 20, 20);
  blue->setFillColor({0, 0, 1, 1});
  EXPECT_EQ(pixelAt(500, 400), QColor(0, 0, 255));
}

TEST_F(Display, ObjectsOutliveTheEngineWithoutHarm) {
  auto g = newGroup();
  auto t = newText(g, "kept", 10, 10, "Calibri", 20);
  // The handles g and t outlive the engine, so both reading the text and destroying the objects at
  // the end of the test happen without one.
  env.engine.reset();
  EXPECT_EQ(t->text(), "kept");
}

// A resource folder with one picture in plain red and its @2x copy in green.
struct TwoResolutions {
  testing_support::Docs res;
  // Each file has its own colour, so the pixel drawn tells which one was loaded. The white picture
  // has no @2x copy, which gives the fallback case.
  TwoResolutions() {
    QImage one(10, 10, QImage::Format_ARGB32);
    one.fill(Qt::red);
    one.save(QString::fromStdString(res.file("p.png")));
    QImage two(20, 20, QImage::Format_ARGB32);
    two.fill(Qt::green);
    two.save(QString::fromStdString(res.file("p@2x.png")));
    QImage white(10, 10, QImage::Format_ARGB32);
    white.fill(Qt::white);
    white.save(QString::fromStdString(res.file("white.png")));
  }
};

// Shows the picture in an engine of its own and returns the colour at its centre. The documents
// folder is declared before the engine so that it is removed only after the engine has gone.
QColor centreOfImage(int windowW, int windowH, double dpr, const std::string& resources, const std::string& file,
                     std::optional<Color> tint = std::nullopt) {
  testing_support::Docs docs;
  EngineConfig cfg;
  cfg.documentsDir = docs.path();
  cfg.resourcesDir = resources;
  cfg.windowWidth = windowW;
  cfg.windowHeight = windowH;
  cfg.devicePixelRatio = dpr;
  Engine engine(cfg);
  auto img = newImage(nullptr, file, 200, 200);
  img->setPosition(512, 384);
  if (tint) img->setFillColor(*tint);
  EXPECT_TRUE(img->loaded());
  QImage out(windowW, windowH, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  engine.renderInto(&p);
  p.end();
  double cx, cy;
  // The window pixel under content point (512, 384).
  const auto& m = stage::metrics();
  // The scale is content units per window pixel, so going from content to window divides: at 2048
  // wide it is 0.5, and 512 becomes pixel 1024.
  cx = (512 - m.originX) / m.contentScaleX;
  cy = (384 - m.originY) / m.contentScaleY;
  return out.pixelColor(int(cx), int(cy));
}

TEST(Pictures, TheDoubleSizeFileIsUsedFromTwoDevicePixelsPerUnit) {
  TwoResolutions r;
  // What counts is device pixels per content unit, the pixel ratio divided by the content scale. A
  // 2048 window at ratio 1 and a 1024 window at ratio 2 both give 2, while 1536 gives 1.5 and
  // keeps the plain file.
  EXPECT_EQ(centreOfImage(1024, 768, 1, r.res.path(), "p.png"), QColor(255, 0, 0));
  EXPECT_EQ(centreOfImage(2048, 1536, 1, r.res.path(), "p.png"), QColor(0, 255, 0));
  EXPECT_EQ(centreOfImage(1024, 768, 2, r.res.path(), "p.png"), QColor(0, 255, 0));   // a 2x screen
  EXPECT_EQ(centreOfImage(1536, 1152, 1, r.res.path(), "p.png"), QColor(255, 0, 0));  // 1.5 is not enough
  // Without an @2x file the plain one serves every screen.
  EXPECT_EQ(centreOfImage(2048, 1536, 1, r.res.path(), "white.png"), QColor(255, 255, 255));
}

// The window's first resize comes as it is shown, while the screen's pictures are being decoded.
TEST(Pictures, AResizeKeepsWhatWasDecodedWhileTheSameFilesServe) {
  TwoResolutions r;
  testing_support::Docs docs;
  EngineConfig cfg;
  cfg.documentsDir = docs.path();
  cfg.resourcesDir = r.res.path();
  cfg.windowWidth = 1024;
  cfg.windowHeight = 768;
  Engine engine(cfg);
  auto img = newImage(nullptr, "p.png", 200, 200);
  img->setPosition(512, 384);
  // Reads the metrics on each call, since a resize changes both the image size needed and the
  // place of the centre.
  auto centre = [&] {
    const auto& m = stage::metrics();
    QImage out(m.windowWidth, m.windowHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    engine.renderInto(&p);
    p.end();
    return out.pixelColor(int((512 - m.originX) / m.contentScaleX), int((384 - m.originY) / m.contentScaleY));
  };
  EXPECT_EQ(centre(), QColor(255, 0, 0));
  QImage blue(10, 10, QImage::Format_ARGB32);
  blue.fill(Qt::blue);
  // Replaces the file on disk after it has been drawn, so a second read would show as blue.
  blue.save(QString::fromStdString(r.res.file("p.png")));
  engine.resizeWindow(1024, 768);
  EXPECT_EQ(centre(), QColor(255, 0, 0)) << "decoded once, not read again";
  engine.resizeWindow(2048, 1536);
  EXPECT_EQ(centre(), QColor(0, 255, 0)) << "the @2x file, for the new resolution";
}

TEST(Pictures, ATintMultipliesThePicturesColours) {
  TwoResolutions r;
  const QColor c = centreOfImage(1024, 768, 1, r.res.path(), "white.png", Color{0.5, 1, 0, 1});
  // White is 255 in each channel, so a tint of 0.5 gives 127.5; the tolerance allows for rounding
  // in either direction.
  EXPECT_NEAR(c.red(), 128, 2);
  EXPECT_EQ(c.green(), 255);
  EXPECT_EQ(c.blue(), 0);
}

TEST(Stage, TheContentAreaIsLetterboxedIntoTheWindow) {
  struct Case {
    int w, h;
    // The scale is the larger of content over window in the two directions, so the whole content
    // fits. For 1280 by 800 these are 0.8 and 0.96; at 0.96 the window is 1228.8 units wide, 204.8
    // more than 1024, and half of that on each side puts the origin at -102.4. A window taller
    // than wide swaps the content sides, while a square one keeps the wide layout.
    double contentW, contentH, originX, originY, scale;
  } cases[] = {{1024, 768, 1024, 768, 0, 0, 1},        {768, 1024, 768, 1024, 0, 0, 1},
               {2048, 1536, 1024, 768, 0, 0, 0.5},     {1280, 800, 1024, 768, -102.4, 0, 0.96},
               {800, 1280, 768, 1024, 0, -102.4, 0.96}, {1024, 1024, 1024, 768, 0, -128, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EngineFixture env(c.w, c.h);
    const auto& m = stage::metrics();
    EXPECT_EQ(m.contentWidth, c.contentW);
    EXPECT_EQ(m.contentHeight, c.contentH);
    EXPECT_NEAR(m.originX, c.originX, 1e-9);
    EXPECT_NEAR(m.originY, c.originY, 1e-9);
    EXPECT_NEAR(m.contentScaleX, c.scale, 1e-12);
    EXPECT_NEAR(m.contentScaleY, c.scale, 1e-12);
    double x, y;
    env.engine->windowToContent(0, 0, x, y);
    EXPECT_NEAR(x, c.originX, 1e-9);
    EXPECT_NEAR(y, c.originY, 1e-9);
    // The far corner lies as far outside the content as the near one. With an origin of -102.4 it
    // is at 1024 + 102.4 = 1126.4.
    env.engine->windowToContent(c.w, c.h, x, y);
    EXPECT_NEAR(x, c.contentW - c.originX, 1e-9);
    EXPECT_NEAR(y, c.contentH - c.originY, 1e-9);
  }
}

}  // namespace
