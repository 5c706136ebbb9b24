/*
 * Builds the configure panel out of display objects and turns touches, sliders, check boxes and
 * text input into changes of the current Insight. create puts the one panel into the per-run
 * state, and the handlers fetch it from there, change and save the Insight, then redraw or ask the
 * host to search. The tab and vertical drags only set flags in the Slide; slide(), called once a
 * frame, moves the panel and settles those flags. Filter changes wait in the Slide until the panel
 * has closed, while keywords, muted words and the time range ask for a search at once. removeAll
 * empties the state, so a text or slider callback that comes later finds no panel and returns.
 */
#include "editing/configScreen.h"
#include "editing/userInput.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "controls/shadowText.h"
#include "controls/controlKit.h"
#include "controls/textAndImages.h"
#include "editing/configEdits.h"
#include "editing/inputField.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/input.h"
#include "shell/run.h"
#include "shell/controller.h"
#include "shell/perRun.h"

namespace configScreen {

namespace {
using platform::Color;
using P = platform::TouchEvent::Phase;

constexpr double kWidth = 707, kLandscapeHeight = 520, kPortraitHeight = 950;
// kDragStep is the vertical travel between two successive touch events that counts as a pull;
// kMaxSlideStep caps the panel's movement per frame.
constexpr double kDragStep = 8, kMaxSlideStep = 40;
constexpr double kTabAlpha = 0.92;
// Indexed by the clamped slider step, so the order must follow the codes of TimeWindow, and there
// must be no fewer entries than kNumTimeWindows.
const std::array<std::string, 4> kTimeLabels{"last week", "last month", "last 3 months", "last 6 months"};
const std::array<std::string, 3> kNumLabels{"top 3", "top 10", "top 20"};
// Top to bottom on each arc; the middle one stands furthest out.
constexpr std::array<int, 5> kMediaOrder{5, 4, 2, 3, 1};  // Web, Twitter, Blogs, Youtube, Podcasts
constexpr std::array<int, 5> kCategoryOrder{1, 2, 3, 4, 5};
// Indexed by the Insight's colour code, so it needs at least kNumColors entries.
const std::array<std::string, 6> kTriangles{"triangleBlue.png",   "triangleGreen.png", "triangleOrange.png",
                                            "trianglePurple.png", "triangleRed.png",   "triangleYellow.png"};

Color color(const edition::Rgba& c) { return Color::rgb255(c.r, c.g, c.b, c.a); }
void click() { platform::sound::play(shell::settings().sounds.click); }
bool inputOpen() { return userInput::open(); }

// Index i of both vectors belongs to filter value i + 1, wherever that value stands on the arc;
// configEdits expects its Boxes in the same order.
struct Family {
  std::vector<controlKit::CheckBoxPtr> boxes;  // by value - 1
  std::vector<platform::TextPtr> labels;
};

// Everything that belongs to one built panel. Handlers copy the shared pointer first, so the Panel
// outlives a removeAll that happens while they run.
struct Panel {
  Host host;
  insight::InsightPtr in;
  bool portrait = false;
  // s scales pictures and fonts: 1 in landscape, 2 in portrait.
  double s = 1, height = kLandscapeHeight;
  platform::GroupPtr group;
  platform::ShapePtr background, backgroundButton;
  platform::GroupPtr backgroundButtonText;
  platform::GroupPtr mask, pages, keywordsPage, filtersPage;
  bool keywordsShown = true;
  platform::ImagePtr deleteButton, colorButton, triangle, nameBar, filtersButton, keywordsButton;
  platform::TextPtr nameLabel;
  std::vector<platform::ImagePtr> keywordBoxes;
  std::vector<platform::TextPtr> keywordLabels;
  platform::ImagePtr mutedBox;
  platform::TextPtr mutedLabel;
  controlKit::SliderPtr timeSlider, numSlider;
  Family media, categories;
  textAndImages::FontInfos fontInfos;
  // The keyword being edited, counted from 1; 0 when none is.
  int slot = 0;
  // True from openInput until endInput. If it is still true while userInput is closed, the input
  // was cleared from outside, which onFrame looks for.
  bool editing = false;
  // Units the panel moves in the next frame; it grows during a slide and goes back to 1 at rest.
  double slideStep = 1;
  int frameListener = 0, pagesTween = 0;
  // The last position of each touch by its id, kept from Began until the touch ends, so that drags
  // are measured from event to event.
  std::map<int, std::pair<double, double>> lastTouch;
  bool pagesDragged = false;
};

struct State {
  std::shared_ptr<Panel> panel;
  Slide slide;  // outlives the panel: a rebuild while it was open keeps it open
};
shell::PerRun<State> state;

// A missing object gives JSON null, so controls that a layout lacks can be passed in as they are.
platform::Json centreOf(const platform::ObjectPtr& o) {
  if (!o) return nullptr;
  const auto b = o->contentBounds();
  return platform::Json{{"x", (b.xMin + b.xMax) / 2}, {"y", (b.yMin + b.yMax) / 2}};
}

// Turns a centre position into a top-left frame, widened by grow / 2 on each side. An object at x
// 0 with width 231 and grow 2 gives x -116.5 and width 233.
configEdits::Frame frameOf(const platform::ObjectPtr& o, double grow) {
  return {o->x() - o->width() / 2 - grow / 2, o->y() - o->height() / 2 - grow / 2, o->width() + grow,
          o->height() + grow};
}

// ---- labels ----

void drawName(Panel& p, const std::string& text, bool fromEnd) {
  p.nameLabel->setText(textAndImages::wrapString(text, p.nameBar->width(), p.fontInfos, fromEnd));
}

// Redraws every keyword label. The Insight may hold fewer keywords than there are boxes, so the
// index is checked against the list before it is read.
void drawKeywords(Panel& p, bool editing, int slot) {
  const auto& k = p.in->keywords;
  auto popup = color(shell::edition().popupColour);
  for (std::size_t i = 0; i < p.keywordLabels.size(); ++i) {
    auto& label = p.keywordLabels[i];
    const bool edited = editing && slot == int(i) + 1;
    if (i < k.size() && !k[i].empty()) {
      label->setText(textAndImages::wrapString(k[i], p.keywordBoxes[i]->width(), p.fontInfos, edited));
      label->setFillColor(Color{1, 1, 1, 1});
    } else if (edited) {
      // An empty slot under edit shows no prompt, which would otherwise stand behind the input.
      label->setText("");
    } else {
      // The prompt in the edition's light colour, a keyword in white: both read on the dark box.
      label->setText(configEdits::kAddKeyword);
      label->setFillColor(Color{popup.r, popup.g, popup.b, 1});
    }
  }
}

void drawMuted(Panel& p, bool editing) {
  if (!p.mutedLabel) return;
  const std::string words = configEdits::mutedWordsText(*p.in);
  if (editing) {
    // The input holds the whole line itself, so the label stays empty meanwhile.
    p.mutedLabel->setText("");
  } else if (!words.empty()) {
    p.mutedLabel->setText(textAndImages::wrapString("Muted: " + words, p.mutedBox->width(), p.fontInfos, false));
    p.mutedLabel->setFillColor(Color{1, 1, 1, 1});
  } else {
    auto popup = color(shell::edition().popupColour);
    p.mutedLabel->setText(configEdits::kAddMutedWords);
    p.mutedLabel->setFillColor(Color{popup.r, popup.g, popup.b, 1});
  }
}

// The member pointer lets both families share this code: dark grey for a visible filter, pale grey
// for the others.
void colourLabels(Family& f, bool (insight::Insight::*visible)(int) const, const insight::Insight& in) {
  for (std::size_t i = 0; i < f.labels.size(); ++i)
    f.labels[i]->setFillColor((in.*visible)(int(i) + 1) ? Color::rgb255(61, 61, 61) : Color::rgb255(183, 183, 183));
}

// Boxes that do not exist count as unchecked, because b starts out all false.
configEdits::Boxes checkedOf(const Family& f) {
  configEdits::Boxes b{};
  for (std::size_t i = 0; i < f.boxes.size() && i < 5; ++i) b[i] = f.boxes[i]->isChecked();
  return b;
}

// Has to run again after every change, since whether a box may be unchecked depends on how many
// are checked at that moment.
void enableBoxes(Family& f) {
  const auto e = configEdits::enabledBoxes(checkedOf(f));
  for (std::size_t i = 0; i < f.boxes.size() && i < 5; ++i) f.boxes[i]->enabled = e[i];
}

// ---- text input ----

void endInput(Panel& p) {
  // editing is cleared before the input closes, so onFrame does not mistake this for an outside
  // clear, and a further text event is ignored by the handlers.
  p.editing = false;
  p.slot = 0;
  userInput::clear();
}

void openInput(Panel& p, const platform::ImagePtr& over, const std::string& text,
               platform::native::TextFieldListener listener) {
  auto page = over->parent();
  // Two units larger than the picture. frameOf(over, 2) below yields the same rectangle, so the
  // field's inset counts from this backdrop.
  auto back = platform::newRoundedRect(page, over->x(), over->y(), over->width() + 2, over->height() + 2, 10);
  back->setFillColor(Color{0, 0, 0, 1});
  auto field = inputField::open(page, frameOf(over, 2), configEdits::kPanelInset, 12, text, std::move(listener));
  userInput::add(back);
  userInput::add(field);
  userInput::setOpen();
  // Set only once userInput is open: onFrame would read editing without an open input as a
  // cancelled edit.
  p.editing = true;
}

// Acts only on an event that ends the input; one that arrives after endInput finds editing false
// and does nothing.
void onInsightTextField(const platform::native::TextFieldEvent& e) {
  auto p = state->panel;
  if (!p || !p->editing || !inputField::ends(e)) return;
  if (configEdits::applyName(*p->in, e.text)) p->in->save();
  // Drawn from the Insight and not from the typed text, which may have been cut or turned down.
  drawName(*p, p->in->name, false);
  endInput(*p);
}

void onKeywordTextField(const platform::native::TextFieldEvent& e) {
  auto p = state->panel;
  if (!p || !p->editing || !inputField::ends(e)) return;
  // Must come before endInput, which sets slot back to 0.
  const auto effect = configEdits::applyKeyword(*p->in, p->slot, e.text);
  if (effect.event) platform::analytics::logEvent(*effect.event);
  if (effect.saveAndSearch) {
    p->in->save();
    // Host callbacks are optional, as create accepts an empty Host, and calling an empty
    // std::function throws.
    if (p->host.requireNewSearch) p->host.requireNewSearch();
  }
  endInput(*p);
  drawKeywords(*p, false, 0);
}

void onMutedTextField(const platform::native::TextFieldEvent& e) {
  auto p = state->panel;
  if (!p || !p->editing || !inputField::ends(e)) return;
  // Nothing is logged, saved or searched when the submitted line leaves the words as they were.
  if (configEdits::applyMutedWords(*p->in, e.text)) {
    platform::analytics::logEvent("Config: Changed Muted Words");
    p->in->save();
    if (p->host.requireNewSearch) p->host.requireNewSearch();
  }
  endInput(*p);
  drawMuted(*p, false);
}

// ---- handlers ----

void changeColor() {
  auto p = state->panel;
  click();
  platform::analytics::logEvent("Config: Changed insight color");
  p->in->color = configEdits::nextColor(p->in->color);
  // The picture file depends on the colour, so the triangle is replaced and not recoloured. A
  // colour change needs no search.
  createInsightImage();
  p->in->save();
}

void openName() {
  auto p = state->panel;
  click();
  openInput(*p, p->nameBar, p->in->name, onInsightTextField);
  drawName(*p, p->in->name, true);
}

void openKeyword(int slot) {
  auto p = state->panel;
  click();
  const auto& k = p->in->keywords;
  // The slot is stored first because the text callback receives only the event and reads the slot
  // from the panel.
  p->slot = slot;
  // A slot beyond the stored keywords opens with empty text: with one keyword, slot 3 starts from
  // "".
  openInput(*p, p->keywordBoxes[std::size_t(slot - 1)], std::size_t(slot) <= k.size() ? k[std::size_t(slot - 1)] : "",
            onKeywordTextField);
  drawKeywords(*p, true, slot);
}

void openMuted() {
  auto p = state->panel;
  click();
  openInput(*p, p->mutedBox, configEdits::mutedWordsText(*p->in), onMutedTextField);
  drawMuted(*p, true);
}

void deleteInsight() {
  auto p = state->panel;
  click();
  // The last Insight cannot be deleted; the tap only clicks.
  if (shell::insights().size() <= 1) return;
  platform::analytics::logEvent("Config: Delete Insight " + p->in->name);
  p->in->del();
  shell::removeInsight(p->in);
  shell::saveInsights();
  if (p->host.forgetResults) p->host.forgetResults();
  // The Slide outlives the panel, so without this the next panel would count as open.
  state->slide.opened = false;
  shell::setCurrState(shell::State::mainMenu);
}

void changeTimeFrameCallback(const controlKit::SliderResult& r) {
  auto p = state->panel;
  if (!p) return;
  // The slider's value is cut down to a whole step, 2.7 to 2, and clamped so that both the enum
  // cast and the label index stay in range.
  const int step = std::clamp(int(r.value), 0, insight::kNumTimeWindows - 1);
  p->in->timeWindow = static_cast<insight::TimeWindow>(step);
  platform::analytics::logEvent("Config: Time range = " + kTimeLabels[std::size_t(step)]);
  p->in->save();
  if (p->host.requireNewSearch) p->host.requireNewSearch();
}

void changeNumItemsCallback(const controlKit::SliderResult& r) {
  auto p = state->panel;
  if (!p) return;
  const int step = std::clamp(int(r.value), 0, insight::kNumNumItems - 1);
  p->in->numItems = static_cast<insight::NumItems>(step);
  platform::analytics::logEvent("Config: Number of results to display = " + kNumLabels[std::size_t(step)]);
  p->in->save();
  // The result count only changes which tiles are shown, so the host re-selects them and no search
  // is asked for.
  if (p->host.updateTilesNews) p->host.updateTilesNews();
}

// Shared by both families. The whole family is read from its boxes and rebuilt, so it does not
// matter which box was tapped.
void onFilters(bool media) {
  auto p = state->panel;
  if (!p) return;
  auto& f = media ? p->media : p->categories;
  const auto events = media ? configEdits::applyMediaFilters(*p->in, checkedOf(f))
                            : configEdits::applyCategoryFilters(*p->in, checkedOf(f));
  for (const auto& e : events) platform::analytics::logEvent(e);
  enableBoxes(f);
  p->in->save();
  colourLabels(f, media ? &insight::Insight::getMediaFilterVisible : &insight::Insight::getCategoriesFilterVisible,
               *p->in);
  // The search waits until slide() has closed the panel, so several filter changes in one visit
  // cost a single search.
  state->slide.requery = true;
}
void onCheckBoxesMediaFilters(bool) { onFilters(true); }
void onCheckBoxesCategoriesFilters(bool) { onFilters(false); }

// Only sets flags; the movement happens in slide(). A tap while the panel is still on its way open
// changes nothing.
void onTab() {
  auto& m = state->slide;
  const auto p = state->panel;
  // The tab does not react while a text input is open or a story lies over the map.
  if (inputOpen() || (p && p->host.storyOpen && p->host.storyOpen())) return;
  if (m.opened && !m.closing) {
    click();
    platform::analytics::logEvent("Config : Closed config panel");
    m.closing = true;
  } else if (!m.opening) {
    click();
    platform::analytics::logEvent("Config : Opened config panel");
    m.opening = true;
  }
}

void slidePagesTo(Panel& p, bool keywords, double ms) {
  // An earlier page turn may still be running; two tweens would pull the same group to different
  // places.
  platform::tween::cancel(p.pagesTween);
  p.keywordsShown = keywords;
  platform::tween::Props t;
  // In portrait the filters page is laid out one panel width to the right, so x 0 shows the
  // keywords and x -707 the filters.
  t.x = keywords ? 0 : -kWidth;
  t.time = ms;
  p.pagesTween = platform::tween::to(p.pages, t);
}

// Drags on the body and the tab: vertical steps open and close, horizontal ones turn the pages.
bool onDrag(const platform::TouchEvent& e, const platform::ObjectPtr& target, bool pagesToo) {
  auto p = state->panel;
  if (!p || inputOpen()) return true;
  auto& m = state->slide;
  if (e.phase == P::Began) {
    // With the focus set, the rest of the touch comes to this target even when the finger leaves
    // it.
    platform::input::setFocus(target, e.id);
    p->lastTouch[e.id] = {e.x, e.y};
    p->pagesDragged = false;
    return true;
  }
  auto it = p->lastTouch.find(e.id);
  // Ignores a touch whose Began was not seen here, as there is no position to measure from.
  if (it == p->lastTouch.end()) return true;
  const double dx = e.x - it->second.first, dy = e.y - it->second.second;
  it->second = {e.x, e.y};
  if (e.phase == P::Moved) {
    // A step is vertical when its dx is less than half its dy. A step of 3, -10 passes (3 < 5) and
    // closes an open panel, since -10 is beyond -8; a step of 6, 10 does not (6 is not below 5)
    // and counts as a page drag.
    if (std::abs(dx) < std::abs(dy) / 2) {
      if (m.opened && dy < -kDragStep) {
        // Setting one direction and clearing the other lets a pull reverse a slide that is under
        // way.
        m.closing = true;
        m.opening = false;
      } else if (!m.opened && dy > kDragStep) {
        m.opening = true;
        m.closing = false;
      }
    } else if (pagesToo && p->portrait && m.opened) {
      // The finger takes over from a page turn that is still running.
      platform::tween::cancel(p->pagesTween);
      // Keeps the pages between both ends: from x -300, a dx of -500 stops at -707.
      p->pages->setX(std::clamp(p->pages->x() + dx, -kWidth, 0.0));
      p->pagesDragged = true;
    }
    return true;
  }
  platform::input::releaseFocus(e.id);
  p->lastTouch.erase(it);
  // Any phase other than Began and Moved ends up here, Cancelled included. The nearer page wins,
  // with the border at -353.5: released at -300 the keywords come back, at -400 the filters slide
  // in.
  if (p->pagesDragged) slidePagesTo(*p, p->pages->x() >= -kWidth / 2, 100);
  p->pagesDragged = false;
  return true;
}

// An element acts when a touch that began on it ends, while the panel is open.
void onRelease(const platform::ObjectPtr& element, std::function<void()> act) {
  // The element owns its listener, so a shared pointer inside the listener would keep the element
  // alive for good.
  std::weak_ptr<platform::DisplayObject> weak = element;
  element->addTouchListener([weak, act = std::move(act)](const platform::TouchEvent& e) {
    auto self = weak.lock();
    if (!self || inputOpen()) return true;
    if (e.phase == P::Began) {
      platform::input::setFocus(self, e.id);
    } else if (e.phase == P::Ended || e.phase == P::Cancelled) {
      platform::input::releaseFocus(e.id);
      // A cancelled touch gives up the focus without acting. opened turns true only when the
      // opening slide has arrived, so the controls stay idle on the way down.
      if (e.phase == P::Ended && state->slide.opened) act();
    }
    return true;
  });
  element->addTapListener([](const platform::TapEvent&) { return true; });
}

// ---- building ----

platform::ImagePtr image(const platform::GroupPtr& g, const std::string& file, double w, double h, double x,
                         double y) {
  auto i = platform::newImage(g, "images/" + file, w, h);
  i->setPosition(x, y);
  return i;
}

void buildKeywordsPage(Panel& p) {
  const double s = p.s;
  auto& g = p.keywordsPage;
  // Coordinates count from the panel's centre, with y growing downwards. Each row is placed from
  // the one above: in landscape with three keywords, name -200, colour -120, title -45, keywords
  // 5, 53 and 101, muted words 149, delete 207, within a lower edge of 260.
  const double top = -p.height / 2;
  // Landscape: the left half of the body; portrait: the whole first page.
  const double cx = p.portrait ? 0 : -kWidth / 4;
  const double nameY = p.portrait ? top + 110 : top + 60;
  p.nameBar = image(g, "titleBar.png", 231 * s, 36 * s, cx, nameY);
  p.nameLabel = platform::newText(g, "", cx, nameY, shell::settings().plainFont, 18 * s);
  p.nameLabel->setFillColor(color(shell::edition().titleColor));
  onRelease(p.nameBar, openName);

  const double colourY = nameY + (p.portrait ? 150 : 80);
  const double cw = 208 * s * (p.portrait ? 0.85 : 1), ch = 94 * s * (p.portrait ? 0.85 : 1);
  p.colorButton = image(g, "btn_colour.png", cw, ch, cx - 40 * s, colourY);
  onRelease(p.colorButton, changeColor);

  const double titleY = colourY + (p.portrait ? 140 : 75);
  auto title = platform::newText(g, "KEYWORDS", cx, titleY, shell::settings().boldFont, 35 * s);
  title->setFillColor(Color::rgb255(61, 61, 61));
  // At least one keyword box must be made, because the muted words' row is placed from the last
  // one.
  for (int i = 0; i < shell::settings().layout.numMaxKeywords; ++i) {
    const double y = titleY + (p.portrait ? 110 : 50) + i * (p.portrait ? 100 : 48);
    auto box = image(g, "boxKeyword.png", 232 * s, 37 * s, cx, y);
    auto label = platform::newText(g, "", cx, y, shell::settings().plainFont, 18 * s);
    p.keywordBoxes.push_back(box);
    p.keywordLabels.push_back(label);
    // i is captured by value, and slots count from 1.
    onRelease(box, [i] { openKeyword(i + 1); });
  }
  // The muted words, one line like a keyword's, below the keywords.
  const double mutedY = p.keywordBoxes.back()->y() + (p.portrait ? 100 : 48);
  p.mutedBox = image(g, "boxKeyword.png", 232 * s, 37 * s, cx, mutedY);
  p.mutedLabel = platform::newText(g, "", cx, mutedY, shell::settings().plainFont, 18 * s);
  onRelease(p.mutedBox, openMuted);
  const double deleteY = mutedY + (p.portrait ? 95 : 58);
  p.deleteButton = image(g, "buttonDelete.png", 106.4 * s, 44.8 * s, cx, deleteY);
  onRelease(p.deleteButton, deleteInsight);
  // Only portrait splits the panel into two pages; in landscape both lie side by side and the page
  // buttons stay null.
  if (p.portrait) {
    p.filtersButton = image(g, "btn_filters.png", 165.9, 36.4, cx + 200, p.height / 2 - 60);
    p.filtersButton->addTapListener([](const platform::TapEvent&) {
      if (!inputOpen()) togglePages();
      return true;
    });
  }
}

void buildFamily(Panel& p, Family& f, bool media, double arcX, double arcY) {
  const double s = p.s;
  auto& g = p.filtersPage;
  image(g, "configArc.png", 102 * s, 187 * s, arcX, arcY);
  // Sized beforehand because the loop runs in arc order but stores by value: the first media entry
  // has value 5 and goes to index 4.
  f.boxes.resize(5);
  f.labels.resize(5);
  const auto& order = media ? kMediaOrder : kCategoryOrder;
  // The arc of the picture: centre 49 units left of its middle, radius 80, ends at +-63 degrees.
  const double r = 80.1 * s, ox = arcX - 49.1 * s;
  for (std::size_t k = 0; k < 5; ++k) {
    const int v = order[k];
    // k from 0 to 4 gives -60, -30, 0, 30 and 60 degrees, top to bottom. With s 1, arcX 100 and
    // arcY 0, the middle box lands at x 131, y 0 and the first at about x 91, y -69.
    const double angle = (double(k) - 2) * 30 * 3.14159265358979 / 180;
    const double x = ox + r * std::cos(angle), y = arcY + r * std::sin(angle);
    controlKit::CheckBoxOptions o;
    const std::string& name = media ? insight::mediaPicture(v) : insight::categoryPicture(v);
    o.imageChecked = {name + ".png", 28 * s, 28 * s};
    o.imageNotChecked = controlKit::ImageSpec{name + "_grey.png", 28 * s, 28 * s};
    o.checked = media ? p.in->checkMediaFilter(v) > 0 : p.in->checkCategoriesFilter(v) > 0;
    o.event = media ? onCheckBoxesMediaFilters : onCheckBoxesCategoriesFilters;
    o.busy = p.host.searchBusy;
    o.tilesFading = p.host.tilesFading;
    o.right = true;
    o.font = shell::settings().plainFont;
    o.fontSize = p.portrait ? 35 : 14;
    auto box = controlKit::newCheckBox(o);
    g->insert(box);
    box->setPosition(x, y);
    auto label = platform::newText(g, media ? insight::mediaString(v) : insight::categoryString(v), 0, 0,
                                   shell::settings().plainFont, p.portrait ? 35 : 14);
    // Anchored at its right edge, so a label of any length ends 20 * s left of its box's centre.
    label->setAnchor(1, 0.5);
    label->setPosition(x - 20 * s, y);
    f.boxes[std::size_t(v - 1)] = box;
    f.labels[std::size_t(v - 1)] = label;
  }
  // Needs all five boxes in place, since it looks at the family as a whole.
  enableBoxes(f);
  colourLabels(f, media ? &insight::Insight::getMediaFilterVisible : &insight::Insight::getCategoriesFilterVisible,
               *p.in);
}

void buildFiltersPage(Panel& p) {
  const double s = p.s;
  const double top = -p.height / 2;
  // In portrait the page is centred one panel width to the right, outside the clip until the pages
  // group moves to -kWidth.
  const double cx = p.portrait ? kWidth : kWidth / 4;
  const controlKit::ImageSpec bar{"sliderBar.png", 300 * s, 28 * s}, notch{"sliderNotch.png", 4 * s, 4 * s},
      handle{"sliderHandle.png", 22 * s, 22 * s};
  // Placed downwards from the top edge: in landscape the sliders stand at -190 and -95 and the
  // arcs at 70, in portrait at -345, -175 and 145.
  const double timeY = top + (p.portrait ? 130 : 70), numY = timeY + (p.portrait ? 170 : 95);
  p.timeSlider = controlKit::newSliderControl(cx, timeY, insight::code(p.in->timeWindow), insight::kNumTimeWindows,
                                      changeTimeFrameCallback, {"number of days results range covers"}, bar, notch,
                                      notch, handle, {kTimeLabels.begin(), kTimeLabels.end()});
  p.numSlider = controlKit::newSliderControl(cx, numY, insight::code(p.in->numItems), insight::kNumNumItems, changeNumItemsCallback,
                                     {"number of results shown on screen"}, bar, notch, notch, handle,
                                     {kNumLabels.begin(), kNumLabels.end()});
  p.filtersPage->insert(p.timeSlider);
  p.filtersPage->insert(p.numSlider);
  const double arcY = numY + (p.portrait ? 320 : 165);
  buildFamily(p, p.media, true, cx - 60 * s, arcY);
  buildFamily(p, p.categories, false, cx + 100 * s, arcY);
  if (p.portrait) {
    p.keywordsButton = image(p.filtersPage, "btn_keywords.png", 245.7, 44.8, cx + 200, p.height / 2 - 60);
    p.keywordsButton->addTapListener([](const platform::TapEvent&) {
      if (!inputOpen()) togglePages();
      return true;
    });
  }
}

// Runs every frame and compares the panel's own editing flag with userInput, as no text event is
// relied on when the input is cleared from outside.
void onFrame() {
  auto p = state->panel;
  if (!p || !p->editing || inputOpen()) return;
  // The shell cleared the input (the back key): nothing typed is kept.
  p->editing = false;
  p->slot = 0;
  // All labels are redrawn, because the panel does not record which kind of field was open.
  drawName(*p, p->in->name, false);
  drawKeywords(*p, false, 0);
  drawMuted(*p, false);
}
}  // namespace

platform::GroupPtr create(Host host) {
  if (!shell::currentInsight()) return nullptr;
  // There is one panel at a time; the old one's frame listener and tween must go before the state
  // points to a new one.
  if (state->panel) removeAll();
  auto p = std::make_shared<Panel>();
  // Stored before building: createInsightImage and closedY fetch the panel from the state, and
  // without it the triangle would be missing and the landscape height used.
  state->panel = p;
  p->host = std::move(host);
  // The panel stays with this Insight; when another becomes current, create has to run again.
  p->in = shell::currentInsight();
  p->portrait = shell::screen().isPortrait.value_or(false);
  p->s = p->portrait ? 2 : 1;
  p->height = p->portrait ? kPortraitHeight : kLandscapeHeight;
  p->fontInfos = textAndImages::newFontInfos(shell::settings().plainFont, 18 * p->s);
  const double s = p->s;

  p->group = platform::Group::create();
  auto& g = p->group;
  // The tab lies behind the body, centred on its bottom edge, so half of it shows below.
  if (p->portrait) {
    p->backgroundButton = platform::newRoundedRect(g, 0, p->height / 2, 196.5, 109.5, 20);
    p->backgroundButton->setStrokeWidth(5);
  } else {
    p->backgroundButton = platform::newCircle(g, 0, p->height / 2, 65.5);
    p->backgroundButton->setStrokeWidth(3);
  }
  // A solid face of the edition's dark title colour: the caption reads on it over any tile.
  const auto& tc = shell::edition().titleColor;
  const auto face = shadowText::readingCard({tc.r, tc.g, tc.b}, kTabAlpha);
  p->backgroundButton->setFillColor(Color::rgb255(face.r, face.g, face.b, int(std::lround(kTabAlpha * 255))));
  p->backgroundButton->setStrokeColor(Color{1, 1, 1, 1});
  const double tabReach = p->backgroundButton->height() / 2;
  shadowText::Style style;
  style.shadowAlpha = 0.5;
  style.offset = p->portrait ? 2 : 1;
  // A quarter of the tab's height below the body's edge, which is the middle of the half that
  // shows.
  p->backgroundButtonText = shadowText::make(g, "configure", shell::settings().boldFont, 18 * s, 20, 1, 0,
                                             p->height / 2 + tabReach / 2, style);
  p->background = platform::newRoundedRect(g, 0, 0, kWidth, p->height, 20);
  // Opaque: the tiles beneath showed through as text behind the panel's own.
  p->background->setFillColor(Color::rgb255(246, 249, 250));
  p->background->setStrokeColor(color(shell::edition().popupColour));
  p->background->setStrokeWidth(2);

  p->mask = platform::newGroup(g);
  // Only portrait needs the clip, to hide the page that lies beside the body.
  if (p->portrait) p->mask->setClip(-kWidth / 2, -p->height / 2, kWidth, p->height);
  p->pages = platform::newGroup(p->mask);
  p->keywordsPage = platform::newGroup(p->pages);
  p->filtersPage = platform::newGroup(p->pages);

  // Weak for the same reason as in onRelease: the shapes own the listeners that capture them.
  std::weak_ptr<platform::DisplayObject> body = p->background, tab = p->backgroundButton;
  // Drags on the body may also turn pages; the tab's listener passes false and only opens or
  // closes.
  p->background->addTouchListener([body](const platform::TouchEvent& e) { return onDrag(e, body.lock(), true); });
  p->background->addTapListener([](const platform::TapEvent&) { return true; });
  p->backgroundButton->addTouchListener([tab](const platform::TouchEvent& e) { return onDrag(e, tab.lock(), false); });
  p->backgroundButton->addTapListener([](const platform::TapEvent&) {
    onTab();
    return true;
  });

  buildKeywordsPage(*p);
  buildFiltersPage(*p);
  // Has to follow buildKeywordsPage, as the triangle is placed beside the colour button.
  createInsightImage();
  drawName(*p, p->in->name, false);
  drawKeywords(*p, false, 0);
  drawMuted(*p, false);

  g->setPosition(shell::screen().contentWidth / 2, closedY());
  p->frameListener = platform::frames::add([](const platform::FrameEvent&) { onFrame(); });
  return g;
}

void removeAll() {
  auto p = state->panel;
  if (!p) return;
  // Cleared first, so callbacks set off by the teardown find no panel; the local pointer keeps it
  // alive to the end. A second call returns above.
  state->panel.reset();
  platform::frames::remove(p->frameListener);
  platform::tween::cancel(p->pagesTween);
  p->group->removeAll();
  userInput::clear();
  p->group->removeSelf();
}

const Slide& slideState() { return state->slide; }
void markClosed() { state->slide.opened = false; }

platform::GroupPtr panel() {
  auto p = state->panel;
  return p ? p->group : nullptr;
}

void createInsightName(const std::string& text, bool fromEnd) {
  if (auto p = state->panel) drawName(*p, text, fromEnd);
}

void createInsightImage() {
  auto p = state->panel;
  if (!p) return;
  // Called again at each colour change, so the previous triangle has to leave the page first.
  if (p->triangle) p->triangle->removeSelf();
  const int c = std::clamp(insight::code(p->in->color), 0, insight::kNumColors - 1);
  const auto& b = p->colorButton;
  p->triangle = image(p->keywordsPage, kTriangles[std::size_t(c)], 46 * p->s, 50 * p->s,
                      b->x() + b->width() / 2 + 40 * p->s, b->y());
  onRelease(p->triangle, changeColor);
}

void togglePages() {
  auto p = state->panel;
  if (!p || !p->portrait) return;
  click();
  // A button takes 300 ms for the turn; the release of a drag takes 100, as part of the way is
  // already done.
  slidePagesTo(*p, !p->keywordsShown, 300);
}

double openY() {
  auto p = state->panel;
  const double h = p ? p->height : kLandscapeHeight;
  // The upper 20 units stay above the visible edge, as much as the body's corner radius. With
  // minVisY 0 the landscape centre stands at 240.
  return shell::screen().minVisY - 20 + h / 2;
}

double closedY() {
  auto p = state->panel;
  const double h = p ? p->height : kLandscapeHeight;
  // The body's lower edge meets the top of the visible area, so just the lower half of the tab
  // shows. With minVisY 0 the landscape centre stands at -260.
  return shell::screen().minVisY - h / 2;
}

void slide() {
  auto p = state->panel;
  auto& m = state->slide;
  if (!p || (!m.opening && !m.closing)) {
    // At rest the speed returns to 1, so the next slide starts slowly.
    if (p) p->slideStep = 1;
    return;
  }
  const bool opening = m.opening;
  const double target = opening ? openY() : closedY();
  const double y = p->group->y();
  // min and max stop the step from passing the target, so next becomes exactly equal to it and the
  // comparison below is reliable.
  const double next = opening ? std::min(target, y + p->slideStep) : std::max(target, y - p->slideStep);
  p->group->setY(next);
  // The steps run 1, 3, 5 up to 39 and then stay at 40. The landscape travel of 500 units takes 23
  // frames: 400 in the first 20, then 40, 40 and 20.
  p->slideStep = std::min(kMaxSlideStep, p->slideStep + 2);
  if (next != target) return;
  p->slideStep = 1;
  if (opening) {
    m.opening = false;
    m.opened = true;
  } else {
    m.closing = false;
    m.opened = false;
    if (m.requery) {
      // Cleared before the call, so one round of filter changes asks for one search.
      m.requery = false;
      if (p->host.requireNewSearch) p->host.requireNewSearch();
    }
  }
}

platform::Json debugState() {
  using platform::Json;
  if (!shell::running()) return nullptr;
  auto p = state->panel;
  // A panel that was built but is not on the stage reports null, just like none at all.
  if (!p || !p->group->onStage()) return nullptr;
  const auto& m = state->slide;
  // step is the value divided by the step size, rounded down; with a step size of 0 the value
  // itself is given, which avoids dividing by zero.
  auto slider = [](const controlKit::SliderPtr& s) {
    const auto b = s->bar->contentBounds();
    return Json{{"value", s->value},
                {"step", s->sizeStep > 0 ? std::floor(s->value / s->sizeStep) : s->value},
                {"x", (b.xMin + b.xMax) / 2},
                {"y", (b.yMin + b.yMax) / 2},
                {"width", b.width()}};
  };
  // Lists the boxes by filter value, not by their place on the arc, with the label colour turned
  // back into 0 to 255 and the box's centre merged in.
  auto family = [](const Family& f) {
    Json out = Json::array();
    for (std::size_t i = 0; i < f.boxes.size(); ++i) {
      const auto c = f.labels[i]->fillColor();
      Json box = {{"checked", f.boxes[i]->isChecked()},
                  {"enabled", f.boxes[i]->enabled},
                  {"labelColor", {std::lround(c.r * 255), std::lround(c.g * 255), std::lround(c.b * 255)}}};
      box.update(centreOf(f.boxes[i]));
      out.push_back(box);
    }
    return out;
  };
  Json keywords = Json::array(), fields = Json::array();
  for (const auto& l : p->keywordLabels) keywords.push_back(l->text());
  for (const auto& b : p->keywordBoxes) fields.push_back(centreOf(b));
  Json d = {{"y", p->group->y()},
            {"opening", m.opening},
            {"closing", m.closing},
            {"opened", m.opened},
            {"page", p->portrait ? Json(p->keywordsShown ? "keywords" : "filters") : Json(nullptr)},
            {"name", p->nameLabel->text()},
            {"keywords", keywords},
            {"color", insight::code(p->in->color)},
            {"timeSlider", slider(p->timeSlider)},
            {"numSlider", slider(p->numSlider)},
            {"mediaBoxes", family(p->media)},
            {"categoryBoxes", family(p->categories)},
            {"tab", centreOf(p->backgroundButton)},
            {"nameField", centreOf(p->nameBar)},
            {"keywordFields", fields},
            {"mutedWords", p->mutedLabel ? Json(p->mutedLabel->text()) : Json(nullptr)},
            {"mutedField", centreOf(p->mutedBox)},
            {"colorButton", centreOf(p->colorButton)},
            {"deleteButton", centreOf(p->deleteButton)}};
  // Only portrait has page buttons; the filters button comes first, then the keywords button.
  if (p->portrait) d["pageButtons"] = Json::array({centreOf(p->filtersButton), centreOf(p->keywordsButton)});
  else d["pageButtons"] = nullptr;
  return d;
}

}  // namespace configScreen
