// orvena-bench-map-scene: a map-like scene drawn by the engine, frame by frame, against a floor.
//
// The scene: 20, 40 or 100 tiles (a disc, a tinted picture and four lines of text, each tile a
// cached group) on rings, three ring circles, the double-size backdrop behind them; every frame
// the camera pans, the backdrop follows at a tenth of the tile layer's speed, and every tile
// gets a scale from its distance to the screen centre (a fisheye), with a level of detail that
// shows fewer text lines when small. A frame's cost is the engine's update (the frame listener
// that moves and scales the scene, then the clock's step) and the drawing of the frame.
//
// Yardsticks from the same run: the floor, a bare QPainter drawing of the same frame from
// pictures prepared beforehand, untimed, at exactly their drawn sizes (the backdrop at device
// size, the ring circles, each tile at its scale of that frame), drawn without scaling; and
// the 16.7 ms budget.
// Cases: 1024x768 and 2048x1536 device pixels, raster, with one thread of drawing and with
// Qt's default thread pool.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/engine.h"

namespace {

constexpr int kFrames = 600;
constexpr double kBudgetMs = 1000.0 / 60.0;
constexpr double kContentW = 1024, kContentH = 768;
constexpr double kTileRadius = 90;
constexpr int kLines = 4;
const char* kFont = "Calibri";
constexpr double kFontSize = 34;
const char* kTitles[] = {"Biosimilar uptake", "grows in Europe as", "payers push for", "lower prices"};

// Landscape fisheye and levels of detail.
constexpr double kS = 256, kMinOuter = 0.25, kRange = 0.4, kMedium = 0.35, kLarge = 0.45;

double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double loadAverage() {
  double l = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &l) != 1) l = -1;
    std::fclose(f);
  }
  return l;
}

struct Tile {
  double x, y;  // on the tile layer
  int ring;
  platform::GroupPtr group;
  std::vector<platform::TextPtr> lines;
  int lod = -1;
};

// Where everything is in one frame, in content units: the engine run and the floor share it.
struct FrameModel {
  double camX = 0, camY = 0;
  double layerX = 0, layerY = 0, backX = 0, backY = 0;
  static FrameModel at(int f) {
    FrameModel m;
    const double t = f / 60.0;
    m.camX = 420 * std::sin(t * 0.9);
    m.camY = 260 * std::sin(t * 1.3 + 0.5);
    m.layerX = kContentW / 2 - m.camX * 0.8;
    m.layerY = kContentH / 2 - m.camY * 0.8;
    m.backX = kContentW / 2 - m.camX * 0.1;
    m.backY = kContentH / 2 - m.camY * 0.1;
    return m;
  }
};

double fisheye(int ring, double sx, double sy, int& lod) {
  const double d = std::hypot(sx - kContentW / 2, sy - kContentH / 2);
  const double minRing = ring == 1 ? 0.45 : ring == 2 ? 0.35 : kMinOuter;
  double s = minRing;
  if (d <= kS) s = minRing + (kRange - (minRing - kMinOuter)) * (1 - d / kS);
  lod = s >= kLarge ? 2 : s >= kMedium ? 1 : 0;
  return s;
}

std::vector<Tile> layout(int n) {
  std::vector<Tile> tiles;
  const int perRing[] = {3, 7, 10, 20, 30, 30};
  int ring = 0, inRing = 0;
  for (int i = 0; i < n; ++i) {
    if (inRing == perRing[ring]) { ++ring; inRing = 0; }
    const double r = 160 + 220 * ring;
    const double a = 2 * M_PI * inRing / perRing[ring] + ring * 0.4;
    tiles.push_back({r * std::cos(a), r * std::sin(a), ring + 1, nullptr, {}, -1});
    ++inRing;
  }
  return tiles;
}

int linesFor(int lod) { return lod == 2 ? 4 : lod == 1 ? 2 : 1; }

struct Case {
  int tiles, w, h;
  bool oneThread;
  std::string name() const {
    return std::to_string(tiles) + " tiles, " + std::to_string(w) + "x" + std::to_string(h) + ", " +
           (oneThread ? "one thread" : "Qt's default threads");
  }
};

struct Figures {
  double p50 = 0, p99 = 0, unchanged = 0;
  double pictures = 0, resampled = 0;  // per frame: made from content, resampled for a new size
};

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(q * (v.size() - 1) + 0.5))];
}

const platform::Color kTints[] = {{0.2, 0.5, 0.9, 1}, {0.9, 0.3, 0.2, 1}, {0.3, 0.8, 0.4, 1}};

// The engine: the scene as the map builds it, stepped and drawn frame by frame.
class EngineScene {
 public:
  EngineScene(const Case& c, const std::string& resources)
      : engine_(config(c, resources)), target_(c.w, c.h, QImage::Format_ARGB32_Premultiplied), tiles_(layout(c.tiles)) {
    auto background = platform::newGroup();
    platform::newImage(background, "images/mainMenu.png", 2 * kContentW, 2 * kContentH);
    auto layer = platform::newGroup();
    for (double r : {160.0, 380.0, 600.0}) {
      auto ring = platform::newCircle(layer, 0, 0, r);
      ring->setFillColor({0, 0, 0, 0});
      ring->setStrokeColor({1, 1, 1, 0.5});
      ring->setStrokeWidth(2);
    }
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
      auto& t = tiles_[i];
      t.group = platform::newGroup(layer);
      t.group->setCached(true);
      t.group->setPosition(t.x, t.y);
      auto disc = platform::newCircle(t.group, 0, 0, kTileRadius);
      disc->setFillColor({1, 1, 1, 0.9});
      auto pic = platform::newImage(t.group, "images/tileNews.png", 2 * kTileRadius - 12, 2 * kTileRadius - 12);
      pic->setFillColor(kTints[i % 3]);
      for (int k = 0; k < kLines; ++k) {
        auto line = platform::newText(t.group, kTitles[k], 0, -45 + 30 * k, kFont, kFontSize * 0.8);
        line->setFillColor({0.1, 0.2, 0.3, 1});
        t.lines.push_back(line);
      }
    }
    // The map's per-frame work, as its frame listener does it.
    platform::frames::add([this, layer, background](const platform::FrameEvent&) {
      const auto m = FrameModel::at(frame_);
      layer->setPosition(m.layerX, m.layerY);
      background->setPosition(m.backX, m.backY);
      double largest = 0;
      for (auto& t : tiles_) {
        const double sx = m.layerX + t.x, sy = m.layerY + t.y;
        const double half = kTileRadius * 0.7;
        if (sx + half < 0 || sx - half >= kContentW || sy + half < 0 || sy - half >= kContentH) {
          t.group->setVisible(false);
          continue;
        }
        t.group->setVisible(true);
        int lod;
        const double s = fisheye(t.ring, sx, sy, lod);
        t.group->setScale(s);
        if (lod != t.lod) {
          t.lod = lod;
          for (int k = 0; k < kLines; ++k) t.lines[k]->setVisible(k < linesFor(lod));
          t.group->redraw();
        }
        if (s > largest) {
          largest = s;
          t.group->toFront();
        }
      }
    });
  }
  // One frame: the clock's step (and with it the scene's update), then the drawing if needed.
  void frame(int f) {
    frame_ = f;
    engine_.step();
    if (!engine_.needsRender()) return;
    QPainter p(&target_);
    engine_.renderInto(&p);
  }
  const platform::RenderStats& stats() const { return engine_.renderStats(); }

 private:
  static platform::EngineConfig config(const Case& c, const std::string& resources) {
    platform::EngineConfig cfg;
    cfg.resourcesDir = resources;
    cfg.documentsDir = "/tmp";
    cfg.windowWidth = c.w;
    cfg.windowHeight = c.h;
    cfg.seed = 7;
    cfg.startTime = platform::DateTime{2026, 12, 23, 9, 0, 0};
    return cfg;
  }
  platform::Engine engine_;
  QImage target_;
  std::vector<Tile> tiles_;
  int frame_ = 0;
};

QImage tinted(const QImage& src, const platform::Color& t) {
  QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  p.setCompositionMode(QPainter::CompositionMode_Multiply);
  p.fillRect(img.rect(), QColor::fromRgbF(float(t.r), float(t.g), float(t.b)));
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  p.drawImage(0, 0, src);
  return img;
}

// The floor: the same frames from pictures made beforehand at their drawn sizes.
class FloorScene {
 public:
  FloorScene(const Case& c, const std::string& resources)
      : c_(c), k_(c.w / kContentW), target_(c.w, c.h, QImage::Format_ARGB32_Premultiplied), tiles_(layout(c.tiles)) {
    const bool hi = k_ >= 2;
    QImage back(QString::fromStdString(resources + (hi ? "/images/mainMenu@2x.png" : "/images/mainMenu.png")));
    QImage tileSrc(QString::fromStdString(resources + (hi ? "/images/tileNews@2x.png" : "/images/tileNews.png")));
    back.setDevicePixelRatio(1);
    tileSrc.setDevicePixelRatio(1);
    backdrop_ = back.scaled(int(2 * kContentW * k_), int(2 * kContentH * k_), Qt::IgnoreAspectRatio,
                            Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
    for (const auto& t : kTints) sources_.push_back(tinted(tileSrc, t));
    font_ = QFont(kFont);
    font_.setPixelSize(100);
    // The ring circles move but never change size: one picture each.
    for (double r : {160.0, 380.0, 600.0}) {
      const int side = int(std::ceil(2 * (r + 2) * k_)) + 2;
      QImage ring(side, side, QImage::Format_ARGB32_Premultiplied);
      ring.fill(Qt::transparent);
      QPainter p(&ring);
      p.setRenderHint(QPainter::Antialiasing);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.5f), 2 * k_));
      p.drawEllipse(QPointF(side / 2.0, side / 2.0), r * k_, r * k_);
      p.end();
      rings_.push_back(ring);
    }
  }
  // Untimed: every shown tile's picture at its scale of frame f.
  void prepare(int f) {
    m_ = FrameModel::at(f);
    drawn_.clear();
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
      const auto& t = tiles_[i];
      const double sx = m_.layerX + t.x, sy = m_.layerY + t.y, half = kTileRadius * 0.7;
      if (sx + half < 0 || sx - half >= kContentW || sy + half < 0 || sy - half >= kContentH) continue;
      int lod;
      const double s = fisheye(t.ring, sx, sy, lod);
      const double r = kTileRadius * s * k_;
      const int side = int(std::ceil(2 * r)) + 2;
      QImage pic(side, side, QImage::Format_ARGB32_Premultiplied);
      pic.fill(Qt::transparent);
      {
        QPainter p(&pic);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        p.translate(side / 2.0, side / 2.0);
        p.scale(s * k_, s * k_);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.9f));
        p.drawEllipse(QPointF(0, 0), kTileRadius, kTileRadius);
        const double ps = 2 * kTileRadius - 12;
        p.drawImage(QRectF(-ps / 2, -ps / 2, ps, ps), sources_[i % 3]);
        p.setPen(QColor::fromRgbF(0.1f, 0.2f, 0.3f));
        p.setFont(font_);
        for (int line = 0; line < linesFor(lod); ++line) {
          p.save();
          p.translate(0, -45 + 30 * line);
          p.scale(kFontSize * 0.8 / 100, kFontSize * 0.8 / 100);
          p.drawText(QRectF(-1000, -60, 2000, 120), Qt::AlignCenter, kTitles[line]);
          p.restore();
        }
      }
      drawn_.push_back({std::move(pic),
                        QPoint(int(std::lround(sx * k_ - side / 2.0)), int(std::lround(sy * k_ - side / 2.0))), s});
    }
    // Largest on top, as the engine stacks them.
    std::stable_sort(drawn_.begin(), drawn_.end(), [](const Drawn& a, const Drawn& b) { return a.s < b.s; });
  }
  // Timed: the frame drawn from the pictures, none scaled.
  void draw() {
    QPainter p(&target_);  // whole-pixel copies only: no render hints
    p.fillRect(QRect(0, 0, c_.w, c_.h), Qt::black);
    p.drawImage(QPoint(int(std::lround((m_.backX - kContentW) * k_)), int(std::lround((m_.backY - kContentH) * k_))),
                backdrop_);
    for (const auto& ring : rings_)
      p.drawImage(QPoint(int(std::lround(m_.layerX * k_ - ring.width() / 2.0)),
                         int(std::lround(m_.layerY * k_ - ring.height() / 2.0))),
                  ring);
    for (const auto& d : drawn_) p.drawImage(d.at, d.pic);
  }

 private:
  struct Drawn {
    QImage pic;
    QPoint at;
    double s;
  };
  Case c_;
  double k_;  // device pixels per content unit
  QImage target_, backdrop_;
  std::vector<QImage> sources_, rings_;
  QFont font_;
  std::vector<Tile> tiles_;
  FrameModel m_;
  std::vector<Drawn> drawn_;
};

// Engine and floor take turns frame by frame, so both meet the same moments of a shared machine.
Figures run(const Case& c, const std::string& resources, Figures& floor) {
  EngineScene engine(c, resources);
  FloorScene bare(c, resources);
  engine.frame(0);  // the first frame loads the pictures, untimed
  std::vector<double> costs, floorCosts;
  const platform::RenderStats before = engine.stats();
  for (int f = 1; f <= kFrames; ++f) {
    bare.prepare(f);
    double t0 = nowMs();
    bare.draw();
    floorCosts.push_back(nowMs() - t0);
    t0 = nowMs();
    engine.frame(f);
    costs.push_back(nowMs() - t0);
  }
  const platform::RenderStats after = engine.stats();
  // Frames in which nothing changes: the scene is put where it already is.
  std::vector<double> still;
  for (int i = 0; i < 200; ++i) {
    const double t0 = nowMs();
    engine.frame(kFrames);
    still.push_back(nowMs() - t0);
  }
  floor = {percentile(floorCosts, 0.5), percentile(floorCosts, 0.99), 0, 0, 0};
  return {percentile(costs, 0.5), percentile(costs, 0.99), percentile(still, 0.5),
          double(after.pictures - before.pictures) / kFrames, double(after.resampled - before.resampled) / kFrames};
}

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::string resources = ORVENA_RESOURCES;
  const int defaultThreads = QThreadPool::globalInstance()->maxThreadCount();
  std::printf("orvena-bench-map-scene: %d frames a case; frame cost = the engine's update and drawing;\n"
              "floor = bare QPainter drawing of the same frame from pictures made beforehand at their drawn sizes\n",
              kFrames);
  double worst = 0, worstUnchanged = 0;
  std::string worstCase;
  for (int tiles : {20, 40, 100})
    for (auto [w, h] : {std::pair{1024, 768}, std::pair{2048, 1536}})
      for (bool one : {true, false}) {
        const Case c{tiles, w, h, one};
        QThreadPool::globalInstance()->setMaxThreadCount(one ? 1 : defaultThreads);
        Figures floor;
        const Figures e = run(c, resources, floor);
        const double r50 = e.p50 / floor.p50, r99 = e.p99 / floor.p99, ru = e.unchanged / floor.p50;
        std::printf("%-40s p50 %6.3f ms (%.2fx floor %6.3f, %.3f of budget)  p99 %6.3f ms (%.2fx floor %6.3f, %.3f "
                    "of budget)  unchanged %.4f ms (%.4f of floor frame)  per frame %.1f pictures made, %.1f "
                    "resampled  load %.2f\n",
                    c.name().c_str(), e.p50, r50, floor.p50, e.p50 / kBudgetMs, e.p99, r99, floor.p99,
                    e.p99 / kBudgetMs, e.unchanged, ru, e.pictures, e.resampled, loadAverage());
        std::fflush(stdout);
        if (r50 > worst) { worst = r50; worstCase = c.name() + ", p50"; }
        if (r99 > worst) { worst = r99; worstCase = c.name() + ", p99"; }
        worstUnchanged = std::max(worstUnchanged, ru);
      }
  std::printf("targets: every case within 1.5x the floor at p50 and p99; unchanged frame below 0.05 of the floor's "
              "frame; 40 tiles at 1024x768 p99 at most 0.25 of the budget\n");
  std::printf("map scene: worst ratio to the floor %.2f (%s); unchanged frame %.4f of the floor's frame\n", worst,
              worstCase.c_str(), worstUnchanged);
  return 0;
}
