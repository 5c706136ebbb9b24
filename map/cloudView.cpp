#include "map/cloudView.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "controls/retryBox.h"
#include "editing/configScreen.h"
#include "map/filterTabs.h"
#include "map/fisheye.h"
#include "map/floating.h"
#include "map/mapHints.h"
#include "map/mapState.h"
#include "map/ringLayout.h"
#include "map/tileSelection.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/native.h"
#include "search/storyFields.h"
#include "search/syndication.h"
#include "shell/seenStories.h"
#include "shell/app.h"
#include "shell/controller.h"
#include "shell/userState.h"
#include "stories/tileNews.h"

namespace cloudView {

MapState& state() {
  auto& s = shell::app().module<MapState>();
  if (!s.search) {
    search::Search::Client c;
    c.currentInsight = [] { return shell::app().currInsight; };
    // The map stays built beneath the help screen, and an answer that comes meanwhile is drawn on return.
    c.mapBuilt = [] { return shell::app().module<MapState>().built; };
    c.connectionFailed = [] {
      auto& cv = shell::app().map;
      if (!cv.fadeOutTilesNews) return;
      // The tiles not yet gone come back; those already faded out stay hidden.
      cv.fadeOutTilesNews = false;
      for (auto& t : tileNews::tilesNews())
        if (t->show) t->fadeOut = false;
      cv.fadeInTilesNews = true;
    };
    c.resultsArrived = [](const search::Document& d) { shell::app().map.xmlResponseStore = d; };
    s.search = search::Search::create(std::move(c));
  }
  return s;
}

namespace {
using tileNews::TilePtr;

void click() { platform::sound::play(shell::app().settings.sounds.click); }

platform::Bounds boundsOf(const tileNews::TileNews& t) { return t.group->contentBounds(); }
double centreX(const platform::Bounds& b) { return (b.xMin + b.xMax) / 2; }
double centreY(const platform::Bounds& b) { return (b.yMin + b.yMax) / 2; }

// Each object that draws something under g: visible, not transparent, not a group.
void forEachDrawnLeaf(const platform::Group& g, const std::function<void(const platform::DisplayObject&)>& f) {
  for (const auto& k : g.children()) {
    if (!k->isVisible() || k->alpha() <= 0) continue;
    if (k->kind() == platform::ObjectKind::Group) forEachDrawnLeaf(static_cast<const platform::Group&>(*k), f);
    else f(*k);
  }
}

fisheye::Settings fisheyeSettings() {
  const auto& l = shell::app().settings.layout;
  return {l.scalingDistanceFromCenter, l.scalingMinInnerRing, l.scalingMinMiddleRing, l.scalingMinOuterRing,
          l.scalingRange, l.scalingThresholdMediumLOD, l.scalingThresholdLargeLOD};
}

ringLayout::Settings ringSettings() {
  const auto& l = shell::app().settings.layout;
  ringLayout::Settings r;
  r.ringsNumItems = l.ringsNumItems;
  r.ringsStartDistance = l.ringsStartDistance;
  r.ringsDistance = l.ringsDistance;
  r.ringsDistanceScoreRatio = l.ringsDistanceScoreRatio;
  r.ringsCenterX = l.ringsCenterX;
  r.ringsCenterY = l.ringsCenterY;
  r.ringsRandomDeltaAngle = l.ringsRandomDeltaAngle;
  r.scalingMinInnerRing = l.scalingMinInnerRing;
  r.scalingMinMiddleRing = l.scalingMinMiddleRing;
  r.scalingMinOuterRing = l.scalingMinOuterRing;
  return r;
}

// ---- gestures ----

bool gesturesIgnored() {
  auto& a = shell::app();
  return (a.currState == shell::State::cloudView && a.map.currTileNewsOpened) || retryBox::busy() || a.map.openedConfigPanel;
}

void applyEffect(const mtouch::Effect& e, const mtouch::ZoomLayer& z) {
  auto& a = shell::app();
  a.screen.mainLayer->setScale(z.zoom);
  a.screen.mainLayer->setRotation(z.rotation);
  if (e.tileRotation != 0)
    for (auto& t : tileNews::tilesNews()) t->group->setRotation(t->group->rotation() + e.tileRotation);
  if (e.move) onMove({e.move->x, e.move->y});
}

mtouch::ZoomLayer zoomLayer() {
  auto& m = *shell::app().screen.mainLayer;
  return {m.x(), m.y(), m.xScale(), m.rotation()};
}

bool onTouch(const platform::TouchEvent& ev) {
  auto& a = shell::app();
  if (gesturesIgnored()) return true;
  using P = platform::TouchEvent::Phase;
  const mtouch::Phase ph = ev.phase == P::Began   ? mtouch::Phase::Began
                           : ev.phase == P::Moved ? mtouch::Phase::Moved
                           : ev.phase == P::Ended ? mtouch::Phase::Ended
                                                  : mtouch::Phase::Cancelled;
  auto z = zoomLayer();
  const auto e = state().gestures.onTouch(ph, ev.id, ev.x, ev.y, a.currState == shell::State::cloudView, z);
  if (e.takeFocus) platform::input::setFocus(a.screen.mainLayer, ev.id);
  if (e.releaseFocus)
    for (int id : {ev.id}) platform::input::releaseFocus(id);
  if (a.currState == shell::State::cloudView) applyEffect(e, z);
  return true;
}

void onPinch(const platform::input::PinchEvent& p) {
  auto& a = shell::app();
  if (a.currState != shell::State::cloudView || gesturesIgnored()) return;
  auto z = zoomLayer();
  applyEffect(state().gestures.pinch(p.x, p.y, p.scale, p.rotation, z), z);
}

void listen() {
  auto& s = state();
  auto& a = shell::app();
  if (!s.touchListener) s.touchListener = platform::input::addRuntimeTouchListener(onTouch);
  if (!s.pinchListener) s.pinchListener = platform::input::addPinchListener(onPinch);
  a.screen.mainLayer->clearListeners();
  a.screen.mainLayer->addTouchListener(onTouch);
}

void stopListening() {
  auto& s = state();
  auto& a = shell::app();
  if (s.touchListener) platform::input::removeRuntimeTouchListener(s.touchListener);
  if (s.pinchListener) platform::input::removePinchListener(s.pinchListener);
  s.touchListener = s.pinchListener = 0;
  s.gestures.clear();
  if (a.screen.mainLayer) a.screen.mainLayer->clearListeners();
}

// ---- chrome ----

void buildChrome() {
  auto& a = shell::app();
  auto& s = state();
  const bool portrait = a.screen.isPortrait.value_or(false);
  s.builtPortrait = portrait;
  s.backdrop = platform::newImage(a.screen.backgroundLayer, "images/mainMenu.png", portrait ? 2 * a.screen.contentHeight : 2 * a.screen.contentWidth,
                                  portrait ? 2 * a.screen.contentWidth : 2 * a.screen.contentHeight);
  s.backdrop->setPosition(0, 0);  // the layer's origin is the camera's view of the map centre
  a.screen.backgroundLayer->setRotation(portrait ? 90 : 0);
  s.logo = platform::newImage(a.screen.topLayer, "images/orvenaLogo.png", 209, 57);
  s.logo->setAnchor(1, 1);
  s.logo->setPosition(a.screen.maxVisX - 30, a.screen.maxVisY - 10);
  s.back = cornerButton::make(a.screen.topLayer, false, "images/btn_back.png");
  s.back.button->addTapListener([](const platform::TapEvent&) {
    auto& app = shell::app();
    if (app.map.openedConfigPanel) return true;
    click();
    if (app.stories.detailScrollView) app.stories.detailScrollView->removeSelf();
    app.stories.detailScrollView.reset();
    app.map.xmlResponseStore.reset();
    app.map.openedConfigPanel = false;
    shell::setCurrState(shell::State::mainMenu);
    return true;
  });
  s.help = cornerButton::make(a.screen.topLayer, true, "images/btn_help.png");
  s.help.button->addTapListener([](const platform::TapEvent&) {
    auto& app = shell::app();
    if (app.map.openedConfigPanel) return true;
    click();
    app.map.openedConfigPanel = false;
    shell::setCurrState(shell::State::helpScreen);
    return true;
  });
  filterTabs::build();
}

// The controls over the map, as the rings see them with the camera at its start: tiles rest
// clear of them instead of under the captions, buttons and tabs.
ringLayout::Settings layoutClearOfControls(ringLayout::Settings r) {
  auto& a = shell::app();
  auto& s = state();
  const auto& sc = a.screen;
  const double zoom = sc.mainLayer->xScale(), cx = sc.contentWidth / 2, cy = sc.contentHeight / 2;
  auto keep = [&](const platform::Bounds& b) {
    const double x0 = std::max(b.xMin, sc.minVisX), x1 = std::min(b.xMax, sc.maxVisX);
    const double y0 = std::max(b.yMin, sc.minVisY), y1 = std::min(b.yMax, sc.maxVisY);
    if (x0 >= x1 || y0 >= y1) return;
    r.keepClear.push_back({(x0 - cx) / zoom, (y0 - cy) / zoom, (x1 - cx) / zoom, (y1 - cy) / zoom});
  };
  for (const platform::DisplayObject* o : {static_cast<const platform::DisplayObject*>(s.logo.get()),
                                           static_cast<const platform::DisplayObject*>(s.back.button.get()),
                                           static_cast<const platform::DisplayObject*>(s.help.button.get())})
    if (o) keep(o->contentBounds());
  if (s.help.button) keep(mapHints::column(*s.help.button));
  for (auto f : {filterTabs::Family::Categories, filterTabs::Family::Media})
    if (auto* t = filterTabs::tab(f)) keep(t->background->contentBounds());
  // The panel as it rests closed (only its tab shows), also when it is open over a turn: each
  // drawn part, as the panel's whole bounds reach across the screen's top.
  if (auto panel = configScreen::panel()) {
    const double dy = configScreen::closedY() - panel->y();
    forEachDrawnLeaf(*panel, [&](const platform::DisplayObject& k) {
      auto b = k.contentBounds();
      b.yMin += dy, b.yMax += dy;
      keep(b);
    });
  }
  const auto fs = fisheyeSettings();
  r.drawnScale = [fs](int ring, double d) { return fisheye::scaleAt(fs, ring, d).scale; };
  r.tileReach = tileNews::kReach;
  // In portrait three first-ring tiles are wider together than the ground between the tabs and the
  // hints: there the words and icons keep clear, and the discs' rims may pass beneath.
  if (a.screen.isPortrait.value_or(false)) {
    using namespace tileNews;
    const double h = kIconSize / 2;
    r.tileParts = {{-kTitleHalfWidth, -kTitleHalfHeight, kTitleHalfWidth, kTitleHalfHeight},
                   {kCategoryIconX - h, kCategoryIconY - h, kCategoryIconX + h, kCategoryIconY + h},
                   {kMediaIconX - h, kMediaIconY - h, kMediaIconX + h, kMediaIconY + h},
                   {kNewMarkX - kNewMarkWidth / 2, kNewMarkY - kNewMarkHeight / 2, kNewMarkX + kNewMarkWidth / 2,
                    kNewMarkY + kNewMarkHeight / 2},
                   {-kSourcesHalfWidth, kSourcesY - kSourcesHalfHeight, kSourcesHalfWidth, kSourcesY + kSourcesHalfHeight}};
  }
  return r;
}

bool tilesFading() {
  for (const auto& t : tileNews::tilesNews())
    if (t->fadeIn || t->fadeOut) return true;
  return false;
}

seenStories::Record& seenRecord() {
  auto& s = state();
  if (!s.seen) s.seen = seenStories::load();
  return *s.seen;
}

// The stories on the map now are remembered as shown; each tile's "new" mark follows.
void noteShownStories() {
  const auto& in = shell::app().currInsight;
  if (!in) return;
  auto& seen = seenRecord();
  std::vector<std::string> shown;
  for (const auto& t : tileNews::tilesNews())
    if (t->show) shown.push_back(t->guid);
  if (seen.noteShown(in->id, shown)) seenStories::save(seen);
  for (auto& t : tileNews::tilesNews())
    if (t->show) t->setNew(seen.isNew(in->id, t->guid));
}

void noteOpened(tileNews::TileNews& t) {
  const auto& in = shell::app().currInsight;
  if (!in) return;
  auto& seen = seenRecord();
  if (seen.noteOpened(in->id, t.guid)) seenStories::save(seen);
  t.setNew(false);
}

void buildConfigPanel() {
  auto& a = shell::app();
  configScreen::Host host;
  host.updateTilesNews = [] {
    tileSelection::updateTilesNews();
    noteShownStories();
  };
  host.tilesFading = tilesFading;
  if (auto panel = configScreen::create(host)) {
    a.screen.topLayer->insert(panel);
    // A rebuild while it was open keeps it open.
    if (a.map.openedConfigPanel) panel->setY(configScreen::openY());
  }
}

void removeChrome() {
  auto& s = state();
  if (s.backdrop) s.backdrop->removeSelf();
  if (s.logo) s.logo->removeSelf();
  cornerButton::remove(s.back);
  cornerButton::remove(s.help);
  s.backdrop.reset();
  s.logo.reset();
  filterTabs::remove();
  configScreen::removeAll();
}

// The tile layer's zoom as the map opens. In portrait the first ring's large tiles would reach
// under the tabs, the hints and the configure tab: the map opens a little zoomed out, as if pinched.
constexpr double kPortraitOpeningZoom = 0.65;
double openingZoom(bool portrait) { return portrait ? kPortraitOpeningZoom : 1; }

// ---- per frame ----

void fadePhases() {
  auto& cv = shell::app().map;
  auto& tiles = tileNews::tilesNews();
  if (cv.fadeOutTilesNews) {
    bool going = false;
    for (auto& t : tiles) {
      if (!t->show) continue;
      if (t->fadeOut && t->group->alpha() > 0) going = true;
      else if (!t->fadeOut && t->group->alpha() > 0) {
        t->fadeOut = true;
        going = true;
      }
    }
    if (!going) cv.fadeOutTilesNews = false;
  } else if (cv.fadeInTilesNews) {
    bool going = false;
    for (auto& t : tiles) {
      if (!t->show) continue;
      if (t->fadeIn && t->group->alpha() < t->targetalpha) going = true;
      else if (!t->fadeIn && t->group->alpha() < t->targetalpha) {
        t->fadeIn = true;
        going = true;
      }
    }
    if (!going) cv.fadeInTilesNews = false;
  }
}

void fadeStep(tileNews::TileNews& t, double step) {
  auto& g = *t.group;
  if (t.fadeIn) {
    const double a = g.alpha() + step;
    if (g.alpha() >= t.targetalpha || a >= t.targetalpha) {
      g.setAlpha(t.targetalpha);
      t.fadeIn = false;
    } else {
      g.setAlpha(a);
    }
  } else if (t.fadeOut) {
    const double a = g.alpha() - step;
    if (a <= 0) {
      g.setAlpha(0);
      t.show = false;
      g.setVisible(false);
      t.fadeOut = false;
    } else {
      g.setAlpha(a);
    }
  }
}

void markAsRead(tileNews::TileNews& t) {
  auto& a = shell::app();
  a.markRead[t.guid] = true;
  shell::saveMarkRead();
  if (t.background) {
    platform::tween::Props p;
    p.alpha = a.settings.tileFadeAlpha;
    p.time = a.settings.tileFadeTime;
    platform::tween::to(t.background, p);
  }
}

void motionFadesAndReadMarks() {
  auto& a = shell::app();
  const auto& l = a.settings.layout;
  fadePhases();
  const double cx = a.screen.contentWidth / 2, cy = a.screen.contentHeight / 2;
  tileNews::TileNews* nearest = nullptr;
  double nearestD = 1000, nearestX = 0, nearestY = 0;
  for (auto& t : tileNews::tilesNews()) {
    if (t->show && t->group->isVisible()) {
      const auto b = boundsOf(*t);
      const double bx = centreX(b), by = centreY(b), d = std::hypot(bx - cx, by - cy);
      if (d < nearestD) {
        nearestD = d;
        nearest = t.get();
        nearestX = bx;
        nearestY = by;
      }
      const auto o = floating::step(t->floatingAngle, t->group->xScale(), l.itemsSpeedMotion);
      t->group->setPosition(t->originalX + o.dx, t->originalY + o.dy);
    }
    fadeStep(*t, l.speedItemFadeInOut);
  }
  if (!nearest || a.markRead.count(nearest->guid)) return;
  const bool portrait = a.screen.isPortrait.value_or(false);
  const double bx = portrait ? 100 : 75, by = portrait ? 115 : 60;
  if (std::fabs(nearestX - cx) < bx && std::fabs(nearestY - cy) < by) {
    nearest->markReadCount += state().frameTime;
    if (nearest->markReadCount > 3000) markAsRead(*nearest);
  } else {
    nearest->markReadCount = 0;
  }
}

void cameraStep() {
  auto& a = shell::app();
  if (!a.map.cameraMoveToCoords) return;
  auto& s = state();
  camera::Glide g{a.map.cameraMoveToX, a.map.cameraMoveToY, true};
  const auto step = camera::glideStep(g, s.instaSnap);
  s.instaSnap = false;
  a.map.cameraMoveToX = g.toX;
  a.map.cameraMoveToY = g.toY;
  if (!g.moving) a.map.cameraMoveToCoords = false;
  onMove({step.x, step.y});
}

bool passesInsight(const insight::Insight& in, const tileNews::TileNews& t, const std::optional<platform::DateTime>& from,
                   const platform::DateTime& now) {
  return in.checkCategoriesFilter(t.categoryType) && in.checkMediaFilter(t.mediaType) &&
         search::inTimeWindow(t.updated, from, now);
}
}  // namespace

// ---- camera ----

void adjustLayers() {
  auto& a = shell::app();
  auto& s = state();
  const auto bg = camera::project(s.cameraCoords, s.depths.backgroundLayerZ, s.depths.distanceZ);
  a.screen.backgroundLayer->setPosition(bg.x, bg.y);
  const auto target = camera::project(s.cameraCoords, s.depths.mainLayerZ, s.depths.distanceZ);
  const auto p = camera::easeTowards({a.screen.mainLayer->x(), a.screen.mainLayer->y()}, target);
  a.screen.mainLayer->setPosition(p.x, p.y);
  a.screen.tileNewsOpenedLayer->setScale(a.screen.mainLayer->xScale(), a.screen.mainLayer->yScale());
  a.screen.tileNewsOpenedLayer->setPosition(p.x, p.y);
}

void onMove(const Delta& d) {
  auto& a = shell::app();
  auto& s = state();
  camera::PanView v{2 * a.screen.contentWidth, 2 * a.screen.contentHeight, a.screen.minVisX, a.screen.minVisY, a.screen.mainLayer->xScale(), a.screen.mainLayer->yScale(),
                    a.screen.isPortrait.value_or(false)};
  camera::pan(s.cameraCoords, s.depths, camera::panLimits(s.cameraCoords, s.depths, v), d.deltaX, d.deltaY);
  adjustLayers();
}

void onCenterOnTileNews(tileNews::TileNews& tile) {
  auto& a = shell::app();
  if (!tile.centered) return;
  const auto b = boundsOf(tile);
  a.map.cameraMoveToX = centreX(b) - a.screen.contentWidth / 2;
  a.map.cameraMoveToY = centreY(b) - a.screen.contentHeight / 2;
  for (auto& t : tileNews::tilesNews())
    if (t.get() != &tile) {
      t->centered = false;
      t->opened = false;
    }
}

void onCloseTileNews() {
  state().cameraCoords.z = shell::app().map.oldCameraCoordsZ;
  adjustLayers();
}

void adjustScaleTilesNews(bool forceVisible) {
  auto& a = shell::app();
  const auto fs = fisheyeSettings();
  const double cx = a.screen.contentWidth / 2, cy = a.screen.contentHeight / 2;
  double largest = 0;
  for (auto& t : tileNews::tilesNews()) {
    if (!t->show) continue;
    auto& g = *t->group;
    const auto b = boundsOf(*t);
    const bool outside = b.xMax < a.screen.minVisX || b.xMin >= a.screen.maxVisX || b.yMax < a.screen.minVisY || b.yMin >= a.screen.maxVisY;
    if (outside) {
      g.setVisible(false);
    } else {
      const bool justVisible = !g.isVisible();
      if (justVisible) g.setVisible(true);
      const auto r = fisheye::scaleAt(fs, t->ring, std::hypot(centreX(b) - cx, centreY(b) - cy));
      g.setScale(r.scale);
      t->setLOD(r.lod, justVisible);
      if (r.scale > largest) {
        largest = r.scale;
        g.toFront();
      }
    }
    if (forceVisible) {
      g.setVisible(true);
      g.setAlpha(t->targetalpha);
    }
  }
}

// ---- results ----

void reset() {
  auto& a = shell::app();
  auto& s = state();
  a.screen.mainLayer->removeAll();
  a.screen.tileNewsOpenedLayer->removeAll();
  a.map.currTileNewsOpened = false;
  tileNews::tilesNews().clear();
  a.map.tilesNews.clear();
  s.cameraCoords = camera::Camera{0, 0, a.settings.layout.cameraInitialZ, a.screen.contentWidth / 2, a.screen.contentHeight / 2};
  adjustLayers();
  s.categoriesPresent = {};
  s.mediaPresent = {};
}

void displayData(const search::Document& doc) {
  auto& a = shell::app();
  auto& s = state();
  const auto in = a.currInsight;
  if (!in) return;
  auto& tiles = tileNews::tilesNews();
  std::vector<search::StoryFields> stories;
  for (const auto* item : search::resultItems(doc)) {
    search::getTileNewsInfoFromXML(stories.emplace_back(), *item);
  }
  // One tile per story, with the fields of its most relevant copy.
  for (const auto& g : syndication::groupStories(stories)) {
    auto t = tileNews::create();
    t->setFields(stories[g.members.front()]);
    t->sources = g.sources;
    tiles.push_back(t);
    a.map.tilesNews.push_back(t->group);  // the shell turns them upright on a change of screen
    if (in->checkCategoriesFilter(t->categoryType)) s.categoriesPresent[std::size_t(t->categoryType - 1)] = true;
    if (in->checkMediaFilter(t->mediaType)) s.mediaPresent[std::size_t(t->mediaType - 1)] = true;
  }
  filterTabs::updatePresence(s.categoriesPresent, s.mediaPresent);
  if (tiles.empty()) {
    retryBox::setType(retryBox::Type::BadSearch);
    retryBox::show(false, true);
    return;
  }
  const auto now = platform::DateTime::now();
  const auto from = in->getDateTimeWindow();
  int counted = 0;
  for (auto& t : tiles)
    if (passesInsight(*in, *t, from, now) && counted < s.search->numItemsToShow) {
      t->show = true;
      ++counted;
    }
  // Each story's place follows from its guid, so the same results put it where it was.
  std::vector<std::uint64_t> keys;
  for (const auto& t : tiles) keys.push_back(ringLayout::keyOf(t->guid.empty() ? t->link : t->guid));
  const auto places = ringLayout::placeByKey(layoutClearOfControls(ringSettings()), keys, 440, a.screen.mainLayer->xScale(),
                                             std::uint64_t(in->id));
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    auto& t = *tiles[i];
    t.ring = places[i].ring;
    t.group->setScale(places[i].scale);
    t.originalX = places[i].x;
    t.originalY = places[i].y;
    t.group->setPosition(t.originalX, t.originalY);
  }
  for (auto& t : tiles) {
    t->group->setRotation(0);
    if (a.screen.hasChangedOrientation) {
      if (t->show) {
        t->group->setVisible(true);
        t->group->setAlpha(t->targetalpha);
      }
    }
  }
  noteShownStories();
  if (!a.screen.hasChangedOrientation) a.map.fadeInTilesNews = true;
  if (const auto& link = a.map.lastTileOpened) {
    for (auto& t : tiles) {
      if (t->link != *link) continue;
      t->getArticle();
      t->centered = true;
      s.instaSnap = true;
      a.map.cameraMoveToCoords = true;
      onCenterOnTileNews(*t);
    }
  }
  tileNews::tileNewsNextID() = 0;
  a.screen.mainLayer->setRotation(0);
  for (auto& t : tiles) t->group->setRotation(0);
}

void requireNewSearch(bool isInitial) {
  auto& a = shell::app();
  auto& s = state();
  if (!a.currInsight) return;
  if (isInitial && a.map.searching) return;
  if (!isInitial) a.map.fadeOutTilesNews = true;
  a.map.site = a.edition.serverName;
  s.search->send(a.currInsight, a.map.site);
}

// ---- lifecycle ----

void startCloudView() {
  auto& a = shell::app();
  auto& s = state();
  a.map.cameraMoveToX = a.map.cameraMoveToY = 0;
  // A turn keeps the user's pinch, relative to where each orientation opens.
  const bool portrait = a.screen.isPortrait.value_or(false);
  double zoom = openingZoom(portrait);
  if (a.screen.hasChangedOrientation)
    zoom = std::clamp(a.screen.mainLayer->xScale() / openingZoom(s.builtPortrait) * zoom, mtouch::kMinZoom,
                      mtouch::kMaxZoom);
  for (auto& l : {a.screen.mainLayer, a.screen.tileNewsOpenedLayer}) l->setScale(zoom);
  buildChrome();
  listen();
  buildConfigPanel();
  tileNews::setMapLink({[](tileNews::TileNews& t) { onCenterOnTileNews(t); }, [] { return state().cameraCoords.z; },
                        [](tileNews::TileNews&) { onCloseTileNews(); }, noteOpened});
  reset();
  // The tile layer starts where the camera sees it rather than easing in from the corner.
  const auto target = camera::project(s.cameraCoords, s.depths.mainLayerZ, s.depths.distanceZ);
  a.screen.mainLayer->setPosition(target.x, target.y);
  adjustLayers();
  a.map.fadeOutTilesNews = a.map.fadeInTilesNews = false;
  s.built = true;
  if (a.screen.hasChangedOrientation && a.map.xmlResponseStore) {
    displayData(a.map.xmlResponseStore);
    for (auto& t : tileNews::tilesNews()) t->group->setAlpha(t->targetalpha);
    a.screen.hasChangedOrientation = false;
  } else {
    requireNewSearch(true);
  }
  if (a.help.helpPopupOpen) mapHints::reopenPopup();
  mapHints::start(s.help.button);
}

void endCloudView() {
  auto& a = shell::app();
  auto& s = state();
  if (a.currInsight && seenRecord().noteLeft(a.currInsight->id)) seenStories::save(seenRecord());
  a.map.site.clear();
  reset();
  a.screen.backgroundLayer->setPosition(0, 0);
  a.screen.backgroundLayer->setRotation(0);
  for (auto& l : {a.screen.mainLayer, a.screen.tileNewsOpenedLayer}) {
    l->setPosition(0, 0);
    l->setScale(1);
  }
  a.screen.backgroundLayer->removeAll();
  a.screen.helpLayer->removeAll();
  a.help.helpPopupOpen = false;
  mapHints::end();
  removeChrome();
  stopListening();
  a.map.searching = false;
  s.search->stop();
  retryBox::reset();
  s.built = false;
}

void restartCloudView() {
  auto& a = shell::app();
  auto& s = state();
  a.map.site.clear();
  a.screen.backgroundLayer->removeAll();
  a.screen.helpLayer->removeAll();
  removeChrome();
  a.map.searching = false;
  s.search->stop();
  retryBox::reset();
  startCloudView();
  mapHints::rebuild(s.help.button);
}

void updateCloudView(const platform::FrameEvent& e) {
  auto& a = shell::app();
  auto& s = state();
  if (s.built && s.builtPortrait != a.screen.isPortrait.value_or(false)) {
    // The device turned while another screen covered the map: rebuild it for the new orientation.
    a.screen.hasChangedOrientation = true;
    restartCloudView();
    adjustScaleTilesNews(true);
    onMove({1, 1});
    a.screen.hasChangedOrientation = false;
  }
  s.frameTime = s.previousFrameTime ? e.time - *s.previousFrameTime : 0;
  s.previousFrameTime = e.time;
  retryBox::update();
  configScreen::slide();
  filterTabs::update();
  if (!a.map.fadeOutTilesNews && s.search->pendingResponse) {
    const auto doc = s.search->pendingResponse;
    reset();
    displayData(doc);
    a.map.xmlResponseStore = doc;
    s.search->pendingResponse.reset();
  }
  motionFadesAndReadMarks();
  cameraStep();
  adjustScaleTilesNews();
  mapHints::update();
  adjustLayers();
}

void suspendCloudView() {}
void resumeCloudView() {}

std::shared_ptr<shell::Screen> screen() {
  return shell::screenOf({startCloudView, endCloudView, updateCloudView,
                          [] {
                            restartCloudView();
                            adjustScaleTilesNews(true);
                            onMove({1, 1});
                          },
                          suspendCloudView, resumeCloudView});
}

// ---- dump ----

namespace {

platform::Json boundsJson(const platform::Bounds& b) {
  return {{"xMin", b.xMin}, {"yMin", b.yMin}, {"xMax", b.xMax}, {"yMax", b.yMax}};
}

// What the controls over the map cover on screen: every drawn object of the layers above the
// tiles, cut to the visible area.
platform::Json controlsOnScreen() {
  const auto& sc = shell::app().screen;
  platform::Json out = platform::Json::array();
  auto add = [&](const platform::DisplayObject& k) {
    if (k.kind() == platform::ObjectKind::Text && static_cast<const platform::Text&>(k).text().empty()) return;
    auto b = k.contentBounds();
    b.xMin = std::max(b.xMin, sc.minVisX), b.xMax = std::min(b.xMax, sc.maxVisX);
    b.yMin = std::max(b.yMin, sc.minVisY), b.yMax = std::min(b.yMax, sc.maxVisY);
    if (b.xMin < b.xMax && b.yMin < b.yMax) out.push_back(boundsJson(b));
  };
  for (const auto& layer : {sc.overlayLayer, sc.helpButtonsLayer, sc.topLayer})
    if (layer) forEachDrawnLeaf(*layer, add);
  return out;
}

}  // namespace

platform::Json debugState() {
  using platform::Json;
  if (!shell::running()) return nullptr;
  auto& a = shell::app();
  auto& s = state();
  Json tiles = Json::array();
  Json marks = Json::array();
  for (const auto& [guid, read] : a.markRead)
    if (read) marks.push_back(guid);
  if (!s.built) return {{"built", false}, {"markRead", marks}};
  for (const auto& t : tileNews::tilesNews()) {
    const auto b = boundsOf(*t);
    Json icons = Json::array(), words = Json::array();
    for (const auto& i : {t->categoryIcon, t->mediaIcon})
      if (i) icons.push_back(boundsJson(i->contentBounds()));
    for (const auto& w : {t->descA, t->descB, t->displayText, t->newMark})
      if (w) words.push_back(boundsJson(w->contentBounds()));
    if (t->sourcesText) words.push_back(boundsJson(t->sourcesText->contentBounds()));
    tiles.push_back({{"id", t->id},
                     {"guid", t->guid},
                     {"text", t->text},
                     {"title", t->title},
                     {"link", t->link},
                     {"shorturl", t->shorturl},
                     {"categoryType", t->categoryType},
                     {"mediaType", t->mediaType},
                     {"updated", t->updated},
                     {"qaScore", t->qaScore ? Json(*t->qaScore) : Json(nullptr)},
                     {"ring", t->ring},
                     {"originalX", t->originalX},
                     {"originalY", t->originalY},
                     {"x", t->group->x()},
                     {"y", t->group->y()},
                     {"scale", t->group->xScale()},
                     {"rotation", t->group->rotation()},
                     {"lod", levelOfDetail::name(t->lod)},
                     {"show", t->show},
                     {"isVisible", t->group->isVisible()},
                     {"alpha", t->group->alpha()},
                     {"backgroundAlpha", t->background ? t->background->alpha() : 0.0},
                     {"centered", t->centered},
                     {"fadeIn", t->fadeIn},
                     {"fadeOut", t->fadeOut},
                     {"markReadCount", t->markReadCount},
                     {"new", t->isNew},
                     {"newMark", bool(t->newMark)},
                     {"sources", t->sources},
                     {"sourcesLabel", t->sourcesText ? t->sourcesText->text() : ""},
                     {"screenX", centreX(b)},
                     {"screenY", centreY(b)},
                     {"disc", t->background ? boundsJson(t->background->contentBounds()) : Json(nullptr)},
                     {"icons", icons},
                     {"words", words}});
  }
  const auto& m = *a.screen.mainLayer;
  return {{"built", true},
          {"camera", {{"x", s.cameraCoords.x}, {"y", s.cameraCoords.y}, {"z", s.cameraCoords.z}}},
          {"mainLayer", {{"x", m.x()}, {"y", m.y()}, {"zoom", m.xScale()}, {"rotation", m.rotation()}}},
          {"backgroundLayer", {{"x", a.screen.backgroundLayer->x()}, {"y", a.screen.backgroundLayer->y()}}},
          {"searching", a.map.searching},
          {"pendingResponse", bool(s.search->pendingResponse)},
          {"numItemsToShow", s.search->numItemsToShow},
          {"fadeOutTilesNews", a.map.fadeOutTilesNews},
          {"fadeInTilesNews", a.map.fadeInTilesNews},
          {"lastTileOpened", a.map.lastTileOpened ? Json(*a.map.lastTileOpened) : Json(nullptr)},
          {"cameraMoveToCoords", a.map.cameraMoveToCoords},
          {"hints", mapHints::debugState()},
          {"tabs", filterTabs::debugState()},
          {"controls", controlsOnScreen()},
          {"tiles", tiles},
          {"markRead", marks}};
}

}  // namespace cloudView
