// orvena-bench-bare-window: the smallest Qt widgets window, for the window benchmark to set the
// real app beside. It fills itself black and, like orvena with ORVENA_REPORT_FIRST_FRAME set,
// prints "first frame <microseconds since the epoch>" on stderr when its first paint is done.
// With --pulse it is the yardstick of one hint pulsing: a 60-unit square near the top right corner
// that fades and slides a little, repainted 60 times a second where it was and is, nothing else.
//   orvena-bench-bare-window [WxH] [--pulse]
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {
long long epochMicros() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

class Bare : public QWidget {
 public:
  void pulse() {
    auto* t = new QTimer(this);
    t->setTimerType(Qt::PreciseTimer);
    connect(t, &QTimer::timeout, this, [this] {
      phase_ += 0.04;
      const QRect before = square();
      update(before.united(square()));
    });
    t->start(16);
    pulsing_ = true;
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.fillRect(e->rect(), Qt::black);
    if (pulsing_) {
      p.setOpacity(0.75 + 0.25 * std::sin(phase_));
      p.fillRect(square(), QColor(255, 200, 40));
    }
    if (reported_) return;
    reported_ = true;
    std::fprintf(stderr, "first frame %lld\n", epochMicros());
  }

 private:
  QRect square() const { return QRect(width() - 80 - int(10 * std::sin(std::fmod(phase_, M_PI))), 105, 60, 60); }
  bool reported_ = false;
  bool pulsing_ = false;
  double phase_ = 0;
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int w = 1024, h = 768;
  bool pulse = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pulse") == 0) pulse = true;
    else if (std::sscanf(argv[i], "%dx%d", &w, &h) != 2) {
      std::fprintf(stderr, "usage: orvena-bench-bare-window [WxH] [--pulse]\n");
      return 2;
    }
  }
  Bare window;
  if (pulse) window.pulse();
  window.setWindowTitle("bare");
  window.resize(w, h);
  window.show();
  return app.exec();
}
