/*
 * Turns search answers into story tiles on rings around the map's centre, then floats, fades,
 * scales and pans them frame by frame. An answer waits in the search's pendingResponse until the
 * old tiles have faded out; updateCloudView then calls reset and displayData to draw it. Touches,
 * pinches and glides end in onMove, which pans the camera within its limits, and adjustLayers
 * makes the layers follow. The map's data is shared through mapModel::model(), while MapState
 * keeps the search, the listeners and the controls. startCloudView builds the screen, endCloudView
 * takes it down, and restartCloudView rebuilds it in place for a new orientation, redrawing the
 * stored answer if there is one.
 */
#include "map/cloudView.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "controls/retryBox.h"
#include "map/accessibleTiles.h"
#include "editing/configScreen.h"
#include "help/helpPopup.h"
#include "map/filterTabs.h"
#include "map/fisheye.h"
#include "map/floating.h"
#include "map/mapHints.h"
#include "map/mapModel.h"
#include "map/mapState.h"
#include "map/mapView.h"
#include "map/whyHere.h"
#include "map/ringLayout.h"
#include "map/tileSelection.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/native.h"
#include "search/storyFields.h"
#include "search/syndication.h"
#include "shell/run.h"
#include "shell/seenStories.h"
#include "shell/controller.h"
#include "shell/perRun.h"
#include "shell/userState.h"
#include "stories/storyPopup.h"
#include "stories/tileNews.h"

namespace cloudView {

namespace {

shell::PerRun<MapState> theState;

// The status box for an answer that cannot be drawn; the tiles fading out for the search come back.
void searchFailed(platform::net::Failure failure) {
  using platform::net::Failure;
  // An answer that is too large or malformed shares the NoConnection box but brings its own text;
  // any failure not named here gets that box without one.
  if (failure == Failure::TimedOut) retryBox::setType(retryBox::Type::ServerTimeout);
  else if (failure == Failure::TooLarge) retryBox::setType(retryBox::Type::NoConnection, search::kAnswerTooLargeText);
  else if (failure == Failure::Malformed) retryBox::setType(retryBox::Type::NoConnection, search::kNotSearchAnswerText);
  else retryBox::setType(retryBox::Type::NoConnection);
  // The first search of a fresh map is sent without a fade-out, so there is then nothing to bring
  // back.
  auto& m = mapModel::model();
  if (!m.fadingOut) return;
  // The tiles not yet gone come back; those already faded out stay hidden.
  m.fadingOut = false;
  // fadeStep clears show once a tile reaches alpha 0, so this finds just those still partly
  // visible. With fadeOut left set, fadeStep would take the tile down again as soon as its fade-in
  // ended.
  for (auto& t : m.tiles)
    if (t.show) t.fadeOut = false;
  m.fadingIn = true;
}

// These callbacks keep the model's searching flag and the status box in step with the search: sent
// raises the flag, timedOut and settled lower it, and the other callbacks leave it alone.
search::Search::Client searchClient() {
  search::Search::Client c;
  c.currentInsight = [] { return shell::currentInsight(); };
  // The map stays built beneath the help screen, and an answer that comes meanwhile is drawn on return.
  c.awaiting = [] { return mapModel::model().searching && theState.made() && theState->built; };
  c.sent = [] {
    mapModel::model().searching = true;
    retryBox::setType(retryBox::Type::Querying);
    retryBox::show(false, true);
  };
  c.timedOut = [] {
    mapModel::model().searching = false;
    retryBox::setType(retryBox::Type::ServerTimeout);
  };
  c.resultsArrived = [](const search::Document& d) {
    retryBox::hide();
    // Kept so that startCloudView can draw the same answer again after a turn without asking the
    // server.
    mapModel::model().storedResults = d;
  };
  c.failed = searchFailed;
  c.settled = [] { mapModel::model().searching = false; };
  return c;
}

}  // namespace

// The search is created on first use, so code that has called state() can use s.search without
// checking it.
MapState& state() {
  auto& s = *theState;
  if (!s.search) s.search = search::Search::create(searchClient());
  return s;
}

namespace {

void click() { platform::sound::play(shell::settings().sounds.click); }


// Each object that draws something under g: visible, not transparent, not a group.
void forEachDrawnLeaf(const platform::Group& g, const std::function<void(const platform::DisplayObject&)>& f) {
  for (const auto& k : g.children()) {
    // A hidden or transparent group ends the walk here, so its children are left out whatever
    // their own visibility says.
    if (!k->isVisible() || k->alpha() <= 0) continue;
    if (k->kind() == platform::ObjectKind::Group) forEachDrawnLeaf(static_cast<const platform::Group&>(*k), f);
    else f(*k);
  }
}

fisheye::Settings fisheyeSettings() {
  const auto& l = shell::settings().layout;
  // The values are given by position, so their order must follow the field order of
  // fisheye::Settings.
  return {l.scalingDistanceFromCenter, l.scalingMinInnerRing, l.scalingMinMiddleRing, l.scalingMinOuterRing,
          l.scalingRange, l.scalingThresholdMediumLOD, l.scalingThresholdLargeLOD};
}

ringLayout::Settings ringSettings() {
  const auto& l = shell::settings().layout;
  // This fills in the configured numbers; layoutClearOfControls adds the areas to keep clear, the
  // drawn scale and the tile's own measures.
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
  // An open story blocks gestures only while the map is the current state, whereas a busy status
  // box or an open panel blocks them in every state. onTouch still returns true for a touch
  // ignored this way.
  return (shell::currentState() == shell::State::cloudView && tileNews::storyOpen()) || retryBox::busy() ||
         configScreen::slideState().opened;
}

void applyEffect(const mtouch::Effect& e, const mtouch::ZoomLayer& z) {
  auto& m = mapModel::model();
  // z is the copy the gesture code worked on. Zoom and rotation are written back before the move
  // below, because onMove takes its pan limits from the layer's zoom.
  m.layer.zoom = z.zoom;
  m.layer.rotation = z.rotation;
  mapView::showLayer();
  // The turn is added to each tile's present rotation, hidden tiles included, so a tile shown
  // later stands at the same angle as the rest.
  if (e.tileRotation != 0)
    for (auto& t : m.tiles) t.story->group->setRotation(t.story->group->rotation() + e.tileRotation);
  if (e.move) onMove({e.move->x, e.move->y});
}

bool onTouch(const platform::TouchEvent& ev) {
  if (gesturesIgnored()) return true;
  using P = platform::TouchEvent::Phase;
  const mtouch::Phase ph = ev.phase == P::Began   ? mtouch::Phase::Began
                           : ev.phase == P::Moved ? mtouch::Phase::Moved
                           : ev.phase == P::Ended ? mtouch::Phase::Ended
                                                  : mtouch::Phase::Cancelled;
  // A copy, so that touches can be tracked while another screen is current without changing the
  // map; it is written back only by applyEffect in the cloudView state.
  auto z = mapModel::model().layer;
  const auto e = state().gestures.onTouch(ph, ev.id, ev.x, ev.y, shell::currentState() == shell::State::cloudView, z);
  if (e.takeFocus) platform::input::setFocus(shell::screen().mainLayer, ev.id);
  if (e.releaseFocus)
    for (int id : {ev.id}) platform::input::releaseFocus(id);
  if (shell::currentState() == shell::State::cloudView) {
    applyEffect(e, z);
    whyHere::onTouch(ev);
  }
  return true;
}

void onPinch(const platform::input::PinchEvent& p) {
  if (shell::currentState() != shell::State::cloudView || gesturesIgnored()) return;
  auto z = mapModel::model().layer;
  applyEffect(state().gestures.pinch(p.x, p.y, p.scale, p.rotation, z), z);
}

void listen() {
  // May run again while already listening, as restartCloudView reaches it without stopListening.
  // An id of 0 means not registered, and the layer's listeners are cleared before one is added, so
  // a touch is not handled twice.
  auto& s = state();
  if (!s.touchListener) s.touchListener = platform::input::addRuntimeTouchListener(onTouch);
  if (!s.pinchListener) s.pinchListener = platform::input::addPinchListener(onPinch);
  shell::screen().mainLayer->clearListeners();
  shell::screen().mainLayer->addTouchListener(onTouch);
}

void stopListening() {
  auto& s = state();
  if (s.touchListener) platform::input::removeRuntimeTouchListener(s.touchListener);
  if (s.pinchListener) platform::input::removePinchListener(s.pinchListener);
  // Zeroing the ids lets the next listen register again, and clearing the gestures below keeps a
  // touch still under way from carrying over into the next visit.
  s.touchListener = s.pinchListener = 0;
  s.gestures.clear();
  if (shell::screen().mainLayer) shell::screen().mainLayer->clearListeners();
}

// ---- chrome ----

void buildChrome() {
  auto& s = state();
  const bool portrait = shell::screen().isPortrait.value_or(false);
  // Remembered for two readers: updateCloudView compares it with the device to notice a turn, and
  // startCloudView needs the old value to carry the pinch over, so it must work out the zoom
  // before calling this.
  s.builtPortrait = portrait;
  // The sides are swapped in portrait because the layer is turned by 90 degrees below. With
  // content of 320 by 480 the image is made 960 by 640 and, once turned, covers 640 by 960.
  s.backdrop = platform::newImage(shell::screen().backgroundLayer, "images/mainMenu.png", portrait ? 2 * shell::screen().contentHeight : 2 * shell::screen().contentWidth,
                                  portrait ? 2 * shell::screen().contentWidth : 2 * shell::screen().contentHeight);
  s.backdrop->setPosition(0, 0);  // the layer's origin is the camera's view of the map centre
  shell::screen().backgroundLayer->setRotation(portrait ? 90 : 0);
  s.logo = platform::newImage(shell::screen().topLayer, "images/orvenaLogo.png", 209, 57);
  s.logo->setAnchor(1, 1);
  s.logo->setPosition(shell::screen().maxVisX - 30, shell::screen().maxVisY - 10);
  s.back = cornerButton::make(shell::screen().topLayer, false, "images/btn_back.png");
  // Going back drops the stored results through leave before the state changes. The help button
  // below keeps them, since the map stays built under the help screen. Both ignore taps while the
  // panel is open.
  s.back.button->addTapListener([](const platform::TapEvent&) {
    if (configScreen::slideState().opened) return true;
    click();
    storyPopup::removeScrollView();
    leave();
    shell::setCurrState(shell::State::mainMenu);
    return true;
  });
  s.help = cornerButton::make(shell::screen().topLayer, true, "images/btn_help.png");
  s.help.button->addTapListener([](const platform::TapEvent&) {
    if (configScreen::slideState().opened) return true;
    click();
    configScreen::markClosed();
    shell::setCurrState(shell::State::helpScreen);
    return true;
  });
  filterTabs::build();
}

// The controls over the map, as the rings see them with the camera at its start: tiles rest
// clear of them instead of under the captions, buttons and tabs.
ringLayout::Settings layoutClearOfControls(ringLayout::Settings r) {
  auto& s = state();
  const auto& sc = shell::screen();
  // Rings are laid out around the screen's centre in unzoomed units, so screen edges are shifted
  // by the centre and divided by the zoom. With a centre of 160 and a zoom of 0.65, a control's
  // edge at 30 becomes (30 - 160) / 0.65 = -200.
  const double zoom = mapModel::model().layer.zoom, cx = sc.contentWidth / 2, cy = sc.contentHeight / 2;
  auto keep = [&](const platform::Bounds& b) {
    // Only the part inside the visible area counts; a control wholly outside gives an empty
    // rectangle and is dropped.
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
    // The shift from where the panel is now to where it rests closed; it is zero for a panel
    // already closed.
    const double dy = configScreen::closedY() - panel->y();
    forEachDrawnLeaf(*panel, [&](const platform::DisplayObject& k) {
      auto b = k.contentBounds();
      b.yMin += dy, b.yMax += dy;
      keep(b);
    });
  }
  const auto fs = fisheyeSettings();
  // The ring layout gets the same fisheye scale that adjustScaleTilesNews draws with, so its
  // spacing fits the drawn sizes. fs is captured by value because r outlives this function.
  r.drawnScale = [fs](int ring, double d) { return fisheye::scaleAt(fs, ring, d).scale; };
  r.tileReach = tileNews::kReach;
  // In portrait three first-ring tiles are wider together than the ground between the tabs and the
  // hints: there the words and icons keep clear, and the discs' rims may pass beneath.
  if (shell::screen().isPortrait.value_or(false)) {
    using namespace tileNews;
    // Each rectangle below is left, top, right, bottom as an offset from the tile's centre. Icons
    // and the new mark are given by their middle, hence the half sizes; the last one reaches from
    // kSourcesY down to kSourcesLowestY.
    const double h = kIconSize / 2;
    r.tileParts = {{-kTitleHalfWidth, -kTitleHalfHeight, kTitleHalfWidth, kTitleHalfHeight},
                   {kCategoryIconX - h, kCategoryIconY - h, kCategoryIconX + h, kCategoryIconY + h},
                   {kMediaIconX - h, kMediaIconY - h, kMediaIconX + h, kMediaIconY + h},
                   {kNewMarkX - kNewMarkWidth / 2, kNewMarkY - kNewMarkHeight / 2, kNewMarkX + kNewMarkWidth / 2,
                    kNewMarkY + kNewMarkHeight / 2},
                   {-kSourcesHalfWidth, kSourcesY - kSourcesHalfHeight, kSourcesHalfWidth, kSourcesLowestY + kSourcesHalfHeight}};
  }
  return r;
}

seenStories::Record& seenRecord() {
  auto& s = state();
  // Loaded on first need and then kept in memory; callers save it themselves when one of its
  // methods reports a change.
  if (!s.seen) s.seen = seenStories::load();
  return *s.seen;
}

// The stories on the map now are remembered as shown; each tile's "new" mark follows.
void noteShownStories() {
  const auto& in = shell::currentInsight();
  if (!in) return;
  auto& seen = seenRecord();
  std::vector<std::string> shown;
  for (const auto& t : mapModel::model().tiles)
    if (t.show) shown.insert(shown.end(), t.story->copies.begin(), t.story->copies.end());
  // New when no copy was: the most relevant copy may change from one visit to the next.
  std::vector<bool> fresh;
  // Asked before noteShown records this drawing, so the answers reflect what was remembered from
  // earlier ones.
  for (const auto& t : mapModel::model().tiles)
    fresh.push_back(std::all_of(t.story->copies.begin(), t.story->copies.end(),
                                [&](const std::string& g) { return seen.isNew(in->id, g); }));
  if (seen.noteShown(in->id, shown)) seenStories::save(seen);
  auto& tiles = mapModel::model().tiles;
  // fresh was filled in tile order, so index i pairs the two lists. all_of is true for a story
  // without copies, and the guid check keeps a story without a guid from being marked new.
  for (std::size_t i = 0; i < tiles.size(); ++i)
    if (tiles[i].show) tiles[i].story->setNew(fresh[i] && !tiles[i].story->guid.empty());
}

void noteOpened(tileNews::TileNews& t) {
  const auto& in = shell::currentInsight();
  if (!in) return;
  auto& seen = seenRecord();
  bool changed = false;
  // noteOpened stands before the || on purpose: the other way round, the first change would
  // short-circuit the rest and the remaining copies would go unrecorded.
  for (const auto& g : t.copies) changed = seen.noteOpened(in->id, g) || changed;
  if (changed) seenStories::save(seen);
  t.setNew(false);
}

void buildConfigPanel() {
  configScreen::Host host;
  // A changed filter can bring out tiles that were hidden at the last drawing, so the shown
  // stories are noted again.
  host.updateTilesNews = [] {
    tileSelection::updateTilesNews();
    noteShownStories();
  };
  host.tilesFading = mapModel::tilesFading;
  // The fades count as busy too, since an answer is not drawn until the fade-out has ended.
  host.searchBusy = [] {
    const auto& m = mapModel::model();
    return m.searching || m.fadingOut || m.fadingIn;
  };
  host.storyOpen = tileNews::storyOpen;
  host.requireNewSearch = [] { requireNewSearch(false); };
  host.forgetResults = [] {
    forgetResults();
    // Only the Insight's deletion asks this of the panel.
    if (const auto& in = shell::currentInsight(); in && seenRecord().forget(in->id)) seenStories::save(seenRecord());
  };
  if (auto panel = configScreen::create(host)) {
    shell::screen().topLayer->insert(panel);
    // A rebuild while it was open keeps it open.
    if (configScreen::slideState().opened) panel->setY(configScreen::openY());
  }
}

void removeChrome() {
  auto& s = state();
  // The handles are cleared after removal so that a second call finds nothing to remove. The
  // panel's opened flag has to outlast this, because buildConfigPanel reads it when the map is
  // rebuilt.
  whyHere::end();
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
  using tileNews::kRestingAlpha;
  // Sets the flags per tile and decides when a whole phase is over; fadeStep changes the alphas.
  // If both phases are set, the fade-out runs first and the fade-in waits for it.
  auto& m = mapModel::model();
  if (m.fadingOut) {
    bool going = false;
    for (auto& t : m.tiles) {
      if (!t.show) continue;
      const double alpha = t.story->group->alpha();
      // The phase lasts while any shown tile still has some alpha. Tiles that reach 0 lose show
      // and drop out, and with no shown tiles the phase ends on its first frame.
      if (t.fadeOut && alpha > 0) going = true;
      else if (!t.fadeOut && alpha > 0) {
        t.fadeOut = true;
        going = true;
      }
    }
    if (!going) m.fadingOut = false;
  } else if (m.fadingIn) {
    bool going = false;
    for (auto& t : m.tiles) {
      if (!t.show) continue;
      const double alpha = t.story->group->alpha();
      // The mirror image of the fade-out: the phase ends on the first frame where each shown tile
      // has reached the resting alpha.
      if (t.fadeIn && alpha < kRestingAlpha) going = true;
      else if (!t.fadeIn && alpha < kRestingAlpha) {
        t.fadeIn = true;
        going = true;
      }
    }
    if (!going) m.fadingIn = false;
  }
}

void fadeStep(mapModel::Tile& t, double step) {
  using tileNews::kRestingAlpha;
  auto& g = *t.story->group;
  // A fade-in under way is finished first: a tile that gets fadeOut meanwhile rises to its resting
  // alpha and only then starts to go.
  if (t.fadeIn) {
    const double a = g.alpha() + step;
    if (g.alpha() >= kRestingAlpha || a >= kRestingAlpha) {
      g.setAlpha(kRestingAlpha);
      t.fadeIn = false;
    } else {
      g.setAlpha(a);
    }
  } else if (t.fadeOut) {
    const double a = g.alpha() - step;
    // The last step is cut at zero: alpha 0.03 with a step of 0.05 gives -0.02, so the tile is set
    // to 0 and hidden.
    if (a <= 0) {
      g.setAlpha(0);
      // Without show the tile no longer holds up fadePhases, and searchFailed will not bring it
      // back.
      t.show = false;
      g.setVisible(false);
      t.fadeOut = false;
    } else {
      g.setAlpha(a);
    }
  }
}

void markAsRead(tileNews::TileNews& t) {
  shell::setMarkRead(t.guid);
  shell::saveMarkRead();
  // Only the background is tweened, so the words and icons on the tile keep their own alpha.
  if (t.background) {
    platform::tween::Props p;
    p.alpha = shell::settings().tileFadeAlpha;
    p.time = shell::settings().tileFadeTime;
    platform::tween::to(t.background, p);
  }
}

void motionFadesAndReadMarks() {
  const auto& l = shell::settings().layout;
  fadePhases();
  const double cx = shell::screen().contentWidth / 2, cy = shell::screen().contentHeight / 2;
  mapModel::Tile* nearest = nullptr;
  // The starting distance is also a limit: a tile drawn 1000 units or more from the screen's
  // centre is never taken as the nearest.
  double nearestD = 1000, nearestX = 0, nearestY = 0;
  for (auto& t : mapModel::model().tiles) {
    if (t.show && t.story->group->isVisible()) {
      const auto c = mapView::drawnCentre(t);
      const double d = std::hypot(c.x - cx, c.y - cy);
      if (d < nearestD) {
        nearestD = d;
        nearest = &t;
        nearestX = c.x;
        nearestY = c.y;
      }
      const auto o = floating::step(t.floatingAngle, t.story->group->xScale(), l.itemsSpeedMotion);
      // The offset is added to home, not to the present place, so the drift cannot build up and
      // carry a tile away.
      mapView::place(t, {t.home.x + o.dx, t.home.y + o.dy});
    }
    // Stands outside the check above so that tiles hidden for being off screen go on fading.
    // Otherwise their alpha would never reach 0, the fade-out would not end and a waiting answer
    // would not be drawn.
    fadeStep(t, l.speedItemFadeInOut);
  }
  if (!nearest || nearest->story->read()) return;
  const bool portrait = shell::screen().isPortrait.value_or(false);
  // Half the width and height of the box around the centre in which a tile counts as being read. A
  // tile 80 units to the right of the centre is inside in portrait but outside in landscape.
  const double bx = portrait ? 100 : 75, by = portrait ? 115 : 60;
  if (std::fabs(nearestX - cx) < bx && std::fabs(nearestY - cy) < by) {
    nearest->markReadCount += state().frameTime;
    // The time must exceed 3000: with frames of 50, sixty of them give exactly 3000 and the
    // sixty-first marks the story. Leaving the box while still the nearest starts the count again.
    if (nearest->markReadCount > 3000) markAsRead(*nearest->story);
  } else {
    nearest->markReadCount = 0;
  }
}

void cameraStep() {
  auto& m = mapModel::model();
  if (!m.gliding) return;
  camera::Glide g{m.glideLeft.x, m.glideLeft.y, true};
  const auto step = camera::glideStep(g, m.instaSnap);
  // Serves a single step: displayData sets it to jump straight to a reopened story, and later
  // glides move gradually again.
  m.instaSnap = false;
  // The distance left comes from the glide itself, not from how far the camera got, so a glide
  // held back by the pan limits in onMove still runs out.
  m.glideLeft = {g.toX, g.toY};
  if (!g.moving) m.gliding = false;
  onMove({step.x, step.y});
}

// What the story tiles ask of the map.
tileNews::MapLink tileLink() {
  tileNews::MapLink l;
  // A tap during a glide could start a second one before the first has arrived, and taps while the
  // panel slides or is open belong to the panel.
  l.tapsIgnored = [] {
    const auto& p = configScreen::slideState();
    return mapModel::model().gliding || p.opening || p.closing || p.opened;
  };
  l.panelOpen = [] { return configScreen::slideState().opened; };
  l.centreOn = [](tileNews::TileNews& t) {
    mapModel::model().gliding = true;
    onCenterOnTileNews(t);
  };
  l.storyOpened = [](tileNews::TileNews& t) {
    auto& m = mapModel::model();
    // The depth is saved for onCloseTileNews to restore. The story is remembered by its link,
    // because tile objects are replaced on every drawing and closeOpenStory and displayData must
    // find it among the new ones.
    m.savedCameraZ = m.camera.z;
    m.lastTileOpened = t.link;
    noteOpened(t);
  };
  l.onCloseTileNews = [](tileNews::TileNews&) { onCloseTileNews(); };
  l.storyLeft = forgetOpenStory;
  return l;
}

bool passesInsight(const insight::Insight& in, const tileNews::TileNews& t, const std::optional<platform::DateTime>& from,
                   const platform::DateTime& now) {
  return in.checkCategoriesFilter(t.categoryType) && in.checkMediaFilter(t.mediaType) &&
         search::inTimeWindow(t.updated, from, now);
}
}  // namespace

// ---- camera ----

void adjustLayers() {
  auto& m = mapModel::model();
  // The background goes straight to its projected place, while the tile layer only eases towards
  // its own. It catches up over several calls, which is why updateCloudView makes one every frame.
  const auto bg = camera::project(m.camera, m.depths.backgroundLayerZ, m.depths.distanceZ);
  shell::screen().backgroundLayer->setPosition(bg.x, bg.y);
  const auto target = camera::project(m.camera, m.depths.mainLayerZ, m.depths.distanceZ);
  const auto p = camera::easeTowards({m.layer.x, m.layer.y}, target);
  m.layer.x = p.x;
  m.layer.y = p.y;
  mapView::showLayer();
}

void onMove(const Delta& d) {
  auto& m = mapModel::model();
  // The limits are worked out afresh for each move, as they depend on the zoom, the camera and the
  // orientation, which can change between moves.
  camera::PanView v{2 * shell::screen().contentWidth, 2 * shell::screen().contentHeight, shell::screen().minVisX, shell::screen().minVisY,
                    m.layer.zoom, m.layer.zoom, shell::screen().isPortrait.value_or(false)};
  camera::pan(m.camera, m.depths, camera::panLimits(m.camera, m.depths, v), d.deltaX, d.deltaY);
  adjustLayers();
}

void onCenterOnTileNews(tileNews::TileNews& tile) {
  auto& m = mapModel::model();
  // The caller must have set centered on the tile; otherwise the remaining glide distance is left
  // as it was.
  if (!tile.centered) return;
  const auto c = mapView::drawnCentre(tile);
  // The distance from the screen's centre to the tile. On a 480 by 320 screen a tile drawn at 300,
  // 200 leaves a glide of 60, 40.
  m.glideLeft = {c.x - shell::screen().contentWidth / 2, c.y - shell::screen().contentHeight / 2};
  // The flags are cleared on the other tiles, so at most this one counts as centred or opened.
  for (auto& t : m.tiles)
    if (t.story.get() != &tile) {
      t.story->centered = false;
      t.story->opened = false;
    }
}

void onCloseTileNews() {
  auto& m = mapModel::model();
  // Only the depth goes back to its value from before the story opened; the camera stays over the
  // same spot.
  m.camera.z = m.savedCameraZ;
  adjustLayers();
}

// Scales each shown tile by its distance from the screen's centre and hides those wholly outside
// the visible area. forceVisible overrides the hiding and any fade, for a map that has just been
// rebuilt after a turn and should appear at once.
void adjustScaleTilesNews(bool forceVisible) {
  const auto fs = fisheyeSettings();
  const double cx = shell::screen().contentWidth / 2, cy = shell::screen().contentHeight / 2;
  double largest = 0;
  for (auto& t : mapModel::model().tiles) {
    if (!t.show) continue;
    auto& g = *t.story->group;
    const auto b = mapView::drawnBounds(t);
    const bool outside = b.xMax < shell::screen().minVisX || b.xMin >= shell::screen().maxVisX || b.yMax < shell::screen().minVisY || b.yMin >= shell::screen().maxVisY;
    if (outside) {
      g.setVisible(false);
    } else {
      const bool justVisible = !g.isVisible();
      if (justVisible) g.setVisible(true);
      // Its centre as drawnCentre gives it: showing it moved nothing.
      const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
      const auto r = fisheye::scaleAt(fs, t.ring, std::hypot(x - cx, y - cy));
      g.setScale(r.scale);
      t.story->setLOD(r.lod, justVisible);
      // Each tile larger than those before it goes to the front, so the largest ends on top. With
      // scales 0.5, 0.9 and 0.7, the first two are raised in turn and 0.9 stays uppermost.
      if (r.scale > largest) {
        largest = r.scale;
        g.toFront();
      }
    }
    if (forceVisible) {
      g.setVisible(true);
      g.setAlpha(tileNews::kRestingAlpha);
    }
  }
}

// ---- what the other screens ask ----

bool closeOpenStory() {
  auto& m = mapModel::model();
  if (!m.lastTileOpened) return false;
  // The link is copied because closing a story can clear lastTileOpened, through the storyLeft
  // callback, while the loop still compares against it.
  const std::string link = *m.lastTileOpened;
  // Closing may change the list: walk a copy.
  const auto tiles = m.tiles;
  for (const auto& t : tiles)
    if (t.story->link == link) t.story->close();
  m.lastTileOpened.reset();
  return true;
}

void forgetOpenStory() { mapModel::model().lastTileOpened.reset(); }
void forgetResults() { mapModel::model().storedResults.reset(); }

void leave() {
  forgetResults();
  configScreen::markClosed();
}

void turnUpright() {
  auto& m = mapModel::model();
  // A gesture turns the layer and the tiles separately, so both have to be set back.
  m.layer.rotation = 0;
  if (const auto& layer = shell::screen().mainLayer) layer->setRotation(0);
  for (auto& t : m.tiles) t.story->group->setRotation(0);
}

// ---- results ----

void reset() {
  auto& s = state();
  auto& m = mapModel::model();
  shell::screen().mainLayer->removeAll();
  shell::screen().tileNewsOpenedLayer->removeAll();
  // The open story's layer has just been emptied; with the flag still set, gesturesIgnored would
  // go on blocking touches on the map.
  tileNews::setStoryOpen(false);
  m.tiles.clear();
  // The camera returns to the middle at its initial depth, but the layer's zoom is kept. The tile
  // layer merely eases towards the new place, so startCloudView sets its position itself.
  m.camera = camera::Camera{0, 0, shell::settings().layout.cameraInitialZ, shell::screen().contentWidth / 2, shell::screen().contentHeight / 2};
  adjustLayers();
  s.categoriesPresent = {};
  s.mediaPresent = {};
}

void displayData(const search::Document& doc) {
  auto& s = state();
  auto& m = mapModel::model();
  const auto in = shell::currentInsight();
  if (!in) return;
  auto& tiles = m.tiles;
  std::vector<search::StoryFields> stories;
  for (const auto* item : search::resultItems(doc)) search::getTileNewsInfoFromXML(stories.emplace_back(), *item);
  // One tile per story, with the fields of its most relevant copy.
  for (const auto& g : syndication::groupStories(stories)) {
    mapModel::Tile rec;
    rec.story = tileNews::create();
    rec.key = rec.story->id;
    // A random starting angle keeps the tiles from floating in step with each other.
    rec.floatingAngle = platform::random::uniform() * 360;
    auto& t = rec.story;
    auto f = stories[g.members.front()];
    f.keywordSlots = search::keywordSlots(f.matchedKeywords, in->keywords);
    t->setFields(f);
    t->sources = g.sources;
    // The guid of each copy is kept, because noteShownStories and noteOpened work on all copies
    // and not just the one drawn.
    for (std::size_t i : g.members) t->copies.push_back(stories[i].guid);
    t->applyReadMark();
    // Types count from 1 and the array from 0, so type 3 sets entry 2. The filter is asked first,
    // so only types the Insight accepts are used as an index. The time window plays no part here.
    if (in->checkCategoriesFilter(t->categoryType)) s.categoriesPresent[std::size_t(t->categoryType - 1)] = true;
    if (in->checkMediaFilter(t->mediaType)) s.mediaPresent[std::size_t(t->mediaType - 1)] = true;
    // t refers into rec, so it must not be used after this move.
    tiles.push_back(std::move(rec));
  }
  filterTabs::updatePresence(s.categoriesPresent, s.mediaPresent);
  whyHere::showLeftOut(search::mutedLeftOut(doc));
  // An answer without stories stops here with the BadSearch box, after the tabs and the left-out
  // notice have been brought up to date.
  if (tiles.empty()) {
    retryBox::setType(retryBox::Type::BadSearch);
    retryBox::show(false, true);
    return;
  }
  const auto now = platform::DateTime::now();
  const auto from = in->getDateTimeWindow();
  // Takes the first stories that pass, in result order, up to the limit. With a limit of 2 and
  // stories that pass, fail, pass and pass, the first and third are shown. The others stay hidden
  // but still get a place on the rings.
  int counted = 0;
  for (auto& t : tiles)
    if (passesInsight(*in, *t.story, from, now) && counted < s.search->numItemsToShow) {
      t.show = true;
      ++counted;
    }
  // Laid out afresh on every drawing, unless the edition keeps each story's place by its guid so
  // that the same results put it where it was.
  std::vector<ringLayout::Placement> places;
  if (shell::edition().ringsKeepPlaces) {
    std::vector<std::uint64_t> keys;
    // A story without a guid is keyed by its link instead. Keys are made for hidden tiles too, so
    // that places[i] belongs to tiles[i].
    for (const auto& t : tiles) keys.push_back(ringLayout::keyOf(t.story->guid.empty() ? t.story->link : t.story->guid));
    places = ringLayout::placeByKey(layoutClearOfControls(ringSettings()), keys, 440, m.layer.zoom, std::uint64_t(in->id));
  } else {
    places = ringLayout::place(layoutClearOfControls(ringSettings()), int(tiles.size()), 440, m.layer.zoom,
                               [] { return platform::random::uniform(); });
  }
  std::vector<int> perRing;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    auto& t = tiles[i];
    t.ring = places[i].ring;
    if (int(perRing.size()) < t.ring) perRing.resize(std::size_t(t.ring), 0);
    // Rings count from 1, and the slot is the tile's turn within its ring: rings 1, 1, 2, 1 give
    // slots 0, 1, 0, 2. A tile with ring 0 gets slot 0 and is not counted.
    t.slot = t.ring > 0 ? perRing[std::size_t(t.ring - 1)]++ : 0;
    t.story->group->setScale(places[i].scale);
    t.home = {places[i].x, places[i].y};
    mapView::place(t, t.home);
  }
  for (auto& t : tiles) {
    t.story->group->setRotation(0);
    // After a turn the shown tiles appear at full resting alpha at once; only results drawn
    // without a turn are faded in, which fadingIn starts below.
    if (shell::screen().hasChangedOrientation) {
      if (t.show) {
        t.story->group->setVisible(true);
        t.story->group->setAlpha(tileNews::kRestingAlpha);
      }
    }
  }
  // Has to follow the choice of shown tiles above, since it records only those with show set.
  noteShownStories();
  if (!shell::screen().hasChangedOrientation) m.fadingIn = true;
  // The story that was open before the redraw is found again by its link, its article is fetched,
  // and the map jumps to it instead of gliding.
  if (const auto& link = m.lastTileOpened) {
    for (auto& t : tiles) {
      if (t.story->link != *link) continue;
      t.story->getArticle();
      // Must be set before onCenterOnTileNews, which returns without a glide distance for a tile
      // that is not centred.
      t.story->centered = true;
      m.instaSnap = true;
      m.gliding = true;
      onCenterOnTileNews(*t.story);
    }
  }
  tileNews::tileNewsNextID() = 0;
  m.layer.rotation = 0;
  mapView::showLayer();
  for (auto& t : tiles) t.story->group->setRotation(0);
}

void requireNewSearch(bool isInitial) {
  auto& s = state();
  auto& m = mapModel::model();
  if (!shell::currentInsight()) return;
  // Opening the map does not send a second search while one is running. A search asked for by the
  // panel is sent regardless, and it also fades out the tiles of the last answer.
  if (isInitial && m.searching) return;
  if (!isInitial) m.fadingOut = true;
  m.site = shell::edition().serverName;
  s.search->send(shell::currentInsight(), m.site);
}

// ---- lifecycle ----

void startCloudView() {
  auto& s = state();
  auto& m = mapModel::model();
  m.glideLeft = {};
  // A turn keeps the user's pinch, relative to where each orientation opens.
  const bool portrait = shell::screen().isPortrait.value_or(false);
  double zoom = openingZoom(portrait);
  // The pinch is the ratio of the present zoom to the one the old orientation opened with. A
  // portrait zoom of 1.3 is twice 0.65, so landscape gets 2 times 1, clamped to the pinch limits.
  if (shell::screen().hasChangedOrientation)
    zoom = std::clamp(m.layer.zoom / openingZoom(s.builtPortrait) * zoom, mtouch::kMinZoom, mtouch::kMaxZoom);
  m.layer.zoom = zoom;
  mapView::showLayer();
  // The controls and the panel are built before displayData runs, because the ring layout reads
  // their bounds to keep tiles clear of them.
  buildChrome();
  listen();
  buildConfigPanel();
  tileNews::setMapLink(tileLink());
  reset();
  // The tile layer starts where the camera sees it rather than easing in from the corner.
  const auto target = camera::project(m.camera, m.depths.mainLayerZ, m.depths.distanceZ);
  m.layer.x = target.x;
  m.layer.y = target.y;
  adjustLayers();
  // reset leaves these flags alone; a fade-out left over from the previous map would hold back the
  // drawing of the next answer.
  m.fadingOut = m.fadingIn = false;
  // Set before the search is sent, as the client's awaiting callback accepts an answer only while
  // the map is built.
  s.built = true;
  // After a turn the stored answer is drawn again; without one, a search is sent just as on a
  // normal opening.
  if (shell::screen().hasChangedOrientation && m.storedResults) {
    displayData(m.storedResults);
    for (auto& t : m.tiles) t.story->group->setAlpha(tileNews::kRestingAlpha);
    shell::setOrientationChanged(false);
  } else {
    requireNewSearch(true);
  }
  if (helpPopup::isOpen()) mapHints::reopenPopup();
  mapHints::start(s.help.button);
}

void endCloudView() {
  auto& s = state();
  auto& m = mapModel::model();
  // Done while the current Insight is still at hand, and written out only if leaving changed the
  // record.
  if (const auto& in = shell::currentInsight(); in && seenRecord().noteLeft(in->id)) seenStories::save(seenRecord());
  m.site.clear();
  reset();
  // Comes after reset, whose call to adjustLayers places both layers again and would undo these
  // zeros.
  shell::screen().backgroundLayer->setPosition(0, 0);
  shell::screen().backgroundLayer->setRotation(0);
  m.layer.x = m.layer.y = 0;
  m.layer.zoom = 1;
  mapView::showLayer();
  shell::screen().backgroundLayer->removeAll();
  shell::screen().helpLayer->removeAll();
  helpPopup::setClosed();
  mapHints::end();
  removeChrome();
  stopListening();
  m.searching = false;
  s.search->stop();
  retryBox::reset();
  // From here on the client no longer awaits an answer, the turn check in updateCloudView is
  // skipped and debugState gives its short form.
  s.built = false;
  accessibleTiles::withdraw();
}

void restartCloudView() {
  // Unlike endCloudView, this keeps the layer's zoom, from which startCloudView carries the pinch
  // over, and leaves the listeners in place. The tiles are cleared by the reset inside
  // startCloudView.
  auto& s = state();
  auto& m = mapModel::model();
  m.site.clear();
  shell::screen().backgroundLayer->removeAll();
  shell::screen().helpLayer->removeAll();
  removeChrome();
  m.searching = false;
  s.search->stop();
  retryBox::reset();
  startCloudView();
  // Must follow startCloudView, which has made a new help button; the old one went with
  // removeChrome.
  mapHints::rebuild(s.help.button);
}

void updateCloudView(const platform::FrameEvent& e) {
  auto& s = state();
  if (s.built && s.builtPortrait != shell::screen().isPortrait.value_or(false)) {
    // The device turned while another screen covered the map: rebuild it for the new orientation.
    shell::setOrientationChanged(true);
    restartCloudView();
    adjustScaleTilesNews(true);
    // A pan of one unit takes the camera through the limits of the new orientation and places the
    // layers by it.
    onMove({1, 1});
    // startCloudView clears the flag only when it had stored results to draw, so it is cleared
    // here for the other case too.
    shell::setOrientationChanged(false);
  }
  // The first frame has no predecessor and counts as 0, so it adds nothing to the reading time.
  s.frameTime = s.previousFrameTime ? e.time - *s.previousFrameTime : 0;
  s.previousFrameTime = e.time;
  retryBox::update();
  configScreen::slide();
  filterTabs::update();
  // An answer that arrives early waits until fadePhases has ended the fade-out; drawing it sooner
  // would make the old tiles vanish in mid-fade.
  if (!mapModel::model().fadingOut && s.search->pendingResponse) {
    const auto doc = s.search->pendingResponse;
    reset();
    displayData(doc);
    mapModel::model().storedResults = doc;
    s.search->pendingResponse.reset();
  }
  // The order matters: tiles are moved and faded, then the camera glides, and only then are they
  // scaled by where they are now drawn.
  motionFadesAndReadMarks();
  cameraStep();
  adjustScaleTilesNews();
  mapHints::update();
  adjustLayers();
  accessibleTiles::update();
}

void suspendCloudView() {}
void resumeCloudView() {}

std::shared_ptr<shell::Screen> screen() {
  // The callbacks are passed by position. The fourth rebuilds the map much as updateCloudView does
  // after a turn, but leaves the orientation flag for others to set.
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
  const auto& sc = shell::screen();
  platform::Json out = platform::Json::array();
  auto add = [&](const platform::DisplayObject& k) {
    // A text without words draws nothing, so it is left out even if it has bounds.
    if (k.kind() == platform::ObjectKind::Text && static_cast<const platform::Text&>(k).text().empty()) return;
    auto b = k.contentBounds();
    b.xMin = std::max(b.xMin, sc.minVisX), b.xMax = std::min(b.xMax, sc.maxVisX);
    b.yMin = std::max(b.yMin, sc.minVisY), b.yMax = std::min(b.yMax, sc.maxVisY);
    // An object outside the visible area ends up with its edges crossed or equal after the cut,
    // and is dropped.
    if (b.xMin < b.xMax && b.yMin < b.yMax) out.push_back(boundsJson(b));
  };
  for (const auto& layer : {sc.overlayLayer, sc.helpButtonsLayer, sc.topLayer})
    if (layer) forEachDrawnLeaf(*layer, add);
  return out;
}

}  // namespace

platform::Json debugState() {
  using platform::Json;
  // Checked before state(), which would otherwise create the state and the search just to be
  // inspected.
  if (!shell::running()) return nullptr;
  auto& s = state();
  Json tiles = Json::array();
  Json marks = Json::array();
  for (const auto& [guid, read] : shell::markRead())
    if (read) marks.push_back(guid);
  // The read marks do not depend on the map, so they are reported even when it is not built.
  if (!s.built) return {{"built", false}, {"markRead", marks}};
  const auto& m = mapModel::model();
  for (const auto& rec : m.tiles) {
    const auto& t = rec.story;
    // Where the tile is drawn on screen, given next to home and at, which are its places on the
    // tile layer.
    const auto c = mapView::drawnCentre(rec);
    Json icons = Json::array(), words = Json::array();
    for (const auto& i : {t->categoryIcon, t->mediaIcon})
      if (i) icons.push_back(boundsJson(i->contentBounds()));
    for (const auto& w : {t->descA, t->descB, t->displayText, t->newMark})
      if (w) words.push_back(boundsJson(w->contentBounds()));
    if (t->sourcesText) words.push_back(boundsJson(t->sourcesText->contentBounds()));
    // Each tile has the same keys: a missing part is given as null, a missing background as alpha
    // 0 and a missing sources line as empty text.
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
                     {"matchedKeywords", t->matchedKeywords},
                     {"keywordsLine", t->keywordsLine ? Json{{"visible", t->keywordsLine->isVisible()},
                                                             {"bounds", boundsJson(t->keywordsLine->contentBounds())}}
                                                      : Json(nullptr)},
                     {"ring", rec.ring},
                     {"originalX", rec.home.x},
                     {"originalY", rec.home.y},
                     {"x", rec.at.x},
                     {"y", rec.at.y},
                     {"scale", t->group->xScale()},
                     {"rotation", t->group->rotation()},
                     {"lod", levelOfDetail::name(t->lod)},
                     {"show", rec.show},
                     {"isVisible", t->group->isVisible()},
                     {"alpha", t->group->alpha()},
                     {"backgroundAlpha", t->background ? t->background->alpha() : 0.0},
                     {"centered", t->centered},
                     {"fadeIn", rec.fadeIn},
                     {"fadeOut", rec.fadeOut},
                     {"markReadCount", rec.markReadCount},
                     {"new", t->isNew},
                     {"newMark", bool(t->newMark)},
                     {"newMarkOnScreen", t->newMark ? boundsJson(t->newMark->contentBounds()) : Json(nullptr)},
                     {"sources", t->sources},
                     {"copies", t->copies},
                     {"sourcesLabel", t->sourcesText ? t->sourcesText->text() : ""},
                     {"screenX", c.x},
                     {"screenY", c.y},
                     {"disc", t->background ? boundsJson(t->background->contentBounds()) : Json(nullptr)},
                     {"icons", icons},
                     {"words", words}});
  }
  const auto& v = m.layer;
  // Some keys differ from the fields they report: cameraMoveToCoords tells whether a glide is
  // under way, not where it leads, and fadeOutTilesNews and fadeInTilesNews are the phase flags of
  // the whole map.
  return {{"built", true},
          {"camera", {{"x", m.camera.x}, {"y", m.camera.y}, {"z", m.camera.z}}},
          {"mainLayer", {{"x", v.x}, {"y", v.y}, {"zoom", v.zoom}, {"rotation", v.rotation}}},
          {"backgroundLayer", {{"x", shell::screen().backgroundLayer->x()}, {"y", shell::screen().backgroundLayer->y()}}},
          {"searching", m.searching},
          {"pendingResponse", bool(s.search->pendingResponse)},
          {"numItemsToShow", s.search->numItemsToShow},
          {"fadeOutTilesNews", m.fadingOut},
          {"fadeInTilesNews", m.fadingIn},
          {"lastTileOpened", m.lastTileOpened ? Json(*m.lastTileOpened) : Json(nullptr)},
          {"cameraMoveToCoords", m.gliding},
          {"hints", mapHints::debugState()},
          {"tabs", filterTabs::debugState()},
          {"controls", controlsOnScreen()},
          {"tiles", tiles},
          {"whyHere", whyHere::debugState()},
          {"markRead", marks}};
}

}  // namespace cloudView
