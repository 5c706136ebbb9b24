#include "editing/insightPopup.h"
#include "editing/userInput.h"

#include <algorithm>

#include "controls/textAndImages.h"
#include "editing/configEdits.h"
#include "editing/draftEdits.h"
#include "editing/inputField.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/native.h"
#include "shell/run.h"
#include "shell/controller.h"
#include "shell/perRun.h"
#include "text/utf8.h"

namespace insightPopup {

namespace {
using platform::Color;
constexpr double kLabelInset = 20, kKeywordGap = 90;

platform::Color color(const edition::Rgba& c) { return Color::rgb255(c.r, c.g, c.b, c.a); }

struct Dialog {
  platform::GroupPtr group;
  platform::ShapePtr catcher, panel, backdrop;
  platform::ImagePtr close, nameBar, create;
  platform::TextPtr nameLabel;
  std::vector<platform::ImagePtr> keywordBoxes;
  std::vector<platform::TextPtr> keywordLabels;
  platform::native::TextFieldPtr field;
  textAndImages::FontInfos fontInfos;
  insight::InsightPtr draft, record;
  int keywordSelected = 0;
  bool editing = false;  // a field of ours is open
  bool createEnabled = false, created = false;
  int pulseListener = 0;
  Options options;
};

// Per run: the open dialog and the pulse phase, which carries over from one dialog to the next.
struct State {
  std::shared_ptr<Dialog> open;
  double phase = -1;
};
shell::PerRun<State> state;

void click() { platform::sound::play(shell::settings().sounds.click); }

std::string shownText(const Dialog& d, const std::string& text, bool fromEnd) {
  return textAndImages::wrapString(text, 2 * d.nameBar->width(), d.fontInfos, fromEnd);
}

void redrawName(Dialog& d, const std::string& text, bool fromEnd) {
  d.nameLabel->setText(shownText(d, text, fromEnd));
}

void redrawKeywords(Dialog& d) {
  const auto& k = shell::currentInsight()->keywords;
  for (std::size_t i = 0; i < d.keywordLabels.size(); ++i) {
    const bool edited = d.keywordSelected == int(i) + 1;
    const std::string text = i < k.size() ? k[i] : "";
    auto& label = d.keywordLabels[i];
    // The prompt in the edition's light colour, a keyword in white, as in the configure panel.
    if (text.empty() && !edited) {
      label->setText(configEdits::kAddKeyword);
      const auto& pc = shell::edition().popupColour;
      label->setFillColor(Color::rgb255(pc.r, pc.g, pc.b));
    } else {
      label->setText(shownText(d, text, edited));
      label->setFillColor(Color{1, 1, 1, 1});
    }
  }
}

void updateCreateState(Dialog& d) {
  const auto& cur = shell::currentInsight();
  d.createEnabled = cur && draftEdits::createEnabled(*cur, d.nameLabel->text(), d.record && cur == d.record);
  if (!d.createEnabled) d.create->setAlpha(0.2);
}

// The input items are cleared: our field goes, the backdrop is hidden and stays listed.
void endInput(Dialog& d) {
  userInput::clear();
  d.field.reset();
  d.editing = false;
  d.keywordSelected = 0;
  d.catcher->toBack();
}

configEdits::Frame frameOf(const platform::ObjectPtr& o) {
  return {o->x() - o->width() / 2, o->y() - o->height() / 2, o->width(), o->height()};
}

void openField(Dialog& d, const platform::ObjectPtr& over, const std::string& text,
               platform::native::TextFieldListener listener) {
  d.backdrop->setPosition(over->x(), over->y());
  d.backdrop->setAlpha(1);
  d.backdrop->toFront();
  d.field = inputField::open(d.group, frameOf(over), configEdits::kDialogInset, 13, text, std::move(listener));
  userInput::add(d.field);
  userInput::setOpen();
  d.editing = true;
  d.catcher->toFront();
}

void onNameField(const std::weak_ptr<Dialog>& weak, const platform::native::TextFieldEvent& e) {
  auto d = weak.lock();
  if (!d || !d->editing) return;
  using P = platform::native::TextFieldEvent::Phase;
  if (e.phase == P::Editing) {
    const std::string text = text::utf8::clip(e.text, configEdits::kNameBytes);
    if (!text.empty() && text != shell::currentInsight()->name) redrawName(*d, text, true);
    updateCreateState(*d);
    return;
  }
  if (!inputField::ends(e)) return;
  const int id = draftEdits::nextId(shell::insights());
  const auto colour = static_cast<insight::Color>(platform::random::integer(0, insight::kNumColors - 1));
  if (auto rec = draftEdits::recordFromName(*shell::currentInsight(), e.text, id, colour, shell::edition().serverName)) {
    d->record = rec;
    shell::setCurrentInsight(rec);
    redrawKeywords(*d);
  } else {
    shell::currentInsight()->name = draftEdits::kNamePlaceholder;
  }
  endInput(*d);
  redrawName(*d, shell::currentInsight()->name, false);
  updateCreateState(*d);
}

void onKeywordTextField(const std::weak_ptr<Dialog>& weak, const platform::native::TextFieldEvent& e) {
  auto d = weak.lock();
  if (!d || !d->editing) return;
  using P = platform::native::TextFieldEvent::Phase;
  if (e.phase == P::Editing) {
    if (draftEdits::typeKeyword(*shell::currentInsight(), d->keywordSelected, e.text)) redrawKeywords(*d);
    updateCreateState(*d);
    return;
  }
  if (!inputField::ends(e)) return;
  if (auto event = draftEdits::submitKeyword(*shell::currentInsight(), d->keywordSelected, e.text)) {
    platform::analytics::logEvent(*event);
    if (d->record && shell::currentInsight() == d->record) d->record->save();
  }
  endInput(*d);
  redrawKeywords(*d);
  updateCreateState(*d);
}

void closeDialog(const std::shared_ptr<Dialog>& d) {
  platform::frames::remove(d->pulseListener);
  d->pulseListener = 0;
  if (!d->created) {
    shell::setCurrentInsight(shell::insights().empty() ? nullptr : shell::insights().front());
    d->draft.reset();
  }
  if (d->options.onClose) d->options.onClose();
  endInput(*d);
  userInput::forget(d->backdrop);
  d->catcher->clearListeners();
  d->group->removeSelf();
  shell::screen().helpButtonsLayer->setVisible(true);
  if (state->open == d) state->open.reset();
}

}  // namespace

bool close() {
  const auto d = state->open;
  if (!d) return false;
  click();
  closeDialog(d);
  return true;
}

namespace {

void onCreate(const std::shared_ptr<Dialog>& d) {
  // Only a record made from a submitted name is ever created.
  if (!d->createEnabled || !d->record || shell::currentInsight() != d->record) return;
  click();
  shell::addInsight(d->record);
  d->record->save();
  shell::saveInsights();
  d->created = true;
  closeDialog(d);
  shell::orientationRefresh();
  platform::native::setActivityIndicator(true);
  shell::setCurrentInsight(shell::insights().back());
  shell::setCurrState(shell::State::cloudView);
}

// Each frame: the pulse, and the end of an entry that the shell cleared without a report.
void onFrame(const std::weak_ptr<Dialog>& weak) {
  auto d = weak.lock();
  if (!d) return;
  if (!d->group->onStage()) {
    // Removed with the menu: forget it.
    platform::frames::remove(d->pulseListener);
    d->pulseListener = 0;
    userInput::forget(d->backdrop);
    if (state->open == d) state->open.reset();
    return;
  }
  if (d->editing && !userInput::open()) {
    // The back key cleared the field: nothing typed is kept, the labels show the Insight again.
    d->editing = false;
    d->field.reset();
    d->keywordSelected = 0;
    d->catcher->toBack();
    const auto& name = shell::currentInsight()->name;
    redrawName(*d, name.empty() ? draftEdits::kNamePlaceholder : name, false);
    redrawKeywords(*d);
    updateCreateState(*d);
  }
  if (d->createEnabled) {
    const auto p = draftEdits::pulseStep(state->phase);
    state->phase = p.phase;
    d->create->setAlpha(p.alpha);
  }
}

platform::TextPtr title(const platform::GroupPtr& g, const std::string& text, const platform::ObjectPtr& above) {
  auto t = platform::newText(g, text, 0, 0, shell::settings().boldFont, 45);
  t->setFillColor(Color::rgb255(61, 61, 61));
  t->setAnchor(0, 1);
  t->setPosition(above->x() - above->width() / 2, above->y() - above->height() / 2 - 4);
  return t;
}
}  // namespace

platform::GroupPtr create(Options options) {
  auto d = std::make_shared<Dialog>();
  d->options = std::move(options);
  std::weak_ptr<Dialog> weak = d;
  const bool portrait = shell::screen().isPortrait.value_or(false);
  const double W = shell::screen().contentWidth, H = shell::screen().contentHeight;

  d->draft = draftEdits::makeDraft(shell::edition().serverName);
  shell::setCurrentInsight(d->draft);
  userInput::clear();
  d->fontInfos = textAndImages::newFontInfos(shell::settings().plainFont, 36);

  d->group = platform::Group::create();
  auto& g = d->group;
  d->catcher = platform::newRect(g, (shell::screen().minVisX + shell::screen().maxVisX) / 2, (shell::screen().minVisY + shell::screen().maxVisY) / 2, shell::screen().screenWidth,
                                 shell::screen().screenHeight);
  d->catcher->setVisible(false);
  d->catcher->setHitTestable(true);
  d->catcher->addTouchListener([](const platform::TouchEvent&) { return userInput::open(); });
  d->catcher->addTapListener([](const platform::TapEvent&) { return userInput::open(); });

  const double pw = portrait ? 0.8 * W : 0.95 * W, ph = portrait ? 0.8 * W : 0.45 * H;
  const double cx = 0.5 * W, cy = portrait ? 0.32 * H : 0.25 * H;
  d->panel = platform::newRoundedRect(g, cx, cy, pw, ph, 30);
  d->panel->setFillColor(Color::rgb255(250, 250, 250));  // opaque: no menu text shows through
  d->panel->setStrokeColor(color(shell::edition().popupColour));
  d->panel->setStrokeWidth(3);

  const double barW = portrait ? 464 : 460, barH = portrait ? 74 : 70;
  double nameX, nameY, boxX, boxY, createX, createY;
  if (portrait) {
    nameX = boxX = createX = cx;
    nameY = cy - 0.3 * ph;
    boxY = cy - 20;
    createY = cy + ph / 2 - 45;
  } else {
    nameX = createX = cx - pw / 4;
    boxX = cx + pw / 4;
    nameY = boxY = cy - ph / 2 + 105;
    createY = cy + ph / 2 - 60;
  }
  d->nameBar = platform::newImage(g, "images/titleBar.png", barW, barH);
  d->nameBar->setPosition(nameX, nameY);
  title(g, "INSIGHT", d->nameBar);
  d->nameLabel = platform::newText(g, draftEdits::kNamePlaceholder, 0, 0, shell::settings().plainFont, 36);
  d->nameLabel->setFillColor(color(shell::edition().titleColor));
  d->nameLabel->setAnchor(0, 0.5);
  d->nameLabel->setPosition(nameX - barW / 2 + kLabelInset, nameY);

  const int slots = shell::settings().layout.numMaxKeywords;
  for (int i = 0; i < slots; ++i) {
    auto box = platform::newImage(g, "images/boxKeyword.png", barW, barH);
    box->setPosition(boxX, boxY + i * kKeywordGap);
    auto label = platform::newText(g, configEdits::kAddKeyword, 0, 0, shell::settings().plainFont, 36);
    label->setFillColor(Color::rgb255(shell::edition().popupColour.r, shell::edition().popupColour.g, shell::edition().popupColour.b));
    label->setAnchor(0, 0.5);
    label->setPosition(boxX - barW / 2 + kLabelInset, box->y());
    d->keywordBoxes.push_back(box);
    d->keywordLabels.push_back(label);
    box->addTapListener([weak, i](const platform::TapEvent&) {
      auto d = weak.lock();
      if (!d || userInput::open()) return true;
      click();
      const auto& k = shell::currentInsight()->keywords;
      d->keywordSelected = i + 1;
      openField(*d, d->keywordBoxes[std::size_t(i)], std::size_t(i) < k.size() ? k[std::size_t(i)] : "",
                [weak](const platform::native::TextFieldEvent& e) { onKeywordTextField(weak, e); });
      redrawKeywords(*d);
      return true;
    });
  }
  if (!d->keywordBoxes.empty()) title(g, "KEYWORDS", d->keywordBoxes.front());

  d->nameBar->addTapListener([weak](const platform::TapEvent&) {
    auto d = weak.lock();
    if (!d || userInput::open()) return true;
    click();
    openField(*d, d->nameBar, "", [weak](const platform::native::TextFieldEvent& e) { onNameField(weak, e); });
    d->nameLabel->setText("");
    return true;
  });

  d->create = platform::newImage(g, "images/btn_triangle.png", 57.5, 62.5);
  d->create->setFillColor(color(shell::edition().popupColour));
  d->create->setPosition(createX, createY);
  d->create->addTapListener([weak](const platform::TapEvent&) {
    if (auto d = weak.lock()) onCreate(d);
    return true;
  });

  d->close = platform::newImage(g, "images/resultClose.png", 57.6, 57.6);
  d->close->setPosition(cx + pw / 2 - 40, cy - ph / 2 + 40);
  d->close->addTapListener([weak](const platform::TapEvent&) {
    auto d = weak.lock();
    if (!d) return true;
    click();
    closeDialog(d);
    return true;
  });

  d->backdrop = platform::newRoundedRect(g, nameX, nameY, barW, barH, 10);
  d->backdrop->setFillColor(Color{0, 0, 0, 1});
  d->backdrop->setAlpha(0);
  d->backdrop->name = "dialog";
  userInput::add(d->backdrop);

  d->catcher->toBack();
  updateCreateState(*d);
  d->pulseListener = platform::frames::add([weak](const platform::FrameEvent&) { onFrame(weak); });
  state->open = d;
  return g;
}

void createInsightName(const std::string& text, bool fromEnd) {
  if (auto d = state->open) redrawName(*d, text, fromEnd);
}

platform::Json debugState() {
  if (!shell::running()) return nullptr;
  auto d = state->open;
  if (!d || !d->group->onStage()) return nullptr;
  using platform::Json;
  auto centre = [](const platform::ObjectPtr& o) {
    const auto b = o->contentBounds();
    return Json{{"x", (b.xMin + b.xMax) / 2}, {"y", (b.yMin + b.yMax) / 2}};
  };
  Json labels = Json::array(), fields = Json::array();
  for (const auto& l : d->keywordLabels) labels.push_back(l->text());
  for (const auto& b : d->keywordBoxes) fields.push_back(centre(b));
  return Json{{"name", d->nameLabel->text()},      {"keywords", labels},
              {"createEnabled", d->createEnabled}, {"createAlpha", d->create->alpha()},
              {"nameField", centre(d->nameBar)},   {"keywordFields", fields},
              {"createButton", centre(d->create)}, {"closeButton", centre(d->close)}};
}

}  // namespace insightPopup
