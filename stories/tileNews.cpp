#include "stories/tileNews.h"

#include <algorithm>
#include <cmath>

#include "controls/retryBox.h"
#include "controls/textAndImages.h"
#include "platform/device.h"
#include "shell/app.h"
#include "shell/perRun.h"
#include "stories/storyReader.h"

namespace tileNews {

using levelOfDetail::Lod;

namespace {
struct State {
  int nextId = 0;
  MapLink map;
  bool storyOpen = false;
};
shell::PerRun<State> theState;
State& state() { return *theState; }

std::string spaces(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

void remove(platform::ObjectPtr o) {
  if (o) o->removeSelf();
}
}  // namespace

int& tileNewsNextID() { return state().nextId; }
bool storyOpen() { return state().storyOpen; }
void setStoryOpen(bool open) { state().storyOpen = open; }
void setMapLink(MapLink link) { state().map = std::move(link); }
const MapLink& mapLink() { return state().map; }

void TileNews::getArticle() { storyReader::getArticle(*this); }
void TileNews::close() { storyReader::close(*this); }

bool nearScreenCentre(double cx, double cy, double w, double h) {
  return std::fabs(cx - w / 2) < 0.05 * w && std::fabs(cy - h / 2) < 0.05 * h;
}

TilePtr create(const Record& r) {
  auto t = std::make_shared<TileNews>();
  t->group = platform::newGroup(shell::app().screen.mainLayer);
  t->group->name = "tileNews";
  // Drawn as one picture while only its place, scale and opacity change.
  t->group->setCached(true);
  t->id = r.id.value_or(tileNewsNextID());
  tileNewsNextID() = t->id + 1;
  t->categoryType = r.categoryType.value_or(0);
  t->mediaType = r.mediaType.value_or(0);
  t->text = spaces(r.text.value_or(""));
  t->description = r.description.value_or("");
  t->article = r.article;
  t->link = spaces(r.link.value_or(""));
  t->shorturl = spaces(r.shorturl.value_or(""));
  t->guid = spaces(r.guid.value_or(""));
  t->updated = spaces(r.updated.value_or(""));
  t->qaScore = r.qaScore.value_or(0);
  t->group->setVisible(false);
  t->group->setAlpha(1);
  t->setBackground();
  std::weak_ptr<TileNews> weak = t;
  t->group->addTapListener([weak](const platform::TapEvent&) {
    auto self = weak.lock();
    return self && self->tap(false);
  });
  return t;
}

void TileNews::setFields(const search::StoryFields& f) {
  categoryType = f.categoryType;
  mediaType = f.mediaType;
  text = f.text;
  description = f.description;
  link = f.link;
  shorturl = f.shorturl;
  guid = f.guid;
  updated = f.updated;
  qaScore = f.qaScore;
  applyReadMark();
  group->setAlpha(kRestingAlpha);
}

void TileNews::applyReadMark() {
  auto& a = shell::app();
  if (background) background->setAlpha(a.markRead.count(guid) ? a.settings.tileFadeAlpha : 1.0);
}

void TileNews::setBackground() {
  auto& a = shell::app();
  remove(background);
  remove(clickableSquare);
  background = platform::newImage(group, "images/" + a.settings.layout.backgroundSmallItems, 428, 440);
  group->setAlpha(kRestingAlpha);
  clickableSquare = platform::newRect(group, 0, 0, 300, 300);
  clickableSquare->setVisible(false);
  clickableSquare->setHitTestable(true);
  clickableSquare->name = "clickableSquare";
  applyReadMark();
  background->toBack();
  clickableSquare->toFront();
  if (a.screen.mainLayer && group->parent() != a.screen.mainLayer) a.screen.mainLayer->insert(group);
  std::weak_ptr<TileNews> weak = weak_from_this();
  clickableSquare->addTapListener([weak](const platform::TapEvent&) {
    auto self = weak.lock();
    return self && self->tap(true);
  });
}

void TileNews::setTextAndImage() {
  auto& a = shell::app();
  const auto& layout = a.settings.layout;
  const int m = std::clamp(mediaType, 0, 5);
  const auto& entry = lod == Lod::Large ? layout.large[m] : lod == Lod::Medium ? layout.medium[m] : layout.small[m];
  for (auto* o : {&categoryIcon, &mediaIcon}) {
    remove(*o);
    o->reset();
  }
  for (auto* g : {&descA, &descB, &displayText}) {
    remove(*g);
    g->reset();
  }
  if (group->isVisible()) {
    if (const auto& pic = insight::categoryPicture(categoryType); !pic.empty()) {
      categoryIcon = platform::newImage(group, "images/" + pic + ".png", kIconSize, kIconSize);
      categoryIcon->setPosition(kCategoryIconX, kCategoryIconY);
    }
    if (const auto& pic = insight::mediaPicture(mediaType); !pic.empty()) {
      mediaIcon = platform::newImage(group, "images/" + pic + ".png", kIconSize, kIconSize);
      mediaIcon->setPosition(kMediaIconX, kMediaIconY);
    }
    if (title.empty()) title = text.empty() ? description : text;
    const int chars = platform::device::platform() == platform::device::Platform::Android ? 18 : entry.contentsNumChars;
    auto block = textAndImages::createWrappedText(title, a.settings.plainFont, entry.contentsFontSize, {60, 60, 60}, chars,
                                         entry.contentsNumMaxLines, false, false, group);
    block->setPosition(-block->width() / 2, -block->height() / 2);
    block->name = "tileTitle";
    (lod == Lod::Small ? descA : lod == Lod::Medium ? descB : displayText) = block;
  }
  if (clickableSquare) clickableSquare->toFront();
}

bool TileNews::setLOD(Lod level, bool force) {
  if (level == lod && !force) return false;
  if (lod == Lod::None) {
    lod = level;
    setBackground();
    setTextAndImage();
  } else {
    lod = level;
    group->redraw();  // the same content, pictured again at the scale of the new level
  }
  return true;
}

bool TileNews::tap(bool hitSquare) {
  auto& a = shell::app();
  auto& s = state();
  if (!categoryType || !mediaType || (s.map.tapsIgnored && s.map.tapsIgnored()) || retryBox::busy()) return true;
  auto open = [&]() {
    s.storyOpen = true;
    platform::analytics::logEvent("News Tile: Opened Tile");
    if (s.map.storyOpened) s.map.storyOpened(*this);
    getArticle();
  };
  if (centered && hitSquare) {
    platform::sound::play(a.settings.sounds.click);
    open();
    return true;
  }
  if (!s.storyOpen && hitSquare) {
    const auto b = group->contentBounds();
    const bool near = nearScreenCentre((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, a.screen.contentWidth, a.screen.contentHeight);
    platform::sound::play(a.settings.sounds.click);
    centered = true;
    if (s.map.centreOn) s.map.centreOn(*this);
    if (near) open();
    return true;
  }
  return false;
}

}  // namespace tileNews
