#pragma once
// Engine internals shared by the platform's own sources. Qt lives only here and below.
#include <QFont>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QHash>
#include <QNetworkAccessManager>
#include <QPixmap>

#include <map>
#include <memory>
#include <random>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/stage.h"

namespace platform {

// The scene item behind every display object; it draws from its owner's fields.
struct DisplayObject::Node : public QGraphicsItem {
  explicit Node(DisplayObject* o) : owner(o) {}
  ~Node() override;
  QRectF boundingRect() const override;
  void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;
  QRectF geometry() const;  // the object's own rectangle in local coordinates
  void geometryWillChange() { prepareGeometryChange(); }
  DisplayObject* owner;
  QRectF clip;  // groups: clip rectangle, empty for none
};

struct Engine::State {
  EngineConfig cfg;
  std::unique_ptr<QGraphicsScene> scene;
  GroupPtr root;
  stage::Metrics metrics;

  double time = 0;
  long frame = 0;
  int nextId = 1;
  std::map<int, frames::Listener> frameListeners;
  struct Timer { double due; std::function<void()> fn; };
  std::map<int, Timer> timers;
  struct Tween {
    std::weak_ptr<DisplayObject> obj;
    tween::Props p;
    double start = 0;  // clock time the tween was made
    bool begun = false;
    double from[6] = {0, 0, 0, 0, 0, 0};
  };
  std::map<int, Tween> tweens;

  std::map<int, std::weak_ptr<DisplayObject>> focus;
  std::map<int, std::pair<double, double>> touchStart;
  std::map<int, TouchHandler> runtimeTouch;
  std::map<int, std::function<bool(const input::KeyEvent&)>> keyListeners;
  std::map<int, std::function<void(const input::ResizeEvent&)>> resizeListeners;
  std::map<int, std::function<void(input::AppEvent)>> systemListeners;

  std::unique_ptr<QNetworkAccessManager> nam;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  int inFlight = 0;
  std::vector<RequestRecord> requests;

  std::optional<PendingAlert> alert;
  std::function<void(int)> alertHandler;
  bool activity = false;
  std::vector<std::string> openedURLs;
  std::vector<native::Mail> mails;
  bool exitRequested = false;
  std::function<void()> exitHandler;

  std::vector<std::string> events;
  std::string analyticsKey;
  std::vector<std::string> soundFiles;
  std::vector<std::string> soundsPlayed;
  std::unordered_map<int, std::shared_ptr<QObject>> soundEffects;
  std::mt19937_64 rng;
  long long startEpoch = 0;  // local time at clock zero, as epoch seconds of the calendar

  QHash<QString, QPixmap> pixmaps;  // by file + tint + resolution
  std::map<std::string, QFont> fonts;
  std::map<std::string, double> lineHeights, ascents;  // at the reference size
  double ascent(const std::string& font);

  void computeMetrics();
  QPixmap pixmap(const std::string& file, const Color& tint);
  const QFont& font(const std::string& name);
  bool hiRes() const;
};

Engine::State& engineState();  // the current engine's state; aborts when there is none
bool haveEngine();

// Text fonts are made at a reference pixel size and scaled, so any fractional size draws exactly.
inline constexpr double kFontRefPx = 100.0;

}  // namespace platform
