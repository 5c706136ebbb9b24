#include "stories/tileNews.h"

#include <algorithm>
#include <cmath>

#include "controls/backdrop.h"
#include "controls/contrast.h"
#include "controls/retryBox.h"
#include "controls/textAndImages.h"
#include "platform/device.h"
#include "search/syndication.h"
#include "shell/run.h"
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
  t->group = platform::newGroup(shell::screen().mainLayer);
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
  matchedKeywords = f.matchedKeywords;
  keywordSlots = f.keywordSlots;
  applyReadMark();
  group->setAlpha(kRestingAlpha);
}

bool TileNews::read() const {
  const auto& marks = shell::markRead();
  if (marks.count(guid)) return true;
  return std::any_of(copies.begin(), copies.end(), [&](const std::string& g) { return marks.count(g) > 0; });
}

void TileNews::applyReadMark() {
  if (background) background->setAlpha(read() ? shell::settings().tileFadeAlpha : 1.0);
}

void TileNews::setBackground() {
  remove(background);
  remove(clickableSquare);
  background = platform::newImage(group, "images/" + shell::settings().layout.backgroundSmallItems, 428, 440);
  group->setAlpha(kRestingAlpha);
  clickableSquare = platform::newRect(group, 0, 0, 300, 300);
  clickableSquare->setVisible(false);
  clickableSquare->setHitTestable(true);
  clickableSquare->name = "clickableSquare";
  applyReadMark();
  background->toBack();
  clickableSquare->toFront();
  if (shell::screen().mainLayer && group->parent() != shell::screen().mainLayer) shell::screen().mainLayer->insert(group);
  std::weak_ptr<TileNews> weak = weak_from_this();
  clickableSquare->addTapListener([weak](const platform::TapEvent&) {
    auto self = weak.lock();
    return self && self->tap(true);
  });
}

void TileNews::setTextAndImage() {
  const auto& layout = shell::settings().layout;
  const int m = std::clamp(mediaType, 0, 5);
  const auto& entry = lod == Lod::Large ? layout.large[m] : lod == Lod::Medium ? layout.medium[m] : layout.small[m];
  for (auto* o : {&categoryIcon, &mediaIcon}) {
    remove(*o);
    o->reset();
  }
  for (auto* g : {&descA, &descB, &displayText, &keywordsLine, &newMark}) {
    remove(*g);
    g->reset();
  }
  remove(sourcesText);
  sourcesText.reset();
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
    auto block = textAndImages::createWrappedText(title, shell::settings().plainFont, entry.contentsFontSize, {60, 60, 60}, chars,
                                         entry.contentsNumMaxLines, false, false, group);
    block->setPosition(-block->width() / 2, -block->height() / 2);
    block->name = "tileTitle";
    (lod == Lod::Small ? descA : lod == Lod::Medium ? descB : displayText) = block;
    addKeywordsLine(block->y() + block->height(), entry.contentsFontSize * 0.8);
    if (const auto label = syndication::sourcesLabel({{}, sources}); !label.empty()) {
      // Under the keywords line when there is one, which shows at the large level.
      double y = kSourcesY;
      if (keywordsLine) y = std::clamp(keywordsLine->y() + keywordsLine->height() * keywordsLine->yScale() + kSourcesHalfHeight, kSourcesY, kSourcesLowestY);
      sourcesText = platform::newText(group, label, 0, y, shell::settings().boldFont, 28);
      sourcesText->setAnchor(0.5, 0.5);
      sourcesText->setFillColor(platform::Color::rgb255(kSourcesColour.r, kSourcesColour.g, kSourcesColour.b));
      sourcesText->name = "tileSources";
    }
    drawNewMark();
  }
  if (clickableSquare) clickableSquare->toFront();
}

void TileNews::drawNewMark() {
  remove(newMark);
  newMark.reset();
  if (!isNew || lod == Lod::None) return;
  newMark = platform::newGroup(group);
  newMark->name = "tileNewMark";
  newMark->setPosition(kNewMarkX, kNewMarkY);
  auto pill = platform::newRoundedRect(newMark, 0, 0, kNewMarkWidth, kNewMarkHeight, kNewMarkHeight / 2);
  pill->setFillColor(platform::Color::rgb255(kNewMarkColour.r, kNewMarkColour.g, kNewMarkColour.b));
  auto word = platform::newText(newMark, kNewMarkText, 0, 0, shell::settings().boldFont, 34);
  word->setAnchor(0.5, 0.5);
  word->setFillColor({1, 1, 1, 1});
}

void TileNews::setNew(bool on) {
  if (isNew == on) return;
  isNew = on;
  if (!descA && !descB && !displayText) return;  // not drawn yet: the mark comes with the rest
  drawNewMark();
  if (clickableSquare) clickableSquare->toFront();
  group->redraw();
}

void TileNews::addKeywordsLine(double top, double size) {
  if (matchedKeywords.empty()) return;
  const auto& settings = shell::settings();
  // Each keyword in its own colour, dark enough for the disc as a read tile shows it.
  const auto under = contrast::over(kDiscTone, settings.tileFadeAlpha, backdrop::kDarkTone);
  keywordsLine = platform::newGroup(group);
  keywordsLine->name = "tileKeywords";
  double x = 0;
  auto add = [&](const std::string& t, textAndImages::RGB c) {
    auto run = platform::newText(keywordsLine, t, x, 0, settings.plainFont, size);
    run->setAnchor(0, 0);
    run->setFillColor(platform::Color::rgb255(c.r, c.g, c.b));
    x += run->width();
  };
  for (std::size_t i = 0; i < matchedKeywords.size(); ++i) {
    if (i) add(" \xc2\xb7 ", contrast::darkShadeOn({60, 60, 60}, under, contrast::kBodyText));
    add(matchedKeywords[i], contrast::keywordColour(i < keywordSlots.size() ? keywordSlots[i] : i, under));
  }
  // No wider than the widest title.
  const double fit = std::min(1.0, 2 * kTitleHalfWidth / std::max(x, 1.0));
  keywordsLine->setScale(fit);
  keywordsLine->setPosition(-x * fit / 2, top + 6);
  keywordsLine->setVisible(lod == Lod::Large);
}

bool TileNews::setLOD(Lod level, bool force) {
  if (level == lod && !force) return false;
  if (lod == Lod::None) {
    lod = level;
    setBackground();
    setTextAndImage();
  } else {
    lod = level;
    if (keywordsLine) keywordsLine->setVisible(lod == Lod::Large);
    group->redraw();  // the same content, pictured again at the scale of the new level
  }
  return true;
}

bool TileNews::tap(bool hitSquare) {
  auto& s = state();
  if (!categoryType || !mediaType || (s.map.tapsIgnored && s.map.tapsIgnored()) || retryBox::busy()) return true;
  auto open = [&]() {
    s.storyOpen = true;
    platform::analytics::logEvent("News Tile: Opened Tile");
    if (s.map.storyOpened) s.map.storyOpened(*this);
    getArticle();
  };
  if (centered && hitSquare) {
    platform::sound::play(shell::settings().sounds.click);
    open();
    return true;
  }
  if (!s.storyOpen && hitSquare) {
    const auto b = group->contentBounds();
    const bool near = nearScreenCentre((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, shell::screen().contentWidth, shell::screen().contentHeight);
    platform::sound::play(shell::settings().sounds.click);
    centered = true;
    if (s.map.centreOn) s.map.centreOn(*this);
    if (near) open();
    return true;
  }
  return false;
}

}  // namespace tileNews
