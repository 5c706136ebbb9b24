#pragma once
// Engine internals shared by the platform's own sources. Qt lives only here and below.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QTransform>
#include <QHash>
#include <QNetworkAccessManager>
#include <QPixmap>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <vector>
#include <memory>
#include <random>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/stage.h"

namespace platform {

struct AccessibilityState;  // accessibility.cpp's
namespace renderer {
struct ResampleJob;  // renderer.cpp's
struct MakeJob;
class Resampler;
}  // namespace renderer

// What the engine keeps behind every display object: its clip and the pictures it is drawn from.
struct DisplayObject::Node {
  QRectF clip;          // groups: clip rectangle in local coordinates, empty for none
  // Groups with a clip: a picture whose alpha fades the children, stretched over maskRect (local).
  std::string maskFile;
  QRectF maskRect;
  bool cached = false;  // groups: drawn as one picture
  // The content rasterised (texts, cached groups) or loaded (images); toPicture maps local
  // coordinates to its pixels. Remade when the content changes or its scale no longer fits.
  QImage picture;
  QTransform toPicture;
  double pictureScale = 0;  // picture pixels per local unit (texts, cached groups)
  // A picture grown past while it moves is made again in a later frame, when the frame's share of
  // making falls to it or the object rests, at the scale chosen when it grew past (0: none due).
  double dueScale = 0;
  double lastDrawnScale = 0;  // the drawn scale, in the frame lastFrame
  long lastDrawnFrame = -1;
  QTransform lastDrawnM;      // and the whole transform to device pixels
  // While it moves, its picture is made on the renderer's worker from a copy of what it draws;
  // meanwhile it is drawn from the picture it has. Let go when its content changes again.
  std::shared_ptr<renderer::MakeJob> making;
  int framesWaiting = 0;  // frames drawn from a stand-in in a row
  bool pictureValid = false;
  QImage source;           // images: the file's picture, tinted
  long pictureEpoch = -1;  // the window resolution the picture (images: the source) was made for
  // The picture resampled for one device transform, when it cannot be copied as it is.
  QImage shown;
  QTransform shownLinear;
  QPointF shownOffset;
  bool shownValid = false;
  // While its drawn scale keeps changing: the scale it was drawn at last (exact, and in which
  // frame), and the next step being resampled on the renderer's worker.
  QTransform lastLinear;
  long lastFrame = -1;
  std::shared_ptr<renderer::ResampleJob> ahead;
  // A picture larger than the window and copied in more than one frame (the map's backdrop), cut
  // into columns so that the part that shows is read as contiguous memory: cut from the picture
  // whose cacheKey is stripsKey (a resampled one is then let go); stripsSeen is the one copied last.
  std::vector<QImage> strips;
  qint64 stripsKey = 0, stripsSeen = 0;
  QSize stripsSize;
  bool stripsOpaque = false;
  // Its own rectangle united with its children's (localExtent), kept until it or anything
  // inside changes: the map asks for every tile's bounds several times a frame.
  QRectF extent;
  bool extentAny = false, extentValid = false;
  // Where the object was last found drawn (window pixels), valid while rectEpoch holds.
  QRectF lastRect;
  long lastRectEpoch = -1;
  long damageSerial = -1;  // the render it was listed as damaged for
};

struct Engine::State {
  EngineConfig cfg;
  GroupPtr root;
  bool dirty = true;        // something drawn changed since the last render
  // What the next render must repaint: the objects changed since the last one, or everything.
  // Any change to a group, the window or a cached group's content repaints everything.
  bool fullDamage = true;
  long rectEpoch = 0;       // bumped when a group changes: every object's last rect is stale
  long damageSerial = 0;    // bumped by each render
  std::vector<std::weak_ptr<const DisplayObject>> damaged;
  bool inStep = false;      // a frame is running
  bool changedInStep = false;  // something drawn changed during the last frame
  std::function<void()> wake;  // the window's: something outside a frame wants frames
  // Marks a drawn change: a frame is needed, and outside a frame the window is woken first.
  void touched() {
    if (inStep) changedInStep = true;
    else if (wake) wake();
    dirty = true;
  }
  void wakeOutsideStep() {
    if (!inStep && wake) wake();
  }
  long pictureEpoch = 0;    // bumped when the picture set changes (resolution)
  RenderStats stats;
  stage::Metrics metrics;
  // Pictures whose drawn scale keeps changing are resampled a step ahead on a worker thread.
  bool resampleAhead = false;
  // When something drawn last moved: an object first drawn soon after is drawn while things move.
  std::chrono::steady_clock::time_point movedAt{};
  std::shared_ptr<renderer::Resampler> resampler;  // started on first use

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
  std::map<int, std::function<void(const input::PinchEvent&)>> pinchListeners;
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

  std::shared_ptr<AccessibilityState> accessibility;  // made on first use

  std::vector<std::string> events;
  std::string analyticsKey;
  std::vector<std::string> soundFiles;
  std::vector<std::string> soundsPlayed;
  std::unordered_map<int, std::shared_ptr<void>> soundEffects;  // the player module's, by sound
  std::mt19937_64 rng;
  long long startEpoch = 0;  // local time at clock zero, as epoch seconds of the calendar

  QHash<QString, QImage> pictures;  // by file + tint, at the current resolution
  // Files being decoded on threads of their own, started as their images are made.
  QHash<QString, std::shared_future<QImage>> decoding;
  void prefetch(const std::string& file);
  std::map<std::string, QFont> fonts;
  std::map<std::string, double> lineHeights, ascents;  // at the reference size
  double ascent(const std::string& font);

  void computeMetrics();
  const QImage& picture(const std::string& file, const Color& tint);
  const QFont& font(const std::string& name);
  bool hiRes() const;
};

QColor toQColor(const Color& c);
inline QString toQString(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// An object's own rectangle in its local coordinates (empty for groups), the transform from
// its local coordinates to its parent's, and to content coordinates.
QRectF ownRect(const DisplayObject& o);
QTransform localTransform(const DisplayObject& o);
QTransform contentTransform(const DisplayObject& o);
// The object's own rectangle united with its children's, in its local coordinates; any is
// false when there is nothing.
QRectF localExtent(const DisplayObject& o, bool& any);

Engine::State& engineState();  // the current engine's state; aborts when there is none
bool haveEngine();
// The app's window (native dialogs are centred on it), or none offscreen.
class QWidget* hostWidget();

// A text font by its name (family, "-Bold"), at the reference size, one kept per name in `fonts`,
// so that a thread other than the main one can keep fonts of its own.
const QFont& fontIn(std::map<std::string, QFont>& fonts, const std::string& name);

// Text fonts are made at a reference pixel size and scaled, so any fractional size draws exactly.
inline constexpr double kFontRefPx = 100.0;

}  // namespace platform
