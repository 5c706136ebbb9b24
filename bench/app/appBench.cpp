// orvena-bench-app: the app built anew to its first drawn frame inside a process that has already
// built it once (fonts, pictures and libraries warm: not the start a user meets, which the window
// benchmark bench/window/run_window_bench.sh measures from exec), createWrappedText of a
// 10 kB story, and a frame of that story scrolling in the story popup's masked view. Times on
// these machines drift, so each result is printed as a ratio to a reference measured in the same
// run: a render of an empty stage, a plain copy and split of the same text, and the same scrolling
// frame clipped to a rectangle without the mask's fade.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/boot.h"
#include "controls/textAndImages.h"
#include "platform/engine.h"
#include "platform/scrollView.h"
#include "platform/stage.h"
#include "sim/simulator.h"

namespace {

sim::Options startOptions() {
  sim::Options o;  // a fresh temporary documents folder each time: a first start
  o.now = platform::DateTime{2026, 12, 23, 9, 7, 5};
  o.seed = 7;
  // Nothing is asked of the network at start-up; should it be, only a dead loopback port.
  o.edition = platform::Json{{"probeURL", "http://127.0.0.1:9/"}, {"serverName", "127.0.0.1:9"}};
  return o;
}

void render(const platform::Engine& e, QImage& img) {
  QPainter p(&img);
  e.renderInto(&p);
}

void BM_WarmRebuildToFirstFrame(benchmark::State& st) {
  QImage img(1024, 768, QImage::Format_ARGB32_Premultiplied);
  // One start beforehand, untimed: the first in a process also loads the font database.
  {
    sim::Simulator warm(startOptions());
    render(warm.engine(), img);
  }
  for (auto _ : st) {
    const auto t0 = std::chrono::steady_clock::now();
    auto s = std::make_unique<sim::Simulator>(startOptions());
    s->frames(1);
    render(s->engine(), img);
    const auto t1 = std::chrono::steady_clock::now();
    st.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    s.reset();  // tearing down is not part of start-up
  }
}
BENCHMARK(BM_WarmRebuildToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_EmptyStageRender(benchmark::State& st) {
  platform::EngineConfig cfg;
  cfg.resourcesDir = boot::defaultResourcesDir();
  platform::Engine engine(cfg);
  QImage img(1024, 768, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : st) {
    render(engine, img);
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_EmptyStageRender)->Unit(benchmark::kMillisecond)->MinTime(0.3);

// About 10 kB of story text in paragraphs, the same every run.
const std::string& storyText() {
  static const std::string text = [] {
    const char* words[] = {"monoclonal", "antibodies", "biosimilar", "the", "trial", "showed", "a", "marked",
                           "improvement", "in", "overall", "survival", "for", "patients", "with", "metastatic",
                           "disease,", "while", "regulators", "reviewed", "interchangeability", "data", "and",
                           "pricing.", "Investigators", "reported", "well-tolerated", "dosing", "of"};
    std::string t;
    unsigned x = 12345;
    int sinceBreak = 0;
    while (t.size() < 10 * 1024) {
      x = x * 1103515245u + 12345u;
      t += words[(x >> 16) % (sizeof words / sizeof *words)];
      if (++sinceBreak > 60 && (x & 7) == 0) {
        t += "\n\n";
        sinceBreak = 0;
      } else {
        t += ' ';
      }
    }
    t.resize(10 * 1024);
    return t;
  }();
  return text;
}

void BM_CreateWrappedText10k(benchmark::State& st) {
  platform::EngineConfig cfg;
  cfg.resourcesDir = boot::defaultResourcesDir();
  platform::Engine engine(cfg);
  const std::string& text = storyText();
  std::size_t lines = 0;
  for (auto _ : st) {
    // The story popup's settings: size 29, 40 characters a line, up to 1000 lines.
    auto g = textAndImages::createWrappedText(text, "Calibri", 29, {0, 0, 0}, 40, 1000);
    lines = g->numChildren();
    g->removeSelf();
  }
  st.counters["lines"] = double(lines);
}
BENCHMARK(BM_CreateWrappedText10k)->Unit(benchmark::kMicrosecond)->MinTime(0.3);

void BM_CopyAndSplit10k(benchmark::State& st) {
  const std::string& text = storyText();
  for (auto _ : st) {
    std::string copy = text;
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    for (std::size_t i = 0; i <= copy.size(); ++i)
      if (i == copy.size() || copy[i] == ' ' || copy[i] == '\n') {
        pieces.emplace_back(copy, pos, i - pos);
        pos = i + 1;
      }
    benchmark::DoNotOptimize(pieces.data());
  }
}
BENCHMARK(BM_CopyAndSplit10k)->Unit(benchmark::kMicrosecond)->MinTime(0.3);

// One frame of the story popup's text moving under the finger: the landscape text area with
// its mask (or, masked == false, only its rectangle), the 10 kB story in it, a step of scroll,
// then the whole stage drawn.
void storyScrollFrames(benchmark::State& st, bool masked) {
  platform::EngineConfig cfg;
  cfg.resourcesDir = boot::defaultResourcesDir();
  platform::Engine engine(cfg);
  platform::ScrollViewOptions o;
  o.left = 22;
  o.top = 142;
  o.width = 636;
  o.height = 516;
  o.friction = 0.8;
  if (masked) o.maskFile = "images/scrollMask_596x480.png";
  o.maskWidth = 596;
  o.maskHeight = 480;
  auto view = platform::ScrollView::create(nullptr, o);
  auto text = textAndImages::createWrappedText(storyText(), "Calibri", 29, {0, 0, 0}, 40, 1000, false, false, view->content());
  text->setPosition(50, 50);
  view->setContentHeight(100 + text->height());
  QImage img(1024, 768, QImage::Format_ARGB32_Premultiplied);
  double step = 7;
  for (auto _ : st) {
    if (view->scrollY() + step > view->maxScrollY() || view->scrollY() + step < 0) step = -step;
    view->scrollBy(-step);
    render(engine, img);
    benchmark::DoNotOptimize(img.constBits());
  }
  st.counters["lines"] = double(text->numChildren());
}
void BM_StoryScrollFrameMasked(benchmark::State& st) { storyScrollFrames(st, true); }
void BM_StoryScrollFrameClipped(benchmark::State& st) { storyScrollFrames(st, false); }
BENCHMARK(BM_StoryScrollFrameMasked)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_StoryScrollFrameClipped)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The console report, keeping each benchmark's mean real time per iteration in seconds.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        seconds[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
  }
  std::map<std::string, double> seconds;
};

// The mean time of the benchmark of that name (its options follow the name); < 0 when not run.
double secondsOf(const RatioReporter& rep, const std::string& name) {
  for (const auto& [n, s] : rep.seconds)
    if (n == name || n.rfind(name + "/", 0) == 0) return s;
  return -1;
}

void printRatio(const RatioReporter& rep, const std::string& what, const std::string& name,
                const std::string& refWhat, const std::string& ref) {
  const double a = secondsOf(rep, name), b = secondsOf(rep, ref);
  if (a < 0 || b <= 0) return;
  std::printf("%-36s %9.3f ms = %7.1f x %s (%.3f ms)\n", what.c_str(), a * 1e3, a / b, refWhat.c_str(), b * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  benchmark::Initialize(&argc, argv);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  std::printf("\n");
  printRatio(rep, "warm rebuild to the first frame", "BM_WarmRebuildToFirstFrame", "an empty stage render",
             "BM_EmptyStageRender");
  printRatio(rep, "createWrappedText of a 10 kB story", "BM_CreateWrappedText10k", "a copy and split of it",
             "BM_CopyAndSplit10k");
  printRatio(rep, "a frame of the story scrolling, masked", "BM_StoryScrollFrameMasked", "the same frame clipped",
             "BM_StoryScrollFrameClipped");
  const double frame = secondsOf(rep, "BM_StoryScrollFrameMasked");
  if (frame > 0)
    std::printf("%-36s %9.3f ms = %7.2f x the 16.7 ms frame budget\n", "a frame of the story scrolling, masked",
                frame * 1e3, frame * 1e3 / 16.7);
  benchmark::Shutdown();
  return 0;
}
