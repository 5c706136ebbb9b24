// orvena-bench-bare-window: the smallest Qt widgets window, for the window benchmark to set the
// real app beside. It fills itself black and, like orvena with ORVENA_REPORT_FIRST_FRAME set,
// prints "first frame <microseconds since the epoch>" on stderr when its first paint is done.
//   orvena-bench-bare-window [WxH]
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {
long long epochMicros() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

class Bare : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (reported_) return;
    reported_ = true;
    std::fprintf(stderr, "first frame %lld\n", epochMicros());
  }

 private:
  bool reported_ = false;
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int w = 1024, h = 768;
  if (argc > 1 && std::sscanf(argv[1], "%dx%d", &w, &h) != 2) {
    std::fprintf(stderr, "usage: orvena-bench-bare-window [WxH]\n");
    return 2;
  }
  Bare window;
  window.setWindowTitle("bare");
  window.resize(w, h);
  window.show();
  return app.exec();
}
