// The scrolling view and the table view: finger drags, glides, presses and releases on rows,
// the mouse wheel, clipping, and views removed by their own handlers.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/clock.h"
#include "platform/scrollView.h"
#include "platform/tableView.h"
#include "tests/support/fixtures.h"

namespace {

using namespace platform;
using P = TouchEvent::Phase;
using testing_support::EngineFixture;

class Scrolling : public ::testing::Test {
 protected:
  EngineFixture env;
  // A table of 10 rows of 90 in a view 300 high at (100, 100): it scrolls 600 at most.
  TableViewPtr table(std::vector<int>* released = nullptr) {
    ScrollViewOptions o;
    o.left = 100;
    o.top = 100;
    o.width = 400;
    o.height = 300;
    o.friction = 0.8;
    auto t = TableView::create(nullptr, o);
    for (int i = 0; i < 10; ++i) {
      TableRow r;
      r.height = 90;
      r.rowColor = Color::rgb255(128, 128, 128, 128);
      r.pressedColor = Color::rgb255(60, 60, 60, 128);
      r.onRender = [i](const GroupPtr& g, double, double) { newText(g, "row " + std::to_string(i), 20, 20, "", 20); };
      t->insertRow(r);
    }
    if (released) t->setOnRowRelease([released](std::size_t i) { released->push_back(int(i)); });
    return t;
  }
  // A finger from (x, y) dragged by dy over n frames, held still for hold frames, then lifted.
  void drag(double x, double y, double dy, int n, int hold) {
    auto& e = *env.engine;
    e.touch(P::Began, 1, x, y);
    for (int k = 1; k <= n; ++k) {
      e.step();
      e.touch(P::Moved, 1, x, y + dy * k / n);
    }
    for (int k = 0; k < hold; ++k) e.step();
    if (hold) e.touch(P::Moved, 1, x, y + dy);
    e.touch(P::Ended, 1, x, y + dy);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) env.engine->step();
  }
};

TEST_F(Scrolling, ADragMovesTheContentWithTheFingerWithinItsLength) {
  struct Case {
    const char* what;
    double before, dy, after;
  } cases[] = {
      {"up brings later rows", 0, -200, 200},
      {"down from the top stays at the top", 0, 150, 0},
      {"past the end stops at the last row", 0, -2000, 600},
      {"down from the middle", 300, 120, 180},
      {"a few units is a press, not a scroll", 100, -8, 100},
  };
  for (const auto& c : cases) {
    std::vector<int> released;
    auto t = table(&released);
    t->scrollToY(c.before);
    drag(300, 250, c.dy, 5, 4);
    EXPECT_DOUBLE_EQ(t->scrollY(), c.after) << c.what;
    EXPECT_DOUBLE_EQ(t->content()->y(), -c.after) << c.what;
    EXPECT_FALSE(t->gliding()) << c.what;
    // Only the touch that did not scroll counts as a release on a row.
    EXPECT_EQ(released.size(), std::abs(c.dy) <= 10 ? 1u : 0u) << c.what;
    t->removeSelf();
  }
}

TEST_F(Scrolling, ATouchReleasedOnARowReportsThatRowAndShowsItPressedMeanwhile) {
  std::vector<int> released;
  auto t = table(&released);
  const auto rowColour = [&](int i) {
    return std::static_pointer_cast<Shape>(t->rowGroup(std::size_t(i))->child(0))->fillColor();
  };
  auto& e = *env.engine;
  // Row 2 spans 180..270 of the content: 280..370 on the screen.
  e.touch(P::Began, 1, 300, 300);
  EXPECT_EQ(t->pressedRow(), 2);
  EXPECT_EQ(rowColour(2), Color::rgb255(60, 60, 60, 128));
  e.touch(P::Ended, 1, 300, 300);
  EXPECT_EQ(rowColour(2), Color::rgb255(128, 128, 128, 128));
  // Scrolled by 200, the same point lies on row 4.
  t->scrollToY(200);
  e.touch(P::Began, 1, 300, 300);
  e.touch(P::Ended, 1, 300, 300);
  // A drag that starts on a row un-presses it and reports nothing.
  e.touch(P::Began, 1, 300, 300);
  e.touch(P::Moved, 1, 300, 260);
  EXPECT_EQ(t->pressedRow(), -1);
  EXPECT_EQ(rowColour(4), Color::rgb255(128, 128, 128, 128));
  e.touch(P::Ended, 1, 300, 260);
  EXPECT_EQ(released, (std::vector<int>{2, 4}));
  // Released off the row it began on: nothing.
  e.touch(P::Began, 1, 300, 300);
  e.touch(P::Cancelled, 1, 300, 300);
  EXPECT_EQ(released.size(), 2u);
}

TEST_F(Scrolling, AFlickGlidesOnSlowedByTheFrictionAndAHeldFingerDoesNot) {
  struct Case {
    double friction;
    int hold;
    bool glides;
  } cases[] = {{0.8, 0, true}, {0.95, 0, true}, {0.8, 4, false}};
  std::vector<double> glides;
  for (const auto& c : cases) {
    ScrollViewOptions o;
    o.width = 400;
    o.height = 300;
    o.friction = c.friction;
    auto v = ScrollView::create(nullptr, o);
    newRect(v->content(), 200, 2000, 400, 4000);
    drag(200, 250, -100, 5, c.hold);  // 20 units a frame
    const double atRelease = v->scrollY();
    EXPECT_DOUBLE_EQ(atRelease, 100);
    frames(300);
    EXPECT_FALSE(v->gliding());
    const double glide = v->scrollY() - atRelease;
    // Each frame keeps `friction` of the speed: v f / (1 - f) in all, less the slow tail cut off.
    const double tail = 0.5 * c.friction / (1 - c.friction);
    const double expected = c.glides ? 20 * c.friction / (1 - c.friction) - tail / 2 : 0;
    EXPECT_NEAR(glide, expected, c.glides ? tail / 2 + 1 : 0) << c.friction;
    glides.push_back(glide);
    v->removeSelf();
  }
  EXPECT_GT(glides[1], 3 * glides[0]);
}

TEST_F(Scrolling, TheWheelMovesTheViewUnderThePointerUnlessSomethingAboveTakesTouches) {
  auto t = table();
  env.engine->wheel(300, 250, -120);
  EXPECT_DOUBLE_EQ(t->scrollY(), 120);
  env.engine->wheel(300, 250, 500);
  EXPECT_DOUBLE_EQ(t->scrollY(), 0);
  env.engine->wheel(700, 250, -120);  // beside the view
  EXPECT_DOUBLE_EQ(t->scrollY(), 0);
  auto blocker = newRect(nullptr, 512, 384, 1024, 768);
  blocker->addTouchListener([](const TouchEvent&) { return true; });
  env.engine->wheel(300, 250, -120);
  EXPECT_DOUBLE_EQ(t->scrollY(), 0);
}

TEST_F(Scrolling, ContentShowsAndIsHitOnlyInsideTheMask) {
  ScrollViewOptions o;
  o.left = 100;
  o.top = 100;
  o.width = 400;
  o.height = 400;
  o.maskWidth = 400;
  o.maskHeight = 400;
  o.maskScaleY = 0.5;  // clips to 400 x 200 about the view's centre: y 200..400 on the screen
  auto v = ScrollView::create(nullptr, o);
  auto r = newRect(v->content(), 200, 200, 400, 400);
  r->setFillColor({1, 0, 0, 1});
  r->addTapListener([](const TapEvent&) { return true; });
  QImage img(1024, 768, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  env.engine->renderInto(&p);
  p.end();
  EXPECT_EQ(img.pixelColor(300, 300), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(300, 150), QColor(0, 0, 0));
  const auto hits = hitTest(300, 150);
  EXPECT_TRUE(std::find(hits.begin(), hits.end(), r) == hits.end());
  const auto inside = hitTest(300, 300);
  EXPECT_FALSE(std::find(inside.begin(), inside.end(), r) == inside.end());

  // With its picture, the mask's transparent edge and rounded corners hide the content too.
  v->removeSelf();
  ScrollViewOptions m;
  m.left = 100;
  m.top = 100;
  m.width = 700;
  m.height = 600;
  m.maskFile = "images/faveMask.png";  // 700 x 750: clear 5-unit border, corners of radius 25
  m.maskWidth = 700;
  m.maskHeight = 750;
  m.maskScaleY = 0.8;
  auto w = ScrollView::create(nullptr, m);
  newRect(w->content(), 350, 300, 700, 600)->setFillColor({1, 0, 0, 1});
  QImage out(1024, 768, QImage::Format_ARGB32_Premultiplied);
  QPainter q(&out);
  env.engine->renderInto(&q);
  q.end();
  EXPECT_EQ(out.pixelColor(450, 400), QColor(255, 0, 0));
  EXPECT_LT(out.pixelColor(102, 102).red(), 40);  // the corner
  EXPECT_LT(out.pixelColor(450, 101).red(), 40);  // the border
}

TEST_F(Scrolling, AViewRemovedByItsRowHandlerOrMidGlideLeavesNothingRunning) {
  auto t = table();
  std::weak_ptr<TableView> weak = t;
  t->setOnRowRelease([weak](std::size_t) {
    if (auto self = weak.lock()) self->removeSelf();
  });
  t.reset();
  env.engine->touch(P::Began, 1, 300, 300);
  env.engine->touch(P::Ended, 1, 300, 300);
  EXPECT_TRUE(weak.expired());

  auto g = table();
  drag(300, 350, -150, 5, 0);
  ASSERT_TRUE(g->gliding());
  std::weak_ptr<TableView> gone = g;
  g->removeSelf();
  g.reset();
  frames(5);
  EXPECT_TRUE(gone.expired());
}

}  // namespace
