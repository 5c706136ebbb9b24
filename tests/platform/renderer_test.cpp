// The renderer: when a text's or a cached group's picture is made again, what a frame without
// a change costs, what lies outside the window, and pictures that keep their proportions.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/display.h"
#include "platform/engine.h"
#include "platform/stage.h"
#include "tests/support/fixtures.h"

namespace {

using namespace platform;
using testing_support::EngineFixture;

class Renderer : public ::testing::Test {
 protected:
  EngineFixture env;
  QImage frame;
  Renderer() : frame(1024, 768, QImage::Format_ARGB32_Premultiplied) {}
  const RenderStats& render() {
    QPainter p(&frame);
    env.engine->renderInto(&p);
    return env.engine->renderStats();
  }
  // Draws the frames that follow a gesture's end until nothing more needs drawing, and the
  // frame as it then stands.
  QImage settle(int mostFrames) {
    for (int extra = 0; env.engine->needsRender() && extra < mostFrames; ++extra) render();
    EXPECT_FALSE(env.engine->needsRender());
    return frame.copy();
  }
  // A new engine whose pictures come from `res`.
  void startWithResources(const testing_support::Docs& res) {
    EngineConfig cfg;
    cfg.documentsDir = env.docs.path();
    cfg.resourcesDir = res.path();
    env.engine.reset();
    env.engine = std::make_unique<Engine>(cfg);
  }
  long picturesMadeBy(const std::function<void()>& change) {
    const long before = render().pictures;
    change();
    return render().pictures - before;
  }
};

struct PictureCase {
  const char* what;
  std::function<void(Text&)> change;
  long remade;  // pictures made by the next frame
};

TEST_F(Renderer, ATextIsRasterisedAgainOnlyForNewContentOrAScaleThatNoLongerFits) {
  const PictureCase cases[] = {
      {"nothing", [](Text&) {}, 0},
      {"a move", [](Text& t) { t.setPosition(300, 200); }, 0},
      {"a turn", [](Text& t) { t.setRotation(30); }, 0},
      {"a fade", [](Text& t) { t.setAlpha(0.4); }, 0},
      {"a slightly smaller scale", [](Text& t) { t.setScale(0.9); }, 0},
      {"a scale down to 0.6", [](Text& t) { t.setScale(0.6); }, 0},
      {"a scale 3 % up", [](Text& t) { t.setScale(1.03); }, 0},
      {"the same text again", [](Text& t) { t.setText("Biosimilars"); }, 0},
      {"a new text", [](Text& t) { t.setText("Vaccines"); }, 1},
      {"a new colour", [](Text& t) { t.setFillColor({1, 0, 0, 1}); }, 1},
      {"a scale 10 % up: soft", [](Text& t) { t.setScale(1.1); }, 1},
      {"a scale down to 0.4: coarse", [](Text& t) { t.setScale(0.4); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = newText(nullptr, "Biosimilars", 200, 200, "Calibri", 40);
    render();
    EXPECT_EQ(picturesMadeBy([&] { c.change(*t); }), c.remade);
    t->removeSelf();
  }
}

TEST_F(Renderer, AGrowingTextIsMadeWithHeadroomSoItIsNotRemadeEveryFrame) {
  auto t = newText(nullptr, "Monoclonal antibodies", 300, 300, "Calibri", 30);
  render();
  long made = 0;
  for (int i = 1; i <= 40; ++i) made += picturesMadeBy([&] { t->setScale(1 + i * 0.01); });
  // From 1.0 to 1.4 a fresh picture every 5 % would be 7.
  EXPECT_GE(made, 1);
  EXPECT_LE(made, 3);
}

TEST_F(Renderer, AfterAResizeATextIsMadeAgainAtExactlyItsNewSize) {
  newText(nullptr, "Pharmacovigilance", 300, 300, "Calibri", 30);
  const RenderStats was = render();
  env.engine->resizeWindow(2048, 1536);
  frame = QImage(2048, 1536, QImage::Format_ARGB32_Premultiplied);
  const RenderStats& now = render();
  EXPECT_EQ(now.pictures - was.pictures, 1);
  EXPECT_EQ(now.resampled, was.resampled) << "the new picture is copied as it is, not resampled";
}

TEST_F(Renderer, ACachedGroupIsOnePictureRemadeWhenItsInsideChangesOrItsScaleNoLongerFits) {
  auto tile = newGroup();
  tile->setCached(true);
  tile->setPosition(400, 300);
  auto disc = newCircle(tile, 0, 0, 60);
  disc->setFillColor({0, 0, 1, 1});
  auto title = newText(tile, "Phase III results", 0, 0, "Calibri", 20);
  EXPECT_EQ(render().pictures, 1);  // the group's picture; the text has none of its own

  struct Case {
    const char* what;
    std::function<void()> change;
    long remade;
  } cases[] = {
      {"the group moves, turns, fades", [&] { tile->setPosition(420, 330); tile->setRotation(15); tile->setAlpha(0.5); }, 0},
      {"the group shrinks a little", [&] { tile->setScale(0.8); }, 0},
      {"a child's text changes", [&] { title->setText("Phase II results"); }, 1},
      {"a child moves inside", [&] { disc->translate(5, 0); }, 1},
      {"a child is added", [&] { newRect(tile, 0, 0, 10, 10); }, 1},
      {"a new level of detail of the same content, at a scale the picture suits", [&] { tile->redraw(); }, 0},
      {"the group grows past its picture", [&] { tile->setScale(1.2); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(picturesMadeBy(c.change), c.remade);
  }
}

TEST_F(Renderer, ACachedGroupLooksLikeTheSameObjectsDrawnOneByOne) {
  auto build = [](bool cached) {
    auto g = newGroup();
    g->setCached(cached);
    g->setPosition(512, 384);
    g->setScale(0.75);
    auto c = newCircle(g, 0, 0, 80);
    c->setFillColor({0.2, 0.5, 0.8, 1});
    auto t = newText(g, "Gene therapy", 0, 0, "Calibri", 28);
    t->setFillColor({1, 1, 1, 1});
    return g;
  };
  auto plain = build(false);
  render();
  const QImage one = frame.copy();
  plain->removeSelf();
  build(true);
  render();
  const QImage two = frame.copy();
  // Whole-pixel placement may move an edge by a pixel; the inside must match.
  int differ = 0;
  for (int y = 300; y < 468; ++y)
    for (int x = 428; x < 596; ++x)
      if (std::abs(qRed(one.pixel(x, y)) - qRed(two.pixel(x, y))) > 60) ++differ;
  EXPECT_LT(differ, 400);  // of 28,224 pixels
  EXPECT_EQ(two.pixelColor(512, 340), one.pixelColor(512, 340));
}

// A pinch on the window: the group shrinks a little every frame, turns back a step and stops. With resampling ahead
// the frames in between may show a neighbouring step; the frame at rest must be what the main
// thread alone draws, and after it nothing is left to draw.
TEST_F(Renderer, APictureResampledAheadWhileItsScaleChangesIsDrawnExactlyOnceItRests) {
  auto pinch = [&](bool ahead, double perFrame, int frames, long& drawnAhead) {
    env.engine->setResampleAhead(ahead);
    auto g = newGroup();
    g->setCached(true);
    g->setPosition(512, 384);
    auto c = newCircle(g, 0, 0, 120);
    c->setFillColor({0.2, 0.5, 0.8, 1});
    newText(g, "Clinical trials", -100, -20, "Calibri", 36)->setFillColor({1, 1, 1, 1});
    const long before = render().drawnAhead;
    for (int i = 1; i <= frames; ++i) {
      g->setScale(1 - perFrame * i);
      render();
      if (ahead) std::this_thread::sleep_for(std::chrono::milliseconds(15));  // the worker's time between frames
    }
    g->setScale(1 - perFrame * (frames - 1.5));  // back, against the way the worker looked ahead
    render();
    const QImage shot = settle(5);
    drawnAhead = env.engine->renderStats().drawnAhead - before;
    g->removeSelf();
    return shot;
  };
  struct Case {
    const char* what;
    double perFrame;  // the scale's change a frame
    int frames;
    long leastAhead;  // steps drawn from the worker's pictures
  } cases[] = {
      {"a pinch", 0.02, 20, 10},
      // Each frame's change is well within a step, as a tile's that the fisheye scales as it pans.
      {"a slow drift across steps", 0.004, 40, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    long onMain = 0, onWorker = 0;
    const QImage main = pinch(false, c.perFrame, c.frames, onMain), worker = pinch(true, c.perFrame, c.frames, onWorker);
    EXPECT_EQ(onMain, 0);
    EXPECT_GE(onWorker, c.leastAhead) << "the steps were resampled on the worker";
    EXPECT_TRUE(worker == main) << "the picture at rest differs from the one resampled on the main thread";
  }
}

// A story's page zooming open is far larger than a tile: resampled on the main thread, so that
// no step of it stays held for the worker after the gesture.
TEST_F(Renderer, APictureLargerThanATileIsNotResampledAhead) {
  env.engine->setResampleAhead(true);
  auto page = newGroup();
  page->setCached(true);
  page->setPosition(512, 384);
  newRect(page, 0, 0, 700, 700)->setFillColor({1, 1, 1, 1});
  render();
  const RenderStats before = render();
  for (int i = 1; i <= 10; ++i) {
    page->setScale(1 - 0.03 * i);
    render();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(env.engine->renderStats().drawnAhead, before.drawnAhead);
  EXPECT_EQ(env.engine->renderStats().drawnNear, before.drawnNear);
  EXPECT_EQ(env.engine->renderStats().resampled - before.resampled, 10);
}

// A zoom on the window: three tiles grow together. Made again as they outgrow their pictures,
// on the worker while they move, none on the main thread; once they rest, the frame is what the
// main thread alone draws.
TEST_F(Renderer, PicturesOutgrownWhileMovingAreMadeOnTheWorkerAndExactlyAtRest) {
  auto zoom = [&](bool ahead, long& mostInAFrame, long& onWorker) {
    env.engine->setResampleAhead(ahead);
    std::vector<GroupPtr> tiles;
    for (int i = 0; i < 3; ++i) {
      auto g = newGroup();
      g->setCached(true);
      g->setPosition(250 + 260 * i, 384);
      g->setScale(0.5);
      newCircle(g, 0, 0, 100)->setFillColor({0.2, 0.5, 0.8, 1});
      newText(g, "Biomarkers", -80, -20, "Calibri", 34)->setFillColor({1, 1, 1, 1});
      tiles.push_back(g);
    }
    render();
    mostInAFrame = 0;
    const long madeBefore = env.engine->renderStats().madeAhead;
    for (int f = 1; f <= 25; ++f) {
      for (auto& g : tiles) g->setScale(0.5 * std::pow(1.03, f));
      const long before = env.engine->renderStats().pictures;
      mostInAFrame = std::max(mostInAFrame, render().pictures - before);
      if (ahead) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto& g : tiles) g->setScale(g->xScale() * 1.12);  // all outgrow their pictures at once, and stop
    render();
    const QImage shot = settle(10);
    onWorker = env.engine->renderStats().madeAhead - madeBefore;
    for (auto& g : tiles) g->removeSelf();
    return shot;
  };
  long onMain = 0, moving = 0, mainOnWorker = 0, windowOnWorker = 0;
  const QImage main = zoom(false, onMain, mainOnWorker), window = zoom(true, moving, windowOnWorker);
  EXPECT_EQ(onMain, 3) << "without the window's pacing all three are made in the same frame";
  EXPECT_EQ(mainOnWorker, 0);
  EXPECT_EQ(moving, 0) << "a picture was made on the main thread while the tiles moved";
  EXPECT_GE(windowOnWorker, 3);
  EXPECT_TRUE(window == main) << "the tiles at rest differ from those made on the main thread";
}

// A pan on the window: a tile moves while its content changes, or a new one appears beside it.
// Its picture is then made on the worker from a copy of what it draws, the old one standing in
// meanwhile; once they rest, the frame is what the main thread alone draws, pixel for pixel.
TEST_F(Renderer, APictureMadeOnTheWorkerIsTheOneTheMainThreadMakes) {
  testing_support::Docs res;
  QImage icon(40, 40, QImage::Format_ARGB32);
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 40; ++y) icon.setPixel(x, y, qRgba(20 + 5 * x, 200 - 4 * y, 90, 120 + 3 * x));
  icon.save(QString::fromStdString(res.file("icon.png")));
  startWithResources(res);
  auto tile = [](Group* parent, double x) {
    auto g = newGroup(parent ? std::static_pointer_cast<Group>(parent->shared_from_this()) : nullptr);
    g->setCached(true);
    g->setPosition(x, 384);
    g->setScale(0.8);
    newCircle(g, 0, 0, 110)->setFillColor({0.9, 0.9, 0.85, 1});
    auto ring = newRoundedRect(g, -90, -60, 180, 40, 12);
    ring->setFillColor({0.2, 0.5, 0.8, 0.6});
    ring->setStrokeColor({0.1, 0.1, 0.1, 1});
    ring->setStrokeWidth(3);
    newImage(g, "icon.png", 48, 48)->setPosition(-60, 30);
    newText(g, "Clinical trials", -95, -20, "Calibri", 30)->setFillColor({0.2, 0.2, 0.2, 1});
    auto inner = newGroup(g);
    inner->setPosition(30, 40);
    inner->setScale(0.7);
    inner->setRotation(12);
    inner->setAlpha(0.8);
    newText(inner, "3 sources", 0, 0, "Calibri-Bold", 28)->setFillColor({0.7, 0.1, 0.1, 1});
    return g;
  };
  struct Case {
    const char* what;
    std::function<void(Group&)> change;  // in the third frame of the pan
  } cases[] = {
      {"a text inside changes", [](Group& g) { newText(std::static_pointer_cast<Group>(g.shared_from_this()), "Oncology \xc2\xb7 PD-1", -90, 70, "Calibri", 22)->setFillColor({0.1, 0.4, 0.2, 1}); }},
      {"a line inside is hidden", [](Group& g) { g.children().back()->setVisible(false); }},
      {"a clipped part is added", [](Group& g) {
         auto clip = newGroup(std::static_pointer_cast<Group>(g.shared_from_this()));
         clip->setClip(-40, -100, 80, 30);
         newCircle(clip, 0, -80, 50)->setFillColor({0.9, 0.3, 0.1, 1});
         newText(clip, "Biomarkers", -60, -100, "Calibri", 26)->setFillColor({0, 0, 0.3, 1});
       }},
      {"a tile appears beside it", [&](Group&) { tile(nullptr, 800)->setScale(0.7); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto pan = [&](bool ahead, long& onMainWhileMoving, long& onWorker) {
      env.engine->setResampleAhead(ahead);
      auto g = tile(nullptr, 300);
      render();
      const RenderStats before = env.engine->renderStats();
      for (int f = 1; f <= 8; ++f) {
        g->setPosition(300 + 7 * f, 384);
        if (f == 3) k.change(*g);
        render();
        if (ahead) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the worker's time between frames
      }
      onMainWhileMoving = env.engine->renderStats().pictures - before.pictures;
      const QImage shot = settle(5);
      onWorker = env.engine->renderStats().madeAhead - before.madeAhead;
      for (const auto& o : std::vector<ObjectPtr>(stage::root()->children())) o->removeSelf();
      return shot;
    };
    long syncMade = 0, syncWorker = 0, windowMade = 0, windowWorker = 0;
    const QImage main = pan(false, syncMade, syncWorker), window = pan(true, windowMade, windowWorker);
    EXPECT_GE(syncMade, 1);
    EXPECT_EQ(windowMade, 0) << "made on the main thread while it moved";
    EXPECT_GE(windowWorker, 1);
    EXPECT_TRUE(window == main) << "the frame at rest differs from the one the main thread draws";
  }
}

// A text whose content changes in every frame as it moves (a counter sliding in): the worker
// never catches up with it, so after a few frames drawn from its old picture the main thread
// makes the one it needs.
TEST_F(Renderer, ContentThatChangesEveryFrameWhileMovingIsNotLeftStale) {
  env.engine->setResampleAhead(true);
  auto t = newText(nullptr, "0", 100, 300, "Calibri", 40);
  t->setFillColor({1, 1, 1, 1});
  render();
  const long before = env.engine->renderStats().pictures;
  for (int f = 1; f <= 12; ++f) {
    t->setPosition(100 + 9 * f, 300);
    t->setText(std::to_string(f));
    render();
  }
  EXPECT_GE(env.engine->renderStats().pictures - before, 3) << "drawn from its first picture all along";
}

TEST_F(Renderer, AFrameWithoutAChangeNeedsNoDrawing) {
  auto r = newRect(nullptr, 100, 100, 50, 50);
  auto t = newText(nullptr, "Oncology", 300, 300, "Calibri", 30);
  render();
  EXPECT_FALSE(env.engine->needsRender());
  env.engine->step();
  EXPECT_FALSE(env.engine->needsRender()) << "the clock alone changes nothing drawn";
  r->setPosition(100, 100);
  t->setText("Oncology");
  t->setAlpha(1);
  EXPECT_FALSE(env.engine->needsRender()) << "the same values again are no change";
  r->setPosition(101, 100);
  EXPECT_TRUE(env.engine->needsRender());
  render();
  EXPECT_FALSE(env.engine->needsRender());
  t->removeSelf();
  EXPECT_TRUE(env.engine->needsRender());
}

TEST_F(Renderer, ObjectsOutsideTheWindowAreNotDrawnNorRasterised) {
  auto far = newText(nullptr, "Far away", 3000, 300, "Calibri", 30);
  auto tile = newGroup();
  tile->setCached(true);
  tile->setPosition(-900, -900);
  newCircle(tile, 0, 0, 50);
  auto near = newText(nullptr, "Here", 500, 300, "Calibri", 30);
  const auto& s = render();
  EXPECT_EQ(s.drawn, 1);
  EXPECT_EQ(s.culled, 2);
  EXPECT_EQ(s.pictures, 1);  // only the text on screen
  far->setPosition(500, 400);
  EXPECT_EQ(render().drawn, 2);
}

TEST_F(Renderer, APictureThatKeepsItsProportionsIsCutNotStretched) {
  // Three bands, red | green | blue, in a picture three times as wide as high.
  testing_support::Docs res;
  QImage bands(30, 10, QImage::Format_RGB32);
  for (int x = 0; x < 30; ++x)
    for (int y = 0; y < 10; ++y) bands.setPixel(x, y, x < 10 ? qRgb(255, 0, 0) : x < 20 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
  bands.save(QString::fromStdString(res.file("bands.png")));
  startWithResources(res);
  auto img = newImage(nullptr, "bands.png", 300, 300);
  img->setPosition(512, 384);
  render();
  EXPECT_EQ(frame.pixelColor(372, 384), QColor(255, 0, 0)) << "stretched: the left band reaches the left edge";
  img->setKeepAspect(true);
  render();
  EXPECT_EQ(frame.pixelColor(372, 384), QColor(0, 255, 0)) << "kept: the middle band fills the square";
  EXPECT_EQ(frame.pixelColor(652, 384), QColor(0, 255, 0));
  EXPECT_DOUBLE_EQ(img->contentBounds().width(), 300);  // the object keeps its size
}

// The window is not cleared under an opaque picture that covers it (the map's backdrop); what
// is left uncovered must still be black, never what the last frame left there.
TEST_F(Renderer, WhatNothingOpaqueCoversIsClearedToBlack) {
  testing_support::Docs res;
  QImage backdrop(1100, 800, QImage::Format_RGB32);
  backdrop.fill(qRgb(0, 200, 0));
  backdrop.save(QString::fromStdString(res.file("backdrop.png")));
  startWithResources(res);
  struct Case {
    const char* what;
    std::function<void(Image&)> arrange;
    QPoint at;
    QColor expect;
  } cases[] = {
      {"over the whole window", [](Image&) {}, {0, 0}, QColor(0, 200, 0)},
      {"over the whole window, the far corner", [](Image&) {}, {1023, 767}, QColor(0, 200, 0)},
      {"moved to leave a strip", [](Image& b) { b.setPosition(572, 384); }, {5, 384}, QColor(0, 0, 0)},
      {"half see-through", [](Image& b) { b.setAlpha(0.5); }, {5, 5}, QColor(0, 100, 0)},
      {"inside a clipped group", [](Image& b) {
         auto g = newGroup();
         g->setClip(100, 100, 200, 200);
         g->insert(b.shared_from_this());
       }, {50, 50}, QColor(0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = newImage(nullptr, "backdrop.png", 1100, 800);
    b->setPosition(512, 384);
    c.arrange(*b);
    frame.fill(qRgb(255, 0, 0));  // the last frame's pixels
    render();
    const QColor got = frame.pixelColor(c.at);
    EXPECT_EQ(got.red(), 0);
    EXPECT_NEAR(got.green(), c.expect.green(), 1);
    b->removeSelf();
  }
}

// A picture larger than the window is copied in columns from the second frame that draws it:
// every frame, and the window's format either way, must show the same pixels as a plain copy.
TEST_F(Renderer, APictureLargerThanTheWindowIsCopiedPixelForPixelWhereverItIsPanned) {
  testing_support::Docs res;
  for (const bool alpha : {false, true}) {
    QImage pattern(1300, 900, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y)
      for (int x = 0; x < pattern.width(); ++x)
        pattern.setPixel(x, y, qRgba(x % 251, y % 241, (x * 7 + y * 3) % 239, alpha ? 128 + (x + y) % 128 : 255));
    pattern.save(QString::fromStdString(res.file(alpha ? "seeThrough.png" : "opaque.png")));
  }
  startWithResources(res);
  struct Case {
    const char* what;
    const char* file;
    double width, height, alpha;
    QImage::Format window;
  } cases[] = {
      {"opaque, at its own size", "opaque.png", 1300, 900, 1, QImage::Format_ARGB32_Premultiplied},
      {"opaque, into an opaque window", "opaque.png", 1300, 900, 1, QImage::Format_RGB32},
      {"opaque, resampled to its drawn size", "opaque.png", 1250, 870, 1, QImage::Format_ARGB32_Premultiplied},
      {"opaque, half see-through", "opaque.png", 1300, 900, 0.5, QImage::Format_ARGB32_Premultiplied},
      {"with its own alpha", "seeThrough.png", 1300, 900, 1, QImage::Format_ARGB32_Premultiplied},
      {"with its own alpha, into an opaque window", "seeThrough.png", 1250, 870, 1, QImage::Format_RGB32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = newImage(nullptr, c.file, c.width, c.height);
    b->setAlpha(c.alpha);
    b->setPosition(512, 384);
    QImage window(1024, 768, c.window);
    auto draw = [&] {
      window.fill(Qt::black);
      QPainter p(&window);
      env.engine->renderInto(&p);
      return window.copy();
    };
    const QImage first = draw();  // a plain copy
    EXPECT_EQ(draw(), first);
    const QPoint shift(37, -23);
    b->setPosition(512 + shift.x(), 384 + shift.y());
    const QImage moved = draw();
    b->setPosition(512, 384);
    EXPECT_EQ(draw(), first);
    // Where the picture covers the window in both frames, the moved one is the first shifted.
    const QRect both = QRect(QPoint(0, 0), window.size()).intersected(QRect(QPoint(0, 0), window.size()).translated(shift));
    EXPECT_EQ(moved.copy(both), first.copy(both.translated(-shift)));
    b->removeSelf();
  }
}

TEST_F(Renderer, AChangedObjectRepaintsOnlyWhereItWasAndIsWhileNoGroupChanges) {
  auto layer = newGroup();
  auto dot = newRect(layer, 100, 100, 20, 20);
  auto other = newRect(layer, 600, 400, 50, 50);
  int x = 0, y = 0, w = 0, h = 0;
  auto area = [&] { return env.engine->damage(x, y, w, h) ? QRect(x, y, w, h) : QRect(0, 0, -1, -1); };
  render();
  EXPECT_FALSE(env.engine->damage(x, y, w, h)) << "a first frame repaints everything";
  dot->setAlpha(0.5);
  EXPECT_FALSE(env.engine->damage(x, y, w, h)) << "an object not yet placed repaints everything";
  dot->setAlpha(0.4);
  QRect a = area();
  EXPECT_TRUE(a.contains(QRect(90, 90, 20, 20))) << "dot at " << a.x() << "," << a.y();
  EXPECT_FALSE(a.intersects(QRect(575, 375, 50, 50)));
  dot->setPosition(300, 100);
  a = area();
  EXPECT_TRUE(a.contains(QRect(90, 90, 20, 20)) && a.contains(QRect(290, 90, 20, 20))) << "where it was and is";
  EXPECT_TRUE(area().isEmpty()) << "nothing changed";
  layer->setPosition(5, 0);
  EXPECT_FALSE(env.engine->damage(x, y, w, h)) << "a group that moves repaints everything";
  other->setVisible(false);
  EXPECT_FALSE(env.engine->damage(x, y, w, h)) << "its objects' places are known no more";
  other->setVisible(true);
  a = area();
  EXPECT_TRUE(a.contains(QRect(580, 375, 50, 50)));
  dot->removeSelf();
  EXPECT_FALSE(env.engine->damage(x, y, w, h)) << "a group's content changed";
}

}  // namespace
