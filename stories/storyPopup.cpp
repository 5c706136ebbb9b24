#include "stories/storyPopup.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "controls/contrast.h"
#include "controls/textAndImages.h"
#include "insights/insight.h"
#include "platform/clock.h"
#include "platform/date.h"
#include "platform/device.h"
#include "platform/native.h"
#include "shell/run.h"
#include "shell/controller.h"
#include "shell/perRun.h"
#include "shell/userState.h"
#include "stories/favourites.h"
#include "stories/favouritesList.h"
#include "stories/linkEncoding.h"
#include "stories/tileNews.h"
#include "text/words.h"

namespace storyPopup {

namespace {

struct State {
  std::unique_ptr<Popup> popup;
  ShareLink share;
  std::string favePicture;
  // The open story's scrolling view until something takes it off: the map's back control
  // removes it alone, leaving the popup its text.
  platform::ObjectPtr scrollView;
};
shell::PerRun<State> state;

void click() { platform::sound::play(shell::settings().sounds.click); }

// The picture file of a filter picture name; none for no name.
std::string pictureFile(const std::string& name) { return name.empty() ? "" : "images/" + name + ".png"; }

void removeObject(const platform::ObjectPtr& o) {
  if (o) o->removeSelf();
}

// The text block and its scrolling view go first: a turn of the device removes them alone.
void removeText(Popup& p) {
  removeObject(p.text);
  removeObject(p.sources);
  removeObject(p.scrollView);
  if (state->scrollView == p.scrollView) state->scrollView.reset();
  p.text.reset();
  p.sources.reset();
  p.scrollView.reset();
}

void toggleFavourite(Popup& p) {
  click();
  auto list = shell::favourites();
  const bool added = favourites::toggle(list, p.story, platform::DateTime::now().toEpochSeconds());
  shell::setFavourites(std::move(list));
  auto& st = *state;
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
  platform::analytics::logEvent("News Tile: Clicked Share Button");
  const auto& link = state->share;
  if ((link.shown && link.shown()) || (tileNews::mapLink().panelOpen && tileNews::mapLink().panelOpen())) return;
  if (!link.open) return;  // no share popup in this build: the story stays open
  click();
  if (auto popup = link.open(p.story.link, p.story.shorturl, p.story.shorturl, p.story.text)) shell::screen().topLayer->insert(popup);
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

// A line holding a mark is drawn again as runs, each mark in its keyword's colour; the line
// itself stays, see-through, so that what reads the lines still finds it whole.
void markKeywords(Popup& p, const std::string& font, double size) {
  const std::vector<std::string> bySlot = keywordsBySlot(p.story);
  if (bySlot.empty() || !p.text) return;
  const auto lines = p.text->children();
  platform::GroupPtr layer;  // of its own, so that the popup's lines stay the text's Text children
  for (const auto& c : lines) {
    auto line = std::dynamic_pointer_cast<platform::Text>(c);
    if (!line) continue;
    const std::string& t = line->text();
    const auto runs = text::words::runs(t, bySlot);
    if (runs.size() < 2 && (runs.empty() || runs[0].keyword == text::words::kNoKeyword)) continue;
    const platform::Color plain = line->fillColor();
    if (!layer) layer = platform::newGroup(p.text);
    for (const auto& r : runs) {
      const std::string piece = t.substr(r.begin, r.end - r.begin);
      auto run = platform::newText(layer, piece, 0, 0, font, size);
      run->setAnchor(0, 0);
      run->setPosition(line->x() + platform::textWidth(t.substr(0, r.begin), font, size), line->y());
      if (r.keyword == text::words::kNoKeyword) {
        run->setFillColor(plain);
        continue;
      }
      const auto colour = contrast::keywordColour(r.keyword, kTextBackground);
      run->setFillColor(platform::Color::rgb255(colour.r, colour.g, colour.b));
      run->name = "keywordMark";
      p.marks.push_back({piece, r.keyword, colour});
    }
    line->setFillColor({plain.r, plain.g, plain.b, 0});
  }
}

}  // namespace

std::vector<std::string> keywordsBySlot(const stories::Story& story) {
  std::vector<std::string> bySlot;
  for (std::size_t i = 0; i < story.matchedKeywords.size(); ++i) {
    const std::size_t slot = i < story.keywordSlots.size() ? story.keywordSlots[i] : i;
    if (slot >= 16) continue;  // no Insight has that many; a slot from elsewhere gets no room
    if (bySlot.size() <= slot) bySlot.resize(slot + 1);
    if (bySlot[slot].empty()) bySlot[slot] = story.matchedKeywords[i];
  }
  return bySlot;
}

Popup* current() { return state->popup.get(); }

std::string sourcesLine(const std::vector<std::string>& sources) {
  // One a line: the wrapping breaks at hyphens, which host names are full of.
  std::string out = std::to_string(sources.size()) + " sources:";
  for (const auto& s : sources) out += "\n" + s;
  return out;
}

void closeStoryPage() {
  if (auto* p = current()) removeText(*p);
  removeScrollView();
}

void removeScrollView() {
  removeObject(state->scrollView);
  state->scrollView.reset();
}

std::string favePicture(const std::string& guid) {
  return favourites::holds(shell::favourites(), guid) ? "images/resultFaveOn.png" : "images/resultFave.png";
}

void setShareLink(ShareLink link) { state->share = std::move(link); }

Popup& open(const std::optional<TileLink>& tile, const stories::Story& story, bool noAnimation) {
  auto& st = *state;
  if (st.popup) {
    removeText(*st.popup);
    removeObject(st.popup->group);
    st.popup.reset();
  }
  st.popup = std::make_unique<Popup>();
  Popup& p = *st.popup;
  p.story = story;
  p.tile = tile;
  p.group = platform::newGroup();  // above every layer
  const double cx = shell::screen().contentWidth / 2, cy = shell::screen().contentHeight / 2;
  p.group->setPosition(cx, cy);
  // Its blocker and controls take taps from the start, while the popup fades in from nothing.
  p.group->setHitTestable(true);

  if (tile) {
    shell::setMarkRead(story.guid);
    if (tile->markRead) tile->markRead();
    shell::saveMarkRead();
  }

  // Everything below is placed relative to the screen's centre.
  p.block = platform::newRect(p.group, 0, 0, 1.5 * shell::screen().screenWidth, 1.5 * shell::screen().screenHeight);
  p.block->setFillColor(platform::Color::rgb255(60, 60, 60, 64));
  p.block->addTouchListener([](const platform::TouchEvent&) { return true; });
  p.block->addTapListener([](const platform::TapEvent&) { return true; });

  const bool portrait = shell::screen().isPortrait.value_or(false);
  const double f = portrait ? 1.4 : 1;
  const int chars = portrait ? 30 : 40;
  double bw, bh;
  if (portrait) {
    bw = 0.9 * shell::screen().contentWidth;
    bh = 0.9 * shell::screen().contentHeight;
    auto r = platform::newRoundedRect(p.group, 0, 0, bw, bh, 20);
    r->setFillColor({1, 1, 1, 1});
    const auto& pc = shell::edition().popupColour;
    r->setStrokeColor(platform::Color::rgb255(pc.r, pc.g, pc.b, pc.a));
    r->setStrokeWidth(5);
    p.background = r;
  } else {
    bw = 999.6;
    bh = 583.1;
    p.background = platform::newImage(p.group, "images/" + shell::settings().layout.backgroundFullItems, bw, bh);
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
  const auto& full = shell::settings().layout.full[std::size_t(std::clamp(story.mediaType, 0, 5))];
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
  st.scrollView = p.scrollView;

  // A story that several sources carried names them above its text.
  double textTop = 50;
  if (story.sources.size() > 1) {
    p.sources = textAndImages::createWrappedText(sourcesLine(story.sources), shell::settings().boldFont, 26 * f,
                                                 tileNews::kSourcesColour, chars + 4, 6, false, true, p.scrollView->content());
    p.sources->setPosition(50, textTop);
    p.sources->name = "storySources";
    textTop += p.sources->height() + 24 * f;
  }
  p.text = textAndImages::createWrappedText(story.article, shell::settings().plainFont, 29 * f, {0, 0, 0}, chars, 1000, false, true,
                                   p.scrollView->content());
  markKeywords(p, shell::settings().plainFont, 29 * f);
  p.text->setPosition(50, textTop);
  p.scrollView->setContentHeight(textTop + p.text->height() + 50);
  if (!noAnimation) {
    for (const auto& g : {p.sources, p.text}) {
      if (!g) continue;
      g->setAlpha(0);
      platform::tween::Props t;
      t.alpha = 1;
      t.delay = 500;
      t.time = 500;
      platform::tween::to(g, t);
    }
  }

  if (shell::screen().helpButtonsLayer) shell::screen().helpButtonsLayer->setVisible(false);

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
  auto& st = *state;
  if (!st.popup) return;
  // Taken out of the module first: what follows may open the list, or another popup.
  std::unique_ptr<Popup> p = std::move(st.popup);
  removeText(*p);
  if (p->tile) {
    if (shell::screen().helpButtonsLayer) shell::screen().helpButtonsLayer->setVisible(true);
    tileNews::setStoryOpen(false);
    if (p->tile->onClose) p->tile->onClose();
  } else if (favouritesList::current()) {
    favouritesList::keepScrollPosition();
    favouritesList::remove();
    if (!shell::favourites().empty()) {
      favouritesList::open();
    } else if (auto it = shell::screens().find(shell::State::mainMenu); it != shell::screens().end() && it->second &&
                                                                 shell::currentState() == shell::State::mainMenu) {
      it->second->restart();
    }
  }
  if (auto shared = st.share.shown ? st.share.shown() : nullptr) shared->toFront();
  removeObject(p->group);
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
  platform::Json marks = platform::Json::array();
  for (const auto& m : p->marks)
    marks.push_back({{"word", m.word}, {"slot", m.slot}, {"colour", {m.colour.r, m.colour.g, m.colour.b}},
                     {"contrast", contrast::ratio(m.colour, kTextBackground)}});
  for (const auto& [name, pic] : {std::pair{"close", p->closePic}, std::pair{"favourite", p->favePic},
                                  std::pair{"view", p->viewPic}, std::pair{"share", p->sharePic}}) {
    if (!pic) continue;
    double x, y;
    pic->localToContent(0, 0, x, y);
    controls[name] = {{"x", x}, {"y", y}};
  }
  platform::Json sourcesLines = platform::Json::array();
  if (p->sources)
    for (const auto& c : p->sources->children())
      if (auto t = std::dynamic_pointer_cast<platform::Text>(c)) sourcesLines.push_back(t->text());
  return {{"guid", p->story.guid},
          {"sources", p->story.sources},
          {"sourcesLines", sourcesLines},
          {"title", p->story.title},
          {"fromTile", p->tile.has_value()},
          {"alpha", p->group->alpha()},
          {"scale", p->group->xScale()},
          {"favePicture", p->favePic ? p->favePic->file() : ""},
          {"textLines", lines},
          {"matchedKeywords", p->story.matchedKeywords},
          {"keywordMarks", marks},
          {"scrollY", p->scrollView ? p->scrollView->scrollY() : 0.0},
          {"controls", controls}};
}

}  // namespace storyPopup
