// orvena-bench-map: what a frame of the knowledge map costs (the map's per-frame update and the
// drawing of the frame, raster, offscreen) with 20 and 40 tiles of a real result, at 1024x768 and
// 2048x1536, while panning, pinching and while a tapped tile glides to the centre; and how many
// frames pass from touching an Insight to its first tiles drawn.
// Each frame is measured beside two yardsticks of the same run: the floor, the same frame (every
// object it draws, in its order) drawn from pictures prepared beforehand at their drawn sizes, and
// the 16.7 ms frame budget.
// Pictures are resampled as the window does it, a step ahead on a worker while their scale keeps
// changing; --sync resamples every one on the main thread, as the simulator does.
// By default the floor is drawn right after its pieces were made (they are still in the caches)
// and the frame with what the last frame left there; --cold starts both from memory, reading a
// buffer twice the last-level cache before the frame's update and again before the floor's drawing.
//   orvena-bench-map HOST:PORT [FRAMES] [--sync] [--cold]
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/boot.h"
#include "map/cloudView.h"
#include "map/mapModel.h"
#include "map/mapState.h"
#include "map/mapView.h"
#include "platform/engine.h"
#include "platform/renderer_p.h"
#include "platform/stage.h"
#include "search/searchResponse.h"
#include "shell/run.h"
#include "sim/simulator.h"
#include "stories/tileNews.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Sample {
  double update = 0, draw = 0, floor = 0;
  long drawn = 0, pieces = 0, pictures = 0, resampled = 0;  // objects drawn, floor pieces; made, resampled
  long ahead = 0, nearStep = 0;  // drawn from a step resampled ahead; drawn at a neighbouring step
  long madeAhead = 0;            // pictures made on the worker
  double making = 0, resampling = 0;                         // ms of the frame spent on those
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

template <class F>
bool pumpUntil(sim::Simulator& s, F cond, int limitMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > limitMs) return false;
    s.engine().processEvents();
    QThread::msleep(1);
  }
  return true;
}

bool anyTileDrawn() {
  for (const auto& t : mapModel::model().tiles)
    if (t.show && t.story->group->isVisible()) return true;
  return false;
}

// The floor: the same frame, the same objects in the same order, each drawn from a picture made
// beforehand (untimed) from its content at exactly its drawn size and copied at a whole pixel with
// its opacity, by a painter with no render hints. Like the frame, it clears the window first
// unless the first piece is opaque over all of it.
struct Floor {
  std::vector<platform::renderer::Piece> pieces;
  bool clear = true;
  void prepareFrame(sim::Simulator& s, const QSize& window) {
    pieces = platform::renderer::pieces(s.engine().state());
    clear = true;
    if (pieces.empty()) return;
    const auto& first = pieces.front();
    if (first.opacity < 1 || !QRect(first.at, first.picture.size()).contains(QRect(QPoint(0, 0), window))) return;
    const QImage& pic = first.picture;
    for (int y = 0; y < pic.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(pic.constScanLine(y));
      for (int x = 0; x < pic.width(); ++x)
        if (qAlpha(row[x]) != 255) return;
    }
    clear = false;
  }
  void draw(QImage& target) const {
    QPainter p(&target);
    if (clear) p.fillRect(target.rect(), Qt::black);
    for (const auto& piece : pieces) {
      p.setOpacity(piece.opacity);
      p.drawImage(piece.at, piece.picture);
    }
  }
};

// Reads a buffer twice the size of the last-level cache, so that what follows starts from memory.
void evictCaches() {
  static std::vector<unsigned char> buffer(64u << 20, 1);
  static volatile unsigned sink = 0;
  unsigned sum = 0;
  for (std::size_t i = 0; i < buffer.size(); i += 64) sum += buffer[i];
  sink = sink + sum;
}

// One frame measured: the map's update, then the drawing; the floor of the same frame after it.
Sample frame(sim::Simulator& s, QImage& img, Floor& floor, bool cold) {
  Sample out;
  const auto before = s.engine().renderStats();
  if (cold) evictCaches();
  const auto t0 = Clock::now();
  s.engine().step(platform::kFrameMs);
  const auto t1 = Clock::now();
  {
    QPainter p(&img);
    s.engine().renderInto(&p);
  }
  const auto t2 = Clock::now();
  floor.prepareFrame(s, img.size());
  if (cold) evictCaches();
  const auto t2b = Clock::now();
  floor.draw(img);
  const auto t3 = Clock::now();
  out.update = ms(t1 - t0);
  out.draw = ms(t2 - t1);
  out.floor = ms(t3 - t2b);
  const auto& after = s.engine().renderStats();
  out.drawn = after.drawn;
  out.pieces = long(floor.pieces.size());
  out.pictures = after.pictures - before.pictures;
  out.resampled = after.resampled - before.resampled;
  out.ahead = after.drawnAhead - before.drawnAhead;
  out.nearStep = after.drawnNear - before.drawnNear;
  out.madeAhead = after.madeAhead - before.madeAhead;
  out.making = after.makingMs - before.makingMs;
  out.resampling = after.resamplingMs - before.resamplingMs;
  return out;
}

void report(const char* size, int tiles, const char* phase, const std::vector<Sample>& v) {
  std::vector<double> total, floor, update;
  double drawn = 0, pieces = 0, pictures = 0, resampled = 0, making = 0, resampling = 0, ahead = 0, nearStep = 0, madeAhead = 0;
  for (const auto& x : v) {
    making += x.making / double(v.size());
    resampling += x.resampling / double(v.size());
    drawn += double(x.drawn) / double(v.size());
    pieces += double(x.pieces) / double(v.size());
    pictures += double(x.pictures) / double(v.size());
    resampled += double(x.resampled) / double(v.size());
    ahead += double(x.ahead) / double(v.size());
    nearStep += double(x.nearStep) / double(v.size());
    madeAhead += double(x.madeAhead) / double(v.size());
    total.push_back(x.update + x.draw);
    floor.push_back(x.floor);
    update.push_back(x.update);
  }
  const double p50 = percentile(total, 0.5), p99 = percentile(total, 0.99);
  const double f50 = percentile(floor, 0.5), f99 = percentile(floor, 0.99);
  std::printf("%-10s %3d tiles  %-7s  frame p50 %6.2f ms  p99 %6.2f ms | floor p50 %6.2f p99 %6.2f | "
              "x floor p50 %5.2f p99 %5.2f | of budget p50 %4.2f p99 %4.2f | update p50 %5.2f ms | a frame: %.0f "
              "drawn, %.0f floor pieces, %.2f pictures made (%.2f ms), %.2f resampled (%.2f ms), %.2f resampled ahead, %.2f at a "
              "neighbouring step, %.2f made on the worker\n",
              size, tiles, phase, p50, p99, f50, f99, f50 > 0 ? p50 / f50 : 0, f99 > 0 ? p99 / f99 : 0,
              p50 / 16.7, p99 / 16.7, percentile(update, 0.5), drawn, pieces, pictures, making, resampled, resampling, ahead, nearStep, madeAhead);
  // The frames that made and resampled nothing on the main thread: what the frame adds to the
  // floor's copies when it only copies.
  std::vector<double> plainTotal, plainDraw, plainUpdate, plainFloor;
  for (const auto& x : v)
    if (x.pictures == 0 && x.resampled == 0) {
      plainTotal.push_back(x.update + x.draw);
      plainDraw.push_back(x.draw);
      plainUpdate.push_back(x.update);
      plainFloor.push_back(x.floor);
    }
  const double q50 = percentile(plainTotal, 0.5), g50 = percentile(plainFloor, 0.5);
  std::printf("%-10s %3d tiles  %-7s  frames that made and resampled nothing on the main thread: %zu of %zu, frame p50 "
              "%6.3f ms (update %5.3f, drawing %5.3f) | floor p50 %6.3f | x floor p50 %5.2f\n",
              size, tiles, phase, plainTotal.size(), v.size(), q50, percentile(plainUpdate, 0.5),
              percentile(plainDraw, 0.5), g50, g50 > 0 ? q50 / g50 : 0);
  std::fflush(stdout);
}

platform::XmlNode merged(const search::Document& a, const search::Document& b) {
  platform::XmlNode doc = *a;
  for (auto& c : doc.children)
    if (c.name == "channel")
      for (const auto* item : search::resultItems(b)) c.children.push_back(*item);
  return doc;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  if (qEnvironmentVariableIsSet("ONE")) QThreadPool::globalInstance()->setMaxThreadCount(1);
  if (argc < 2) {
    std::fprintf(stderr, "usage: orvena-bench-map HOST:PORT [FRAMES] [--sync] [--cold]\n");
    return 2;
  }
  const std::string host = argv[1];
  const int frames = argc > 2 ? std::max(20, std::atoi(argv[2])) : 240;
  bool sync = false, cold = false;
  for (int i = 3; i < argc; ++i) {
    sync = sync || std::string(argv[i]) == "--sync";
    cold = cold || std::string(argv[i]) == "--cold";
  }
  std::printf("orvena-bench-map: search service %s, %d frames a phase; frame = update + raster drawing of the "
              "whole window;\nfloor = the same objects in the same order copied from pictures prepared beforehand at their drawn sizes; budget = 16.7 ms\n"
              "pictures whose scale changes: %s\n"
              "caches: %s\n\n",
              host.c_str(), frames, sync ? "resampled on the main thread (--sync)" : "resampled a step ahead on a worker, as the window does",
              cold ? "both from memory (--cold): 64 MB read before the frame's update and again between the floor's preparation and its drawing"
                   : "the floor drawn right after its pieces were made, the frame after the last frame's floor");

  const struct {
    int w, h;
    const char* name;
  } sizes[] = {{1024, 768, "1024x768"}, {2048, 1536, "2048x1536"}};
  for (const auto& size : sizes) {
    sim::Options o;
    o.width = size.w;
    o.height = size.h;
    o.seed = 7;
    o.edition = platform::Json{{"probeURL", "http://127.0.0.1:9/"}, {"serverName", host}};
    sim::Simulator s(o);
    s.engine().setResampleAhead(!sync);
    s.frames(2);
    const auto slot = s.dump()["mainMenu"]["slots"];

    // Touch to first tiles: events are let through between frames, as the window's loop does.
    auto openInsight = [&](int i) {
      s.tap(slot[i]["x"].get<double>(), slot[i]["y"].get<double>());
      int n = 0;
      QElapsedTimer t;
      t.start();
      while (!anyTileDrawn() && t.elapsed() < 15000) {
        QThread::msleep(2);  // a frame's worth of wall time for the answer to come in
        s.engine().processEvents();
        s.frames(1);
        ++n;
      }
      return anyTileDrawn() ? n : -1;
    };
    const int first2 = openInsight(1);
    const auto second = mapModel::model().storedResults;
    s.keyBack();
    s.frames(2);
    const int first1 = openInsight(0);
    const auto firstDoc = mapModel::model().storedResults;
    std::printf("%-10s touch to first tiles: %d frames (Insight 1), %d frames (Insight 2); target 6\n", size.name,
                first1, first2);
    if (!firstDoc || !second) {
      std::fprintf(stderr, "orvena-bench-map: no results from %s\n", host.c_str());
      return 1;
    }

    QImage img(size.w, size.h, QImage::Format_ARGB32_Premultiplied);
    for (int count : {20, 40}) {
      if (count == 40) {
        auto doc = std::make_shared<platform::XmlNode>(merged(firstDoc, second));
        cloudView::reset();
        cloudView::state().search->numItemsToShow = 40;
        cloudView::displayData(doc);
      }
      s.frames(60);
      Floor floor;
      const auto& tiles = mapModel::model().tiles;
      const int shown = int(std::count_if(tiles.begin(), tiles.end(), [](const auto& t) { return t.show; }));
      using P = platform::TouchEvent::Phase;
      auto& e = s.engine();
      std::vector<Sample> pan, pinch, glide;
      // Panning: one finger back and forth across the map, a move each frame.
      e.touch(P::Began, 1, 300, 400);
      for (int i = 0; i < frames; ++i) {
        const double x = 300 + 200 * std::sin(i * 0.05), y = 400 + 120 * std::sin(i * 0.031);
        e.touch(P::Moved, 1, x, y);
        pan.push_back(frame(s, img, floor, cold));
      }
      e.touch(P::Ended, 1, 300, 400);
      // Pinching: two fingers spreading and closing about the centre.
      e.touch(P::Began, 1, 412, 384);
      e.touch(P::Began, 2, 612, 384);
      for (int i = 0; i < frames; ++i) {
        const double d = 200 + 120 * std::sin(i * 0.04);
        e.touch(P::Moved, 1, 512 - d / 2, 384);
        e.touch(P::Moved, 2, 512 + d / 2, 384);
        pinch.push_back(frame(s, img, floor, cold));
      }
      e.touch(P::Ended, 1, 412, 384);
      e.touch(P::Ended, 2, 612, 384);
      s.frames(30);
      // Gliding: tap tiles away from the centre, one after another, measuring the glides.
      for (std::size_t k = 0; int(glide.size()) < frames && k < 4 * tiles.size(); ++k) {
        const auto& t = tiles[k % tiles.size()];
        const auto c = mapView::drawnCentre(t);
        const double cx = c.x, cy = c.y;
        if (!t.show || !t.story->group->isVisible() || std::hypot(cx - 512, cy - 384) < 150 || cx < 60 || cx > 960 ||
            cy < 60 || cy > 700)
          continue;
        s.tap(cx, cy);
        while (mapModel::model().gliding && int(glide.size()) < frames) glide.push_back(frame(s, img, floor, cold));
      }
      report(size.name, shown, "pan", pan);
      report(size.name, shown, "pinch", pinch);
      report(size.name, shown, "glide", glide);
    }
    std::printf("\n");
  }
  std::printf("targets: frame within 1.5 x floor; at 1024x768 with 40 tiles p99 at most 0.25 of the budget on a "
              "machine at rest; first tiles within 6 frames\n");
  return 0;
}
