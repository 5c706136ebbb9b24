#include "stories/storyPopup.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "controls/textAndImages.h"
#include "insights/insight.h"
#include "platform/clock.h"
#include "platform/date.h"
#include "platform/device.h"
#include "platform/native.h"
#include "shell/app.h"
#include "shell/controller.h"
#include "shell/userState.h"
#include "stories/favourites.h"
#include "stories/favouritesList.h"
#include "stories/linkEncoding.h"
#include "stories/tileNews.h"

namespace storyPopup {

namespace {

struct State {
  std::unique_ptr<Popup> popup;
  ShareOpener shareOpener;
  std::string favePicture;
};
State& state() { return shell::app().module<State>(); }

void click() { platform::sound::play(shell::app().settings.sounds.click); }

// The picture file of a filter picture name; none for no name.
std::string pictureFile(const std::string& name) { return name.empty() ? "" : "images/" + name + ".png"; }

void removeObject(const platform::ObjectPtr& o) {
  if (o) o->removeSelf();
}

// The text block and its scrolling view go first: a turn of the device removes them alone.
void removeText(Popup& p) {
  auto& a = shell::app();
  removeObject(p.text);
  removeObject(p.scrollView);
  if (a.stories.fullWrappedText == p.text) a.stories.fullWrappedText.reset();
  if (a.stories.detailScrollView == p.scrollView) a.stories.detailScrollView.reset();
  p.text.reset();
  p.scrollView.reset();
}

void toggleFavourite(Popup& p) {
  auto& a = shell::app();
  click();
  const bool added =
      favourites::toggle(a.favourites, p.story, platform::DateTime::now().toEpochSeconds());
  auto& st = state();
  st.favePicture = added ? "images/resultFaveOn.png" : "images/resultFave.png";
  // Same place, same size, the other picture.
  const auto old = p.favePic;
  p.favePic = platform::newImage(p.group, st.favePicture, old->width(), old->height());
  p.favePic->setPosition(old->x(), old->y());
  p.favePic->setAlpha(old->alpha());
  p.favePic->addTapListener([](const platform::TapEvent&) {
    if (auto* q = current()) toggleFavourite(*q);
    return true;
  });
  old->removeSelf();
  if (added) shell::sendFaveToServer({{"guid", p.story.guid}, {"title", p.story.title}});
  shell::saveFaves();
}

void view(Popup& p) {
  platform::analytics::logEvent("News Tile: Clicked View Button");
  click();
  if (!p.story.link.empty()) platform::native::openURL(linkEncoding::urlencode(p.story.link));
  // The story is no longer open, as after the close control: the next back key must not be
  // spent closing it again.
  if (const auto& left = tileNews::mapLink().storyLeft) left();
  close();
}

void share(Popup& p) {
  auto& a = shell::app();
  platform::analytics::logEvent("News Tile: Clicked Share Button");
  if (a.share.sharePopupOpen || (tileNews::mapLink().panelOpen && tileNews::mapLink().panelOpen())) return;
  auto& opener = state().shareOpener;
  if (!opener) return;  // no share popup in this build: the story stays open
  click();
  a.share.sharePopup = opener(p.story.link, p.story.shorturl, p.story.shorturl, p.story.text);
  if (a.share.sharePopup) a.screen.topLayer->insert(a.share.sharePopup);
  close();
}

platform::ImagePtr control(Popup& p, const std::string& file, double size, double x, double y, double alpha,
                           void (*action)(Popup&)) {
  auto img = platform::newImage(p.group, file, size, size);
  img->setPosition(x, y);
  img->setAlpha(alpha);
  if (action)
    img->addTapListener([action](const platform::TapEvent&) {
      if (auto* q = current()) action(*q);
      return true;
    });
  return img;
}

}  // namespace

Popup* current() { return state().popup.get(); }

void closeStoryPage() {
  auto& a = shell::app();
  if (auto* p = current()) removeText(*p);
  if (a.stories.detailScrollView) a.stories.detailScrollView->removeSelf();
  a.stories.detailScrollView.reset();
}

std::string favePicture(const std::string& guid) {
  return favourites::holds(shell::app().favourites, guid) ? "images/resultFaveOn.png" : "images/resultFave.png";
}

void setShareOpener(ShareOpener f) { state().shareOpener = std::move(f); }

Popup& open(const std::optional<TileLink>& tile, const stories::Story& story, bool noAnimation) {
  auto& a = shell::app();
  auto& st = state();
  if (st.popup) {
    removeText(*st.popup);
    removeObject(st.popup->group);
    st.popup.reset();
  }
  st.popup = std::make_unique<Popup>();
  Popup& p = *st.popup;
  p.story = story;
  p.tile = tile;
  a.stories.currentTilePopUp = p.group = platform::newGroup();  // above every layer
  const double cx = a.screen.contentWidth / 2, cy = a.screen.contentHeight / 2;
  p.group->setPosition(cx, cy);
  // Its blocker and controls take taps from the start, while the popup fades in from nothing.
  p.group->setHitTestable(true);

  if (tile) {
    a.markRead[story.guid] = true;
    if (tile->markRead) tile->markRead();
    shell::saveMarkRead();
  }

  // Everything below is placed relative to the screen's centre.
  p.block = platform::newRect(p.group, 0, 0, 1.5 * a.screen.screenWidth, 1.5 * a.screen.screenHeight);
  p.block->setFillColor(platform::Color::rgb255(60, 60, 60, 64));
  p.block->addTouchListener([](const platform::TouchEvent&) { return true; });
  p.block->addTapListener([](const platform::TapEvent&) { return true; });

  const bool portrait = a.screen.isPortrait.value_or(false);
  const double f = portrait ? 1.4 : 1;
  const int chars = portrait ? 30 : 40;
  double bw, bh;
  if (portrait) {
    bw = 0.9 * a.screen.contentWidth;
    bh = 0.9 * a.screen.contentHeight;
    auto r = platform::newRoundedRect(p.group, 0, 0, bw, bh, 20);
    r->setFillColor({1, 1, 1, 1});
    const auto& pc = a.edition.popupColour;
    r->setStrokeColor(platform::Color::rgb255(pc.r, pc.g, pc.b, pc.a));
    r->setStrokeWidth(5);
    p.background = r;
  } else {
    bw = 999.6;
    bh = 583.1;
    p.background = platform::newImage(p.group, "images/" + a.settings.layout.backgroundFullItems, bw, bh);
  }
  const double x0 = -bw / 2, y0 = -bh / 2;

  st.favePicture = favePicture(story.guid);
  const std::string category = pictureFile(insight::categoryPicture(story.categoryType));
  const std::string media = pictureFile(insight::mediaPicture(story.mediaType));
  if (portrait) {
    const double right = x0 + bw;
    auto at = [&](double k, double d) { return y0 + bh * k / 7 + d; };
    p.closePic = control(p, "images/resultClose.png", 83.2, right, at(1, -60), 1, [](Popup&) {
      platform::analytics::logEvent("News Tile: Closed Tile");
      click();
      if (const auto& left = tileNews::mapLink().storyLeft) left();
      close();
    });
    p.favePic = control(p, st.favePicture, 83.2, right, at(2, -36), 1, toggleFavourite);
    p.viewPic = control(p, "images/resultView.png", 83.2, right, at(3, -12), 1, view);
    p.sharePic = control(p, "images/btn_share.png", 88.4, right, at(4, 12), 1, share);
    if (!category.empty()) p.categoryIcon = control(p, category, 88.4, right, at(5, 36), 1, nullptr);
    if (!media.empty()) p.mediaIcon = control(p, media, 88.4, right, at(6, 60), 1, nullptr);
  } else {
    p.closePic = control(p, "images/resultClose.png", 83.2, 225, -250, 0.01, [](Popup&) {
      platform::analytics::logEvent("News Tile: Closed Tile");
      click();
      if (const auto& left = tileNews::mapLink().storyLeft) left();
      close();
    });
    p.favePic = control(p, st.favePicture, 81.12, 125, -253, 1, toggleFavourite);
    p.viewPic = control(p, "images/resultView.png", 83.2, 320, -230, 0.01, view);
    p.sharePic = control(p, "images/btn_share.png", 88.4, 405, -170, 1, share);
    if (!category.empty()) p.categoryIcon = control(p, category, 88.4, 460, -75, 1, nullptr);
    if (!media.empty()) p.mediaIcon = control(p, media, 88.4, 470, 30, 1, nullptr);
  }

  // The text area, and the scrolling view over it.
  const auto& full = a.settings.layout.full[std::size_t(std::clamp(story.mediaType, 0, 5))];
  platform::ScrollViewOptions o;
  o.left = std::round(x0 + 10);
  o.top = std::round(y0 + 50);
  o.width = std::round(bw * 2 / 3 * f - 2 * full.contentsStartX);
  o.height = std::round(bh - 1.5 * full.contentsStartY);
  o.friction = 0.8;
  o.hideBackground = true;
  if (portrait) {
    o.maskFile = "images/mask832x1048.png";
    o.maskWidth = 832;
    o.maskHeight = 1048;
    o.maskScaleY = 0.75;
  } else {
    o.maskFile = "images/scrollMask_596x480.png";
    o.maskWidth = 596;
    o.maskHeight = 480;
  }
  p.scrollView = platform::ScrollView::create(p.group, o);
  p.scrollView->name = "storyScrollView";
  a.stories.detailScrollView = p.scrollView;

  p.text = textAndImages::createWrappedText(story.article, a.settings.plainFont, 29 * f, {0, 0, 0}, chars, 1000, false, true,
                                   p.scrollView->content());
  p.text->setPosition(50, 50);
  p.scrollView->setContentHeight(50 + p.text->height() + 50);
  a.stories.fullWrappedText = p.text;
  if (!noAnimation) {
    p.text->setAlpha(0);
    platform::tween::Props t;
    t.alpha = 1;
    t.delay = 500;
    t.time = 500;
    platform::tween::to(p.text, t);
  }

  if (a.screen.helpButtonsLayer) a.screen.helpButtonsLayer->setVisible(false);

  if (noAnimation) {
    p.group->setAlpha(1);
    p.group->setScale(1);
  } else {
    p.group->setAlpha(0);
    p.group->setScale(0.7);
    platform::tween::Props t;
    t.alpha = 1;
    t.xScale = 0.95;
    t.yScale = 0.95;
    t.time = 500;
    platform::tween::to(p.group, t);
  }
  return p;
}

void close() {
  auto& a = shell::app();
  auto& st = state();
  if (!st.popup) return;
  // Taken out of the module first: what follows may open the list, or another popup.
  std::unique_ptr<Popup> p = std::move(st.popup);
  removeText(*p);
  if (p->tile) {
    if (a.screen.helpButtonsLayer) a.screen.helpButtonsLayer->setVisible(true);
    tileNews::setStoryOpen(false);
    if (p->tile->onClose) p->tile->onClose();
  } else if (favouritesList::current()) {
    a.stories.favePosition = favouritesList::scrollPosition();
    favouritesList::remove();
    if (!a.favourites.empty()) {
      favouritesList::open();
    } else if (auto it = a.screens.find(shell::State::mainMenu); it != a.screens.end() && it->second &&
                                                                 a.currState == shell::State::mainMenu) {
      it->second->restart();
    }
  }
  if (a.share.sharePopup) a.share.sharePopup->toFront();
  removeObject(p->group);
  if (a.stories.currentTilePopUp == p->group) a.stories.currentTilePopUp.reset();
}

platform::Json debugState() {
  auto* p = current();
  if (!p) return nullptr;
  platform::Json lines = platform::Json::array();
  if (p->text)
    for (const auto& c : p->text->children()) {
      if (lines.size() >= 10) break;
      if (auto t = std::dynamic_pointer_cast<platform::Text>(c)) lines.push_back(t->text());
    }
  // Where a finger taps each control, in content units.
  platform::Json controls = platform::Json::object();
  for (const auto& [name, pic] : {std::pair{"close", p->closePic}, std::pair{"favourite", p->favePic},
                                  std::pair{"view", p->viewPic}, std::pair{"share", p->sharePic}}) {
    if (!pic) continue;
    double x, y;
    pic->localToContent(0, 0, x, y);
    controls[name] = {{"x", x}, {"y", y}};
  }
  return {{"guid", p->story.guid},
          {"title", p->story.title},
          {"fromTile", p->tile.has_value()},
          {"alpha", p->group->alpha()},
          {"scale", p->group->xScale()},
          {"favePicture", p->favePic ? p->favePic->file() : ""},
          {"textLines", lines},
          {"scrollY", p->scrollView ? p->scrollView->scrollY() : 0.0},
          {"controls", controls}};
}

}  // namespace storyPopup
