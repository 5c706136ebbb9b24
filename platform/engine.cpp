/*
 * Drives an app's frames, input and output around one State, which holds the clock, the scene
 * root, timers, tweens, listeners and caches. A host calls step for each frame: it moves the clock
 * on, then runs due timers, tweens and frame listeners in that order. Touches, keys and resizes
 * come in through Engine methods, which pass them to scene objects or registered handlers. The
 * free functions for timers, tweens, input, alerts and sound reach the same State through a global
 * pointer to the current engine, so an Engine must be built before they are used. For painting,
 * damage tells what area changed and renderInto draws it.
 */
#include "platform/engine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QAbstractButton>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPushButton>
#include <QImage>
#include <QLibrary>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/engine_p.h"
#include "platform/input.h"
#include "platform/native.h"
#include "platform/renderer_p.h"
#include "platform/scrollView.h"
#include "platform/stage.h"
#include "platform/storage.h"
#include "platform/textField.h"

namespace platform {

namespace {
// Set by the constructor, so the engine built last is the current one; the destructor clears it
// only if it still points to the engine being destroyed.
Engine* gCurrent = nullptr;
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

// Aborts rather than returning null, so callers use the reference unchecked. Code that may run
// after the engine has gone, such as cancelling a timer from a destructor, asks haveEngine first.
Engine::State& engineState() {
  if (!gCurrent) {
    std::fprintf(stderr, "orvena: platform used without an engine\n");
    std::abort();
  }
  return gCurrent->state();
}
bool haveEngine() { return gCurrent != nullptr; }

// ---- State ----

void Engine::State::computeMetrics() {
  auto& m = metrics;
  // At least 1, so that a window of zero size cannot make the scale zero and the divisions below
  // infinite.
  m.windowWidth = std::max(1, cfg.windowWidth);
  m.windowHeight = std::max(1, cfg.windowHeight);
  // A square window counts as landscape.
  const bool portrait = m.windowHeight > m.windowWidth;
  m.contentWidth = portrait ? 768 : 1024;
  m.contentHeight = portrait ? 1024 : 768;
  // The smaller ratio fits the whole content in the window; the other axis gets a margin. A
  // 2560x1536 window has ratios 2.5 and 2, so the scale is 2 and the window spans 1280x768 content
  // units. That gives originX = -(1280 - 1024) / 2 = -128 and originY = 0.
  const double scale = std::min(m.windowWidth / m.contentWidth, m.windowHeight / m.contentHeight);
  // Content units per window pixel, the inverse of the scale: 0.5 when one unit covers two pixels.
  m.contentScaleX = m.contentScaleY = 1.0 / scale;
  m.originX = -(m.windowWidth / scale - m.contentWidth) / 2;
  m.originY = -(m.windowHeight / scale - m.contentHeight) / 2;
  m.originX += 0.0;  // no negative zero in the metrics
  m.originY += 0.0;
}

bool Engine::State::hiRes() const {
  // The left side is device pixels per content unit: a pixel ratio of 1 over a content scale of
  // 0.5 gives 2.
  return cfg.devicePixelRatio / metrics.contentScaleX >= stage::kHighResThreshold;
}

QColor toQColor(const Color& c) {
  // Rounds before clamping: 0.5 gives 127.5 and so 128, while 1.2 gives 306 and is held at 255.
  auto ch = [](double v) { return std::clamp(int(std::lround(v * 255)), 0, 255); };
  return QColor(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

namespace {
// A picture file's path: the "@2x" one when asked for and the window has the pixels for it.
QString picturePath(const std::string& dir, const std::string& file, bool hi, bool twoX) {
  QString path = qs(dir) + "/" + qs(file);
  // Asking for "@2x" when the window lacks the pixels gives an empty path, which decodePicture
  // skips in favour of its fallback.
  if (!hi || !twoX) return twoX ? QString() : path;
  const int dot = path.lastIndexOf('.');
  path.insert(dot < 0 ? path.size() : dot, "@2x");
  return path;
}

// Decodes a picture (the first path that loads) into the format the raster engine copies fastest.
// It touches nothing shared, so it may run on any thread.
QImage decodePicture(const QString& first, const QString& fallback) {
  QImage pm;
  if (!first.isEmpty()) pm.load(first);
  if (pm.isNull()) pm.load(fallback);
  // A null image tells the caller that neither path could be loaded.
  if (pm.isNull()) return pm;
  pm.setDevicePixelRatio(1);  // Qt marks "@2x" files as 2; we size pictures ourselves
  return pm.convertToFormat(pm.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}
}  // namespace

// Looks in the cache first, then takes a prefetched decode, and decodes on the spot only if there
// is neither. Each tint of a file has an entry of its own, with the colour to three decimals in
// its key.
const QImage& Engine::State::picture(const std::string& file, const Color& tint) {
  // The tint's alpha plays no part here, and channels of 1 or more leave the picture as it is.
  const bool tinted = tint.r < 1 || tint.g < 1 || tint.b < 1;
  const QString key = tinted ? qs(file) + QString::asprintf("#%.3f,%.3f,%.3f", tint.r, tint.g, tint.b) : qs(file);
  auto it = pictures.find(key);
  if (it != pictures.end()) return *it;
  if (tinted) {
    // Tints are made from the one decoded picture of the file.
    const QImage& pm = picture(file, Color{1, 1, 1, 1});
    // The failure is cached under the tinted key too; the warning was given when the plain file
    // was looked up.
    if (pm.isNull()) return *pictures.insert(key, QImage());
    QImage img = pm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    // Multiplying by an opaque colour also fills the transparent pixels with that colour. The
    // DestinationIn pass then multiplies by the alpha of the untinted picture, so a pixel that was
    // clear becomes clear again and soft edges stay soft.
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.fillRect(img.rect(), QColor::fromRgbF(float(tint.r), float(tint.g), float(tint.b)));
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, pm);
    p.end();
    return *pictures.insert(key, img);
  }
  QImage pm;
  if (auto d = decoding.find(key); d != decoding.end()) {
    // Waits here if the background decode has not finished. The future is dropped afterwards, as
    // the cache holds the image from now on.
    pm = d->get();
    decoding.erase(d);
  } else {
    pm = decodePicture(picturePath(cfg.resourcesDir, file, hiRes(), true), picturePath(cfg.resourcesDir, file, false, false));
  }
  if (pm.isNull()) log::warn("missing picture " + file);
  // A null image is stored as well, so a missing file is looked for and warned about once, until a
  // resize clears the cache.
  return *pictures.insert(key, pm);
}

// Starts decoding on another thread so that a later picture call finds the work done or under way.
// The paths are worked out here, on the calling thread, so the worker gets only its own strings
// and never reads the State.
void Engine::State::prefetch(const std::string& file) {
  const QString key = qs(file);
  if (pictures.contains(key) || decoding.contains(key)) return;
  decoding.insert(key, std::async(std::launch::async, decodePicture, picturePath(cfg.resourcesDir, file, hiRes(), true),
                                  picturePath(cfg.resourcesDir, file, false, false))
                           .share());
}

namespace {

// A text font by its name (family, "-Bold"), at the reference size.
QFont makeFont(const std::string& name) {
  QFont f;
  std::string family = name;
  bool bold = false;
  // The size must exceed 5, so a name that is just "-Bold" stays a family name instead of becoming
  // empty. "Foo-Bold" gives the family "Foo" in bold.
  if (family.size() > 5 && family.compare(family.size() - 5, 5, "-Bold") == 0) {
    family.resize(family.size() - 5);
    bold = true;
  }
  // The device's own font: the desktop has none to offer, so the app's typeface stands in and
  // the text fields read like the rest of the screen.
  if (family == "native.systemFont") family = "Calibri";
  // With an empty name the font keeps Qt's default family.
  if (!family.empty()) f.setFamily(qs(family));
  f.setBold(bold);
  f.setPixelSize(int(kFontRefPx));
  // Hinting would fit the glyphs to the pixel grid of this one size, and their measures would then
  // not scale evenly to others.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(true);
  return f;
}

}  // namespace

// Makes the font on first use. A std::map does not move its elements, so the returned reference
// stays good while other fonts are added to the same map.
const QFont& fontIn(std::map<std::string, QFont>& fonts, const std::string& name) {
  auto it = fonts.find(name);
  if (it == fonts.end()) it = fonts.emplace(name, makeFont(name)).first;
  return it->second;
}

const QFont& Engine::State::font(const std::string& name) { return fontIn(fonts, name); }

// The value is in pixels at the reference font size, so it must be scaled for text drawn at
// another size.
double Engine::State::ascent(const std::string& name) {
  auto it = ascents.find(name);
  if (it == ascents.end()) it = ascents.emplace(name, QFontMetricsF(font(name)).ascent()).first;
  return it->second;
}

// ---- Engine ----

Engine::Engine(EngineConfig cfg) : s_(std::make_unique<State>()) {
  s_->cfg = std::move(cfg);
  // Set before the root group is created, so that anything run by the rest of the constructor can
  // already reach this State.
  gCurrent = this;
  s_->computeMetrics();
  s_->root = Group::create();
  s_->nam = std::make_unique<QNetworkAccessManager>();
  // Qt then does not follow redirects by itself; the reply reports them and the code that made the
  // request decides.
  s_->nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  // A seed of 0 means "choose one": the steady clock supplies it and runs differ. Any other seed
  // repeats the same random sequence.
  const uint64_t seed = s_->cfg.seed ? s_->cfg.seed
                                     : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  s_->rng.seed(seed);
  if (s_->cfg.startTime) {
    s_->startEpoch = s_->cfg.startTime->toEpochSeconds();
  } else {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    s_->startEpoch = DateTime::make(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second())
                         .toEpochSeconds();
  }
}

Engine::~Engine() {
  *s_->alive = false;
  // The alive flag is already false, so dialogs and processes that finish later do nothing. The
  // callbacks are destroyed while gCurrent is still set, so objects they hold can still cancel
  // timers or remove listeners as they die.
  s_->timers.clear();
  s_->tweens.clear();
  s_->frameListeners.clear();
  s_->nam.reset();
  s_->soundEffects.clear();
  // Objects still held outside the tree simply are off the stage.
  s_->root.reset();
  // From here haveEngine is false, and the removal functions that ask it do nothing while the
  // remaining members of the State are destroyed.
  if (gCurrent == this) gCurrent = nullptr;
}

Engine* Engine::current() { return gCurrent; }
const EngineConfig& Engine::config() const { return s_->cfg; }
Engine::State& Engine::state() { return *s_; }
double Engine::timeMs() const { return s_->time; }

// Handles waiting Qt events for up to about 5 ms, so a steady flow of them cannot hold up the
// caller.
void Engine::processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

namespace {
// Maps progress 0..1 to eased progress. At 0.5, OutQuad gives 1 - 0.5 * 0.5 = 0.75.
double ease(tween::Easing e, double t) {
  switch (e) {
    case tween::Easing::Linear: return t;
    case tween::Easing::OutQuad: return 1 - (1 - t) * (1 - t);
    case tween::Easing::InOutQuad: return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
    // The formula alone would end at 1 - 2^-10, about 0.999, and the object would stop just short
    // of its target.
    case tween::Easing::OutExpo: return t >= 1 ? 1 : 1 - std::pow(2, -10 * t);
  }
  return t;
}

void readProps(DisplayObject& o, double* v) {
  // The slot order is shared with the lerp calls in stepTweens, which pick their start value by
  // index; change both together.
  v[0] = o.x(); v[1] = o.y(); v[2] = o.xScale(); v[3] = o.yScale(); v[4] = o.alpha(); v[5] = o.rotation();
}

void stepTweens(Engine::State& s) {
  // The ids are copied first because a completion may start or cancel tweens. One cancelled
  // meanwhile is skipped by the lookup below, and one started meanwhile waits for the next step.
  std::vector<int> ids;
  for (auto& [id, t] : s.tweens) ids.push_back(id);
  for (int id : ids) {
    auto it = s.tweens.find(id);
    if (it == s.tweens.end()) continue;
    auto& tw = it->second;
    auto obj = tw.obj.lock();
    // Destroyed or taken off the stage: the tween ends without its completion.
    if (!obj || !obj->onStage()) { s.tweens.erase(it); continue; }
    const double elapsed = s.time - tw.start - tw.p.delay;
    if (elapsed < 0) continue;
    // Start values are read when the delay is over, not when the tween was made, so it sets off
    // from wherever the object is by then.
    if (!tw.begun) { readProps(*obj, tw.from); tw.begun = true; }
    // A duration of zero or less goes straight to the end. With start 1000, delay 100 and time
    // 400, at clock 1300 the elapsed time is 200 and k is 0.5; OutQuad then takes x from 0 towards
    // 100 to 75.
    const double k = tw.p.time <= 0 ? 1.0 : std::min(1.0, elapsed / tw.p.time);
    const double e = ease(tw.p.easing, k);
    // Dereferences the target, so it may be called only for a property that is set; each call
    // below checks that.
    auto lerp = [&](int i, const std::optional<double>& to) { return tw.from[i] + (*to - tw.from[i]) * e; };
    const auto& p = tw.p;
    // The setter takes both axes, so the one this tween does not drive is passed its current
    // value. Separate tweens can thus move x and y at once.
    if (p.x || p.y) obj->setPosition(p.x ? lerp(0, p.x) : obj->x(), p.y ? lerp(1, p.y) : obj->y());
    if (p.xScale || p.yScale)
      obj->setScale(p.xScale ? lerp(2, p.xScale) : obj->xScale(), p.yScale ? lerp(3, p.yScale) : obj->yScale());
    if (p.alpha) obj->setAlpha(lerp(4, p.alpha));
    if (p.rotation) obj->setRotation(lerp(5, p.rotation));
    if (k >= 1) {
      // The callback is moved out before the erase destroys its tween, and runs last, when the
      // tween no longer exists. It may therefore start a new tween on the same object; tw and p
      // must not be used after the erase.
      auto done = std::move(tw.p.onComplete);
      s.tweens.erase(id);
      if (done) done();
    }
  }
}
}  // namespace

void Engine::step(double dtMs) {
  auto& s = *s_;
  // No event loop is pumped here: a frame runs to its end, and whoever drives the frames (the
  // window's event loop, the simulator between frames) lets queued events in.
  s.time += dtMs;
  s.frame += 1;
  s.inStep = true;
  // Cleared at the start, so that needsFrame, asked after the step, speaks of this step's changes
  // only.
  s.changedInStep = false;
  // Timers due by now, in due order; one may cancel another. A timer armed while they
  // run waits for a later frame, so a zero delay that re-arms itself cannot spin.
  const int armedBefore = s.nextId;
  // Each round searches afresh, because the callback just run may have cancelled or armed timers.
  // If at clock 33 one timer was due at 30 and another at 20, the first round runs the one for 20
  // and the second the one for 30.
  for (;;) {
    int best = 0;
    double due = 0;
    // The small tolerance lets a timer fire in its frame when the summed frame times fall a hair
    // short of its due time. A best of 0 means none found yet.
    for (auto& [id, t] : s.timers)
      if (id < armedBefore && t.due <= s.time + 1e-6 && (best == 0 || t.due < due)) { best = id; due = t.due; }
    if (!best) break;
    // Moved out and erased before the call, so the callback can arm new timers freely, and
    // cancelling its own id simply finds nothing.
    auto fn = std::move(s.timers[best].fn);
    s.timers.erase(best);
    if (fn) fn();
  }
  stepTweens(s);
  const FrameEvent ev{s.time, s.frame};
  // As with tweens, a listener removed by an earlier one is skipped in this frame, and one added
  // now is first called in the next.
  std::vector<int> ids;
  for (auto& [id, l] : s.frameListeners) ids.push_back(id);
  for (int id : ids) {
    auto it = s.frameListeners.find(id);
    if (it == s.frameListeners.end()) continue;
    auto l = it->second;  // the listener may remove itself
    l(ev);
  }
  s.inStep = false;
}

// Waiting timers do not count here: a host that stops making frames must also ask untilNextTimer,
// or they would fire late.
bool Engine::needsFrame() const {
  const auto& s = *s_;
  return s.dirty || s.changedInStep || !s.tweens.empty() || s.activity;
}

// Milliseconds on the engine clock: 0 if a timer is already due, -1 if there is none. With the
// clock at 100 and timers due at 90 and 250 it returns 0.
double Engine::untilNextTimer() const {
  double next = -1;
  for (const auto& [id, t] : s_->timers) {
    const double in = std::max(0.0, t.due - s_->time);
    if (next < 0 || in < next) next = in;
  }
  return next;
}

void Engine::setWakeHandler(std::function<void()> h) { s_->wake = std::move(h); }

// Moves the clock over a pause without counting a frame or running anything; timers that fell due
// meanwhile run in the next step. A negative span is ignored, so the clock never goes back here.
void Engine::advanceIdle(double dtMs) {
  if (dtMs > 0) s_->time += dtMs;
}

// Offers the event to the object holding this touch's focus, or else to the hit objects in turn,
// and then to the runtime listeners if none took it.
void Engine::touch(TouchEvent::Phase phase, int id, double x, double y) {
  auto& s = *s_;
  if (phase == TouchEvent::Phase::Began) s.touchStart[id] = {x, y};
  // A touch whose beginning was not seen is treated as starting where it is now.
  const auto start = s.touchStart.count(id) ? s.touchStart[id] : std::make_pair(x, y);
  TouchEvent e{phase, id, x, y, start.first, start.second, {}};
  const bool last = phase == TouchEvent::Phase::Ended || phase == TouchEvent::Phase::Cancelled;
  auto fit = s.focus.find(id);
  ObjectPtr focused = fit != s.focus.end() ? fit->second.lock() : nullptr;
  // Focus on an object that has left the stage is ignored, and the touch goes the ordinary way.
  if (focused && !focused->onStage()) focused.reset();
  if (focused) {
    e.target = focused;
    // The result does not matter: with focus held, neither other objects nor the runtime listeners
    // see the event.
    focused->dispatchTouch(e);
  } else {
    bool taken = false;
    for (auto& o : hitTest(x, y)) {
      // An object that an earlier handler took off the stage gets no more of the event.
      if (!o->onStage()) continue;
      if (o->hasTouchListener()) {
        e.target = o;
        if (o->dispatchTouch(e)) { taken = true; break; }
      }
      // What takes the tap owns the touch: objects beneath it never see it.
      if (o->hasTapListener()) break;
    }
    if (!taken) {
      e.target.reset();
      // The loop runs over a copy, since handlers may add or remove listeners. The count check
      // skips one that an earlier handler removed, and the first to return true ends the round.
      auto listeners = s.runtimeTouch;
      for (auto& [lid, h] : listeners)
        if (s.runtimeTouch.count(lid) && h(e)) break;
    }
  }
  if (last) {
    // Done after the dispatch, so the handlers of the final event still see the start point and
    // the focus. Focus set for this touch during that event is dropped as well.
    s.focus.erase(id);
    s.touchStart.erase(id);
  }
}

void Engine::tap(double x, double y) {
  const TapEvent e{x, y, 1};
  // A tap listener that returns false lets the tap go on to the next object hit.
  for (auto& o : hitTest(x, y))
    if (o->hasTapListener() && o->onStage() && o->dispatchTap(e)) return;
}

bool Engine::wheel(double x, double y, double dy) { return ScrollView::wheel(x, y, dy); }

void Engine::pinch(const input::PinchEvent& e) {
  // Unlike keys, a pinch goes to each listener; none can stop it.
  auto listeners = s_->pinchListeners;
  for (auto& [id, h] : listeners)
    if (s_->pinchListeners.count(id)) h(e);
}

// Returns true once a listener has used the key, so the caller can leave its own handling out.
bool Engine::key(const std::string& name, const std::string& phase) {
  const input::KeyEvent e{name, phase};
  auto listeners = s_->keyListeners;
  for (auto& [id, h] : listeners)
    if (s_->keyListeners.count(id) && h(e)) return true;
  return false;
}

void Engine::resizeWindow(int w, int h, bool faceUpOrDown) {
  // Read before computeMetrics, which changes the scale that hiRes depends on.
  const bool hiResBefore = s_->hiRes();
  s_->cfg.windowWidth = w;
  s_->cfg.windowHeight = h;
  s_->computeMetrics();
  // Decoded files stay while the same files serve: the window's first resize, as it is shown,
  // would otherwise throw away what the screen being built has begun decoding.
  if (s_->hiRes() != hiResBefore) {
    s_->pictures.clear();
    // Dropping the last hold on a future from std::async waits for its thread, so this line can
    // block until running decodes end.
    s_->decoding.clear();
  }
  ++s_->pictureEpoch;
  s_->fullDamage = true;
  // Makes the stored place of each object out of date; damage compares this number to tell whether
  // an old rectangle can still be relied on.
  ++s_->rectEpoch;
  s_->touched();
  const input::ResizeEvent e{faceUpOrDown};
  // Called last, so that listeners lay out against the new metrics.
  auto listeners = s_->resizeListeners;
  for (auto& [id, l] : listeners)
    if (s_->resizeListeners.count(id)) l(e);
}

void Engine::appEvent(input::AppEvent ev) {
  auto listeners = s_->systemListeners;
  for (auto& [id, l] : listeners)
    if (s_->systemListeners.count(id)) l(ev);
}

void Engine::windowToContent(double wx, double wy, double& cx, double& cy) const {
  const auto& m = s_->metrics;
  // In a 2560-pixel-wide window with originX -128 and scale 0.5, pixel 256 maps to -128 + 128 = 0,
  // the left edge of the content.
  cx = m.originX + wx * m.contentScaleX;
  cy = m.originY + wy * m.contentScaleY;
}

std::optional<PendingAlert> Engine::alert() const { return s_->alert; }

bool Engine::pressAlertButton(int n) {
  // Buttons count from 1; with no alert showing or a number out of range nothing changes.
  if (!s_->alert || n < 1 || n > int(s_->alert->buttons.size())) return false;
  // The alert is cleared before its handler runs, so the handler can show another one without it
  // being wiped on return.
  auto h = std::move(s_->alertHandler);
  s_->alert.reset();
  if (h) h(n);
  return true;
}

const std::vector<std::string>& Engine::openedURLs() const { return s_->openedURLs; }
const std::vector<native::Mail>& Engine::mails() const { return s_->mails; }
const std::vector<RequestRecord>& Engine::requests() const { return s_->requests; }
bool Engine::exitRequested() const { return s_->exitRequested; }
void Engine::setExitHandler(std::function<void()> h) { s_->exitHandler = std::move(h); }

void Engine::renderInto(void* qpainter) const {
  // The pointer must be a QPainter that is already active on its target; the void type does not
  // check it.
  auto* p = static_cast<QPainter*>(qpainter);
  const auto& m = s_->metrics;
  QRectF window(0, 0, m.windowWidth, m.windowHeight);
  // A painter clipped to a damaged area draws only what lies in it.
  if (p->hasClipping()) window = window.intersected(p->clipBoundingRect());
  renderer::draw(*s_, *p, renderer::toWindow(m), window);
}

bool Engine::needsRender() const { return s_->dirty; }

// Uses up the list of changed objects. False means repaint the whole window, with x, y, w and h
// left unset; true means repaint that rectangle, which may be empty.
bool Engine::damage(int& x, int& y, int& w, int& h) {
  auto& s = *s_;
  QRectF area;
  bool whole = s.fullDamage;
  // Every listed object is placed anew, also when all is repainted, so that its next change can
  // repaint only itself.
  for (const auto& weak : s.damaged) {
    const auto o = weak.lock();
    if (!o) {
      whole = true;  // gone before its place was known
      continue;
    }
    auto* n = o->node();
    if (n->lastRectEpoch != s.rectEpoch) whole = true;  // never placed since the last layout change
    // Joins the old place and the new one: an object moved from 10..20 to 15..25 needs 10..25
    // repainted, or its old image would stay behind.
    area |= n->lastRect;
    n->lastRect = renderer::windowRect(s, *o);
    n->lastRectEpoch = s.rectEpoch;
    area |= n->lastRect;
  }
  s.damaged.clear();
  ++s.damageSerial;
  s.fullDamage = false;
  if (whole) return false;
  // Rounds outwards to whole pixels, so partly covered edge pixels are included, and then cuts off
  // what lies outside the window.
  const QRect r = area.toAlignedRect().intersected(QRect(0, 0, s.metrics.windowWidth, s.metrics.windowHeight));
  x = r.x();
  y = r.y();
  w = r.width();
  h = r.height();
  // With nothing to paint, no drawing will follow, so the flag is cleared here; otherwise
  // needsRender would go on asking for a frame.
  if (r.isEmpty()) s.dirty = false;  // nothing that shows changed
  return true;
}
const RenderStats& Engine::renderStats() const { return s_->stats; }

void Engine::setResampleAhead(bool on) { s_->resampleAhead = on; }

bool Engine::renderPNG(const std::string& path) const {
  const auto& m = s_->metrics;
  QImage img(m.windowWidth, m.windowHeight, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::black);
  {
    QPainter p(&img);
    renderInto(&p);
  }
  return img.save(qs(path), "PNG");
}

// ---- stage ----

const stage::Metrics& stage::metrics() { return engineState().metrics; }
GroupPtr stage::root() { return engineState().root; }

// ---- frames, timers, tweens ----

int frames::add(Listener l) {
  auto& s = engineState();
  // Timers, tweens and listeners draw ids from this one counter, so an id of one kind never
  // matches an entry of another.
  const int id = s.nextId++;
  s.frameListeners[id] = std::move(l);
  return id;
}
void frames::remove(int id) {
  if (haveEngine()) engineState().frameListeners.erase(id);
}
double frames::now() { return engineState().time; }
long frames::count() { return engineState().frame; }

timer::Id timer::performWithDelay(double ms, std::function<void()> fn) {
  auto& s = engineState();
  // Comes before s.time is read: if waking the host moves the clock on, the delay counts from the
  // new time.
  s.wakeOutsideStep();
  const int id = s.nextId++;
  // A negative delay counts as zero.
  s.timers[id] = {s.time + std::max(0.0, ms), std::move(fn)};
  return id;
}
// False for a timer that is running or has run, as step erases it before the call.
bool timer::cancel(Id id) { return haveEngine() && engineState().timers.erase(id) > 0; }
bool timer::pending(Id id) { return haveEngine() && engineState().timers.count(id) > 0; }

tween::Id tween::to(const ObjectPtr& obj, Props p) {
  auto& s = engineState();
  s.wakeOutsideStep();
  const int id = s.nextId++;
  Engine::State::Tween t;
  // Held weakly, so a running tween does not keep its object alive.
  t.obj = obj;
  t.p = std::move(p);
  t.start = s.time;
  s.tweens.emplace(id, std::move(t));
  return id;
}
bool tween::cancel(Id id) { return haveEngine() && engineState().tweens.erase(id) > 0; }
void tween::cancelAll(const DisplayObject* obj) {
  if (!haveEngine()) return;
  auto& tw = engineState().tweens;
  for (auto it = tw.begin(); it != tw.end();) {
    auto o = it->second.obj.lock();
    // Clears tweens of destroyed objects on the way. No completion is called for any tween removed
    // here.
    if (!o || o.get() == obj) it = tw.erase(it);
    else ++it;
  }
}

// ---- input ----

void input::setFocus(const ObjectPtr& obj, int touchId) {
  // A null object gives up the focus, just as releaseFocus does.
  if (obj) engineState().focus[touchId] = obj;
  else engineState().focus.erase(touchId);
}
void input::releaseFocus(int touchId) { engineState().focus.erase(touchId); }

namespace {
template <class M, class F>
int addTo(M& m, F f) {
  const int id = engineState().nextId++;
  m[id] = std::move(f);
  return id;
}
}  // namespace

int input::addRuntimeTouchListener(TouchHandler h) { return addTo(engineState().runtimeTouch, std::move(h)); }
void input::removeRuntimeTouchListener(int id) { if (haveEngine()) engineState().runtimeTouch.erase(id); }
int input::addPinchListener(std::function<void(const PinchEvent&)> h) { return addTo(engineState().pinchListeners, std::move(h)); }
void input::removePinchListener(int id) { if (haveEngine()) engineState().pinchListeners.erase(id); }
int input::addKeyListener(std::function<bool(const KeyEvent&)> h) { return addTo(engineState().keyListeners, std::move(h)); }
void input::removeKeyListener(int id) { if (haveEngine()) engineState().keyListeners.erase(id); }
int input::addResizeListener(std::function<void(const ResizeEvent&)> h) { return addTo(engineState().resizeListeners, std::move(h)); }
void input::removeResizeListener(int id) { if (haveEngine()) engineState().resizeListeners.erase(id); }
int input::addSystemListener(std::function<void(AppEvent)> h) { return addTo(engineState().systemListeners, std::move(h)); }
void input::removeSystemListener(int id) { if (haveEngine()) engineState().systemListeners.erase(id); }

// ---- native ----

void native::showAlert(const std::string& title, const std::string& message,
                       const std::vector<std::string>& buttons, std::function<void(int)> onButton) {
  auto& s = engineState();
  // Replaces an alert still pending, whose handler is then never called. Without an interactive
  // host no box appears, and the answer comes through pressAlertButton.
  s.alert = PendingAlert{title, message, buttons};
  s.alertHandler = std::move(onButton);
  if (!s.cfg.interactive) return;
  // A child of the app's window, so that it is centred on the window, not on the screen.
  auto* box = new QMessageBox(QMessageBox::Question, qs(title), qs(message), QMessageBox::NoButton, hostWidget());
  box->setAttribute(Qt::WA_DeleteOnClose);
  std::vector<QAbstractButton*> btns;
  // The buttons share one role, so the pressed one is found by its pointer and its position gives
  // the number.
  for (const auto& b : buttons) btns.push_back(box->addButton(qs(b), QMessageBox::AcceptRole));
  // The box may outlive the engine, so its handler checks this flag before touching anything.
  std::weak_ptr<bool> alive = s.alive;
  QObject::connect(box, &QMessageBox::buttonClicked, box, [btns, alive](QAbstractButton* b) {
    if (alive.expired() || !*alive.lock()) return;
    for (std::size_t i = 0; i < btns.size(); ++i)
      if (btns[i] == b && gCurrent) gCurrent->pressAlertButton(int(i) + 1);
  });
  // Returns at once instead of waiting for an answer, so frames keep running behind the box.
  box->open();
}

void native::setActivityIndicator(bool on) {
  auto& s = engineState();
  // Override cursors are a stack in Qt: without this check, turning it on twice and off once would
  // leave the busy cursor showing.
  if (s.activity == on) return;
  s.wakeOutsideStep();
  s.activity = on;
  if (s.cfg.interactive) {
    if (on) QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else QGuiApplication::restoreOverrideCursor();
  }
}
bool native::activityIndicator() { return engineState().activity; }

namespace {
// Addresses from the edition or a story go to the system's browser or mail client only:
// a javascript:, file: or empty address would run or open something else.
bool openableURL(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  // Schemes ignore case, so "HTTPS:" passes like "https:".
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "mailto") return colon + 1 < url.size();
  if (scheme != "http" && scheme != "https") return false;
  const QUrl u = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
  return u.isValid() && !u.host().isEmpty();
}
}  // namespace

namespace {
// Nothing on this computer opens the address: the user is told, as a phone says that no app
// can open a link.
void cannotOpen(const std::string& url) {
  const bool mail = url.rfind("mailto:", 0) == 0;
  native::showAlert(mail ? "No mail client" : "No web browser",
                    // The address on a line of its own, where it is not broken.
                    mail ? "No mail client is set up on this computer to write to:\n" + url.substr(7)
                         : "No web browser is set up on this computer to open this link:\n" + url,
                    {"OK"}, [](int) {});
}

// xdg-open reports when nothing handles the address (Qt's own opening does not); a browser it
// starts may keep it running, so only a failure soon after the start counts.
void openOnDesktop(const std::string& url) {
  const QString xdgOpen = QStandardPaths::findExecutable("xdg-open");
  if (xdgOpen.isEmpty()) {
    // Without xdg-open, Qt's own result is the only sign of failure.
    if (!QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url)))) cannotOpen(url);
    return;
  }
  // Has no parent and frees itself in whichever handler below ends it.
  auto* p = new QProcess;
  std::weak_ptr<bool> alive = engineState().alive;
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  auto failed = [url, alive, started]() {
    if (!alive.expired() && *alive.lock() && started->elapsed() < 15000) cannotOpen(url);
  };
  QObject::connect(p, &QProcess::finished, p, [p, failed](int code, QProcess::ExitStatus how) {
    p->deleteLater();
    if (how != QProcess::NormalExit || code != 0) failed();
  });
  QObject::connect(p, &QProcess::errorOccurred, p, [p, failed](QProcess::ProcessError e) {
    // A process that never started sends no finished signal, so it is freed here. Other errors,
    // such as a crash, are followed by finished, and handling them here would report twice.
    if (e != QProcess::FailedToStart) return;
    p->deleteLater();
    failed();
  });
  // The address is passed as a single argument with no shell in between, so characters such as "&"
  // keep their place in it.
  p->start(xdgOpen, {qs(url)});
}
}  // namespace

void native::openURL(const std::string& url) {
  auto& s = engineState();
  if (!openableURL(url)) {
    log::warn("not opening the address \"" + url.substr(0, 200) + "\": only http, https and mailto are opened");
    return;
  }
  // Recorded even when nothing is really opened, so openedURLs shows what the app asked for in a
  // simulated run too.
  s.openedURLs.push_back(url);
  if (s.cfg.interactive) openOnDesktop(url);
}

void native::setKeyboardFocus(bool on) {
  // Only switching off acts here, by giving the focus to no field; a field gets it through the
  // other overload.
  if (!on) setKeyboardFocus(TextFieldPtr());
}
void native::hideStatusBar() {}

void native::requestExit() {
  auto& s = engineState();
  // Set before the handler runs, so that exitRequested already answers true inside it.
  s.exitRequested = true;
  if (s.exitHandler) s.exitHandler();
}

namespace {
QString mailtoQuery(const std::string& s) {
  // Encodes spaces, "&" and "=", which would otherwise break the query: "a & b" becomes
  // "a%20%26%20b".
  return QString::fromUtf8(QUrl::toPercentEncoding(qs(s)));
}
}  // namespace

// True means the draft was handed over and recorded in mails; false leaves no record, so the
// caller can offer something else. In interactive use the calls to the two tools block the calling
// thread, for up to 3 and 5 seconds.
bool native::composeMail(const Mail& m) {
  auto& s = engineState();
  if (!s.cfg.interactive) {
    if (!s.cfg.mailClient) return false;
    s.mails.push_back(m);
    return true;
  }
  // xdg-email hands the draft to the user's mail client; no handler for mailto means none is set up.
  const QString xdg = QStandardPaths::findExecutable("xdg-email");
  if (xdg.isEmpty()) return false;
  QProcess q;
  q.start("xdg-mime", {"query", "default", "x-scheme-handler/mailto"});
  if (!q.waitForFinished(3000) || q.exitCode() != 0 || q.readAll().trimmed().isEmpty()) return false;
  QStringList args{"--utf8", "--subject", qs(m.subject), "--body", qs(m.body)};
  for (const auto& a : m.attachments)
    args << "--attach" << qs(storage::pathFor(a.file, storage::Folder::Resources));
  for (const auto& to : m.to) args << qs(to);
  // With no recipient to pass, an address-less mailto link stands in as the final argument.
  if (m.to.empty()) args << QString("mailto:?subject=%1").arg(mailtoQuery(m.subject));
  QProcess p;
  p.start(xdg, args);
  if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
  s.mails.push_back(m);
  return true;
}

// ---- device, sound, analytics, random, log ----

device::Platform device::platform() { return engineState().cfg.platform; }
std::string device::platformName() {
  switch (platform()) {
    case Platform::Android: return "android";
    case Platform::IOS: return "ios";
    default: return "desktop";
  }
}
double device::androidDisplayWidthInches() { return engineState().cfg.androidDisplayWidthInches; }

namespace {
// The sound player module, loaded once for the process and never unloaded.
struct SoundPlayer {
  std::string path;
  // One attempt per process: a failed load is not repeated for each sound. An empty path does not
  // count as an attempt, so the module can still be set later.
  bool tried = false;
  void* (*open)(const char*) = nullptr;
  void (*play)(void*) = nullptr;
  void (*close)(void*) = nullptr;
  bool ready() {
    if (!tried && !path.empty()) {
      tried = true;
      // QLibrary's destructor does not unload the module, so the function pointers stay good after
      // this local has gone.
      QLibrary lib(qs(path));
      open = reinterpret_cast<void* (*)(const char*)>(lib.resolve("orvenaSoundOpen"));
      play = reinterpret_cast<void (*)(void*)>(lib.resolve("orvenaSoundPlay"));
      close = reinterpret_cast<void (*)(void*)>(lib.resolve("orvenaSoundClose"));
      if (!open || !play || !close) {
        log::warn("no sound: cannot load " + path + ": " + lib.errorString().toStdString());
        // ready looks only at open, so clearing it is enough to mark the whole player unusable.
        open = nullptr;
      }
    }
    return open != nullptr;
  }
};
SoundPlayer& soundPlayer() {
  static SoundPlayer p;
  return p;
}
}  // namespace

int sound::load(const std::string& file) {
  auto& s = engineState();
  if (!QFile::exists(qs(storage::pathFor(file, storage::Folder::Resources)))) {
    log::warn("missing sound " + file);
    return 0;
  }
  s.soundFiles.push_back(file);
  // Ids are positions counted from 1, which leaves 0 for a missing file. Only the name is kept
  // here; the sound is opened by prepare or on first play.
  return int(s.soundFiles.size());
}
void sound::setPlayerModule(const std::string& path) { soundPlayer().path = path; }
void sound::prepare() {
  auto& s = engineState();
  auto& player = soundPlayer();
  if (!s.cfg.interactive || !player.ready()) return;
  for (int id = 1; id <= int(s.soundFiles.size()); ++id) {
    if (s.soundEffects.count(id)) continue;
    const std::string path = storage::pathFor(s.soundFiles[std::size_t(id - 1)], storage::Folder::Resources);
    // The player's close function is the deleter, so a sound is closed when its map entry goes, at
    // the latest when the engine is destroyed.
    s.soundEffects[id] = std::shared_ptr<void>(player.open(path.c_str()), player.close);
  }
}
void sound::play(int id) {
  auto& s = engineState();
  if (id < 1 || id > int(s.soundFiles.size())) return;
  // Noted before the player is tried, so played lists the sound even in a run that makes none.
  s.soundsPlayed.push_back(s.soundFiles[id - 1]);
  // Opens whatever prepare has not opened yet, so calling it beforehand only spares the first play
  // the delay.
  prepare();
  auto it = s.soundEffects.find(id);
  if (it != s.soundEffects.end()) soundPlayer().play(it->second.get());
}
std::vector<std::string> sound::played() { return engineState().soundsPlayed; }

void analytics::init(const std::string& key) { engineState().analyticsKey = key; }
void analytics::logEvent(const std::string& e) {
  // The desktop and the simulator send nothing: the event goes to the debug log.
  engineState().events.push_back(e);
  log::debug("analytics: " + e);
}
const std::vector<std::string>& analytics::events() { return engineState().events; }

// From 0 up to but not including 1. Both functions draw from the engine's one generator, so an
// extra call anywhere shifts all later values of a seeded run.
double random::uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(engineState().rng); }
// Both ends can come up, and lo must not exceed hi.
int random::integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engineState().rng); }

void log::debug(const std::string& line) {
  // Read once, at the first call; setting the variable to anything turns the log on, and later
  // changes have no effect.
  static const bool on = std::getenv("ORVENA_DEBUG") != nullptr;
  if (on) std::fprintf(stderr, "orvena: %s\n", line.c_str());
}
void log::warn(const std::string& line) { std::fprintf(stderr, "orvena: %s\n", line.c_str()); }

// ---- dates on the engine clock ----

DateTime DateTime::now() {
  auto& s = engineState();
  // Without a fixed start time this is the computer's local time, whatever the frame clock says.
  // With one, time passes only as frames do, so a simulated run sees the same dates each time.
  if (!s.cfg.startTime) {
    const QDateTime n = QDateTime::currentDateTime();
    return make(n.date().year(), n.date().month(), n.date().day(), n.time().hour(), n.time().minute(),
                n.time().second());
  }
  // The clock sums frames of 1000/60 ms, so 60 frames may come to 999.999... ms.
  return fromEpochSeconds(s.startEpoch + (long long)std::floor(s.time / 1000.0 + 1e-6));
}

}  // namespace platform
