#include "menu/mainMenu.h"

#include <cmath>
#include <numbers>

#include "controls/backdrop.h"
#include "controls/contrast.h"
#include "controls/cornerButton.h"
#include "controls/retryBox.h"
#include "controls/textAndImages.h"
#include "help/helpPopup.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/native.h"
#include "shell/controller.h"
#include "shell/perRun.h"
#include "shell/userState.h"
#include "shell/run.h"

namespace mainMenu {

namespace {
Targets& targets() {
  static Targets t;
  return t;
}
}  // namespace

std::shared_ptr<shell::Screen> screen(Targets t) {
  targets() = std::move(t);
  return shell::screenOf({startMainMenu, endMainMenu, [](const platform::FrameEvent&) { updateMainMenu(); },
                          restartMainMenu, suspendMainMenu, resumeMainMenu});
}

namespace {
constexpr int kNumSlots = 3;
constexpr double kPi = std::numbers::pi;

struct Hint {
  int index = 0;
  double pulse = -1, floor = 0, nudge = 0, restX = 0;
  platform::ImagePtr image;
};

struct Slot {
  int insightId = 0;
  platform::ImagePtr button;
  platform::GroupPtr name;
};

struct State {
  std::vector<Hint> hints;
  int hintTimer = 0;
  platform::GroupPtr helpPopup;
  platform::GroupPtr dialog;
  cornerButton::Button help;
  std::vector<Slot> slots;
  platform::ImagePtr createNew, favourites;
  bool built = false;
  bool newInsightOpen = false;  // kept over a turn, which makes the menu and the dialog again
};
shell::PerRun<State> state;

void click() { platform::sound::play(shell::settings().sounds.click); }

const textAndImages::RGB kMarkerTints[] = {{11, 114, 181}, {122, 218, 0}, {241, 147, 0}, {145, 17, 126}, {230, 41, 20}, {252, 234, 13}};

platform::Color tintFor(int colour) {
  const auto& t = kMarkerTints[colour >= 0 && colour < insight::kNumColors ? colour : 0];
  return platform::Color::rgb255(t.r, t.g, t.b);
}

void tapHint(int index);

// A hint button at the y of its index, resting against the help button.
Hint& addHintImage(Hint& h) {
  auto& s = *state;
  const double w = 0.4 * s.help.button->width(), hgt = 0.4 * s.help.button->height();
  h.image = platform::newImage(shell::screen().helpButtonsLayer, "images/btn_" + std::to_string(h.index) + ".png", w, hgt);
  h.restX = s.help.button->x() - 0.2 * s.help.button->width();
  h.image->setPosition(h.restX, shell::screen().minVisY + 0.06 * shell::screen().contentHeight + h.index * 1.6 * hgt);
  const int index = h.index;
  h.image->addTapListener([index](const platform::TapEvent&) {
    tapHint(index);
    return true;
  });
  return h;
}

void hintStep() {
  auto& s = *state;
  s.hintTimer = 0;
  int i = 0;
  for (int k = 1; k <= 3 && !i; ++k)
    if (!shell::helpPressed(k) && !helpPopup::hintShown(k)) i = k;
  if (!i) return;
  helpPopup::setHintShown(i, true);
  if (s.hints.size() >= 3) return;
  Hint h;
  h.index = i;
  addHintImage(h);
  h.image->setAlpha(0);
  s.hints.push_back(h);
  s.hintTimer = platform::timer::performWithDelay(8000, hintStep);
}

void tapHint(int index) {
  auto& s = *state;
  if (helpPopup::isOpen()) return;
  click();
  s.helpPopup = helpPopup::create(index);
  shell::setHelpPressed(index);
  shell::saveJsonData();
  for (auto it = s.hints.begin(); it != s.hints.end(); ++it)
    if (it->index == index) {
      it->image->removeSelf();
      s.hints.erase(it);
      break;
    }
}

void animateHints() {
  for (auto& h : state->hints) {
    if (!h.image->isVisible()) continue;
    h.pulse += 0.04;
    if (h.pulse >= kPi) h.pulse -= 2 * kPi;
    if (h.image->alpha() > 0.99) h.floor = 0.5;
    double alpha = h.floor == 0.5 ? 0.75 + 0.25 * std::sin(h.pulse) : 0.5 + 0.5 * std::sin(h.pulse);
    h.image->setAlpha(std::clamp(alpha, h.floor, 1.0));
    h.nudge += 0.04;
    if (h.nudge >= kPi) h.nudge -= kPi;
    h.image->setX(h.restX - 10 * std::sin(h.nudge));
  }
}

platform::ImagePtr button(const std::string& file, double w, double h, double x, double y,
                          std::function<void()> onTap) {
  auto img = platform::newImage(shell::screen().mainLayer, file, w, h);
  img->setPosition(x, y);
  if (onTap)
    img->addTapListener([onTap](const platform::TapEvent&) {
      onTap();
      return true;
    });
  return img;
}

void removeChrome() {
  auto& s = *state;
  cornerButton::remove(s.help);
  if (s.dialog) s.dialog->removeSelf();
  s.dialog.reset();
}

void emptyLayers() {
  for (auto* l : {&shell::screen().backgroundLayer, &shell::screen().mainLayer, &shell::screen().helpLayer, &shell::screen().helpButtonsLayer})
    if (*l) (*l)->removeAll();
  state->slots.clear();
}
}  // namespace

void startMainMenu() {
  auto& s = *state;
  const bool portrait = shell::screen().isPortrait.value_or(false);
  const double sk = portrait ? 2 : 1, bk = portrait ? 1.4 : 1, ck = portrait ? 1.6 : 0.8;
  shell::setCurrentInsight(nullptr);
  shell::screen().backgroundLayer->setRotation(0);
  backdrop::make(shell::screen().backgroundLayer);
  // The map's gestures are off on the menu (the map turns them on again).

  auto logo = platform::newImage(shell::screen().mainLayer, "images/orvenaLogo.png", 384, 102.75);
  logo->setPosition(shell::screen().contentWidth - 192 - 60, shell::screen().contentHeight / 2);

  const double bw = 108 * bk, bh = 35 * bk, by = shell::screen().minVisY + 0.95 * shell::screen().screenHeight;
  const double shareX = shell::screen().maxVisX - 30 - bw / 2;
  const double contactX = shareX - bw - 30;
  const double websiteX = contactX - bw - 35;
  const double aboutX = websiteX - bw - 35;
  button("images/btn_orvenaShare.png", bw, bh, shareX, by, onPressShare);
  button("images/btn_orvenaContact.png", bw, bh, contactX, by, onPressContact);
  button("images/btn_orvenaWebsite.png", bw, bh, websiteX, by, onPressWebsite);
  button("images/btn_orvenaAbout.png", bw, bh, aboutX, by, onPressAbout);

  double y = portrait ? 190 : 170;
  const double step = portrait ? 180 : 130;
  const double x = shell::screen().minVisX + 140;
  s.slots.clear();
  for (std::size_t i = 0; i < shell::insights().size() && i < std::size_t(kNumSlots); ++i) {
    const auto& in = shell::insights()[i];
    Slot slot;
    slot.insightId = in->id;
    slot.button = platform::newImage(shell::screen().mainLayer, "images/btn_orvenaInsight.png", 113 * sk, 48 * sk);
    slot.button->setPosition(x, y);
    slot.button->addTouchListener(onTouchMainMenu);
    slot.button->addTapListener(onTapMainMenu);
    const auto bb = slot.button->contentBounds();
    auto marker = platform::newImage(shell::screen().mainLayer, "images/btn_triangle.png", 25 * sk, 28 * sk);
    marker->setFillColor(tintFor(insight::code(in->color)));
    marker->setPosition(bb.xMax + marker->width(), y);
    // The title colour alone gave under 3:1 where the turned backdrop is darker, in portrait.
    const auto& tc = shell::edition().titleColor;
    const auto ink = contrast::darkShadeOn({tc.r, tc.g, tc.b}, backdrop::kDarkTone, contrast::kBodyText);
    slot.name = textAndImages::createWrappedText(in->name, shell::settings().plainFont, 18 * sk, ink, 30, 1, false, false,
                                        shell::screen().mainLayer);
    slot.name->setPosition(bb.xMin, bb.yMax);
    s.slots.push_back(slot);
    y += step;
  }

  s.createNew = platform::newImage(shell::screen().mainLayer, "images/btn_createNewInsight_b.png", 206 * ck, 43 * ck);
  s.createNew->setPosition(shell::screen().minVisX + (portrait ? 165 : 151), y);
  if (shell::insights().size() >= std::size_t(kNumSlots)) {
    s.createNew->setAlpha(0);
  } else {
    s.createNew->setAlpha(1);
    s.createNew->addTapListener([](const platform::TapEvent&) {
      createNewInsight();
      return true;
    });
    y += step;
  }

  s.favourites.reset();
  if (!shell::favourites().empty()) {
    s.favourites = button("images/btn_orvenaFav.png", 140.8 * ck, 54.45 * ck, shell::screen().minVisX + 140, y, []() {
      click();
      if (auto& open = targets().openFavourites) open();
    });
    auto marker = platform::newImage(shell::screen().mainLayer, "images/btn_triangle.png", portrait ? 50 : 25, portrait ? 56 : 28);
    marker->setFillColor(platform::Color::rgb255(252, 234, 13));
    marker->setPosition(s.favourites->contentBounds().xMax + marker->width(), y);
  }

  if (state->newInsightOpen) {
    shell::screen().helpButtonsLayer->setVisible(false);
    if (targets().makeInsightPopup) {
      s.dialog = targets().makeInsightPopup();
      if (s.dialog) shell::screen().topLayer->insert(s.dialog);
    }
  } else {
    shell::screen().helpButtonsLayer->setVisible(true);
  }
  if (helpPopup::isOpen()) {
    if (s.helpPopup) s.helpPopup->removeSelf();
    s.helpPopup = helpPopup::create();
  }

  s.help = cornerButton::make(shell::screen().topLayer, true, "images/btn_help.png");
  s.help.icon->toBack();
  s.help.button->toBack();
  s.help.button->addTapListener([](const platform::TapEvent&) {
    click();
    shell::setCurrState(shell::State::helpScreen);
    return true;
  });
  if (state->newInsightOpen) {
    s.help.button->setAlpha(0);
    s.help.icon->setAlpha(0);
  }

  if (!s.hintTimer) s.hintTimer = platform::timer::performWithDelay(5000, hintStep);

  shell::ports().map->forgetResults();
  shell::ports().map->forgetOpenStory();
  shell::setOrientationChanged(false);
  s.built = true;
}

void endMainMenu() {
  auto& s = *state;
  emptyLayers();
  removeChrome();
  s.helpPopup.reset();
  for (int k = 1; k <= 3; ++k) helpPopup::setHintShown(k, false);
  s.hints.clear();
  if (s.hintTimer) platform::timer::cancel(s.hintTimer);
  s.hintTimer = 0;
  s.createNew.reset();
  s.favourites.reset();
  s.built = false;
}

void updateMainMenu() {
  retryBox::update();
  animateHints();
}

void restartMainMenu() {
  auto& s = *state;
  emptyLayers();
  removeChrome();
  startMainMenu();
  for (std::size_t k = 0; k < s.hints.size(); ++k) {
    Hint& h = s.hints[k];
    addHintImage(h);
    h.pulse = 1 - 0.5 * double(k);
    h.image->setAlpha(0.75 + 0.25 * std::sin(h.pulse));
    h.floor = 0.5;
    h.nudge = 0;
  }
  // A share popup open over the menu is turned and centred by its own module when it exists.
}

void suspendMainMenu() {}
void resumeMainMenu() {}

bool onTouchMainMenu(const platform::TouchEvent& e) {
  using P = platform::TouchEvent::Phase;
  if (e.phase == P::Began) {
    auto target = e.target.lock();
    if (!target) return true;
    platform::input::setFocus(target, e.id);
    click();
    // The slot that was touched names its Insight by id.
    int id = -1;
    for (const auto& slot : state->slots)
      if (slot.button == target) id = slot.insightId;
    for (const auto& in : shell::insights()) {
      if (in->id != id) continue;
      state->newInsightOpen = false;
      platform::native::setActivityIndicator(true);
      platform::analytics::logEvent("Main Menu: Selected " + in->name);
      shell::setCurrentInsight(in);
      shell::setCurrState(shell::State::cloudView);
      break;
    }
  } else if (e.phase == P::Ended || e.phase == P::Cancelled) {
    platform::input::releaseFocus(e.id);
  }
  return true;
}

bool onTapMainMenu(const platform::TapEvent&) { return true; }

platform::Json appShareRequest() {
  const auto& u = shell::edition();
  const std::string text = "Hi, I am using the " + u.fullTitle +
                           " App and I wanted to share it with you.\nThe Orvena App is a powerful yet simple to use "
                           "tool to help " +
                           u.clients +
                           " stay on top of what is relevant and nothing else.\nThe Orvena app for iOS and Android "
                           "is free to download at: " +
                           u.autofwd;
  return {{"link", u.autofwd},
          {"shortLink", u.autofwd},
          {"text", text},
          {"title", "Orvena Knowledge"},
          {"mail",
           {{"subject", "Sharing the " + u.fullTitle + " App for the iPad"},
            {"body", text},
            {"attachments", {{{"file", "emailAttach.png"}, {"type", "image"}}}}}}};
}

void onPressShare() {
  click();
  platform::analytics::logEvent("Main Menu: Clicked Share");
  if (targets().makeSharePopup) {
    if (auto popup = targets().makeSharePopup(appShareRequest())) shell::screen().topLayer->insert(popup);
  }
}

void onPressContact() {
  click();
  platform::analytics::logEvent("Main Menu: Clicked Contact Us");
  platform::native::Mail m;
  m.to = {shell::edition().contactEmail};
  m.subject = "Making contact with " + shell::edition().fullTitle;
  m.body = " ";
  if (!platform::native::composeMail(m)) retryBox::flash(retryBox::Type::NoEmailAccount, 2000);
}

void onPressWebsite() {
  click();
  platform::analytics::logEvent("Main Menu: Clicked Website");
  platform::native::openURL(shell::edition().websiteURL);
}

void onPressAbout() {
  click();
  shell::setCurrState(shell::State::aboutScreen);
}

void createNewInsight() {
  auto& s = *state;
  if (state->newInsightOpen) return;
  click();
  // Until the dialog exists nothing opens, and the menu stays as it is.
  if (!targets().makeInsightPopup) return;
  s.help.button->setAlpha(0);
  s.help.icon->setAlpha(0);
  s.dialog = targets().makeInsightPopup();
  if (s.dialog) shell::screen().topLayer->insert(s.dialog);
  state->newInsightOpen = true;
  shell::screen().helpButtonsLayer->setVisible(false);
}

platform::ShapePtr helpButton() { return state->help.button; }
platform::ImagePtr helpButtonIcon() { return state->help.icon; }
bool newInsightOpen() { return state->newInsightOpen; }
void newInsightClosed() { state->newInsightOpen = false; }

platform::Json debugState() {
  auto& s = *state;
  if (!s.built) return nullptr;
  using platform::Json;
  Json slots = Json::array();
  for (const auto& sl : s.slots) {
    std::string text;
    if (sl.name && sl.name->numChildren())
      if (auto t = std::dynamic_pointer_cast<platform::Text>(sl.name->child(0))) text = t->text();
    slots.push_back({{"insightId", sl.insightId}, {"x", sl.button->x()}, {"y", sl.button->y()}, {"text", text}});
  }
  Json hints = Json::array();
  for (const auto& h : s.hints)
    hints.push_back({{"index", h.index}, {"alpha", h.image->alpha()}, {"x", h.image->x()}, {"y", h.image->y()}});
  Json d = {{"slots", slots}, {"hints", hints}};
  d["createNewInsight"] = {{"visible", s.createNew && s.createNew->alpha() > 0},
                           {"alpha", s.createNew ? s.createNew->alpha() : 0.0},
                           {"x", s.createNew ? s.createNew->x() : 0.0},
                           {"y", s.createNew ? s.createNew->y() : 0.0}};
  d["favourites"] = {{"visible", s.favourites != nullptr},
                     {"x", s.favourites ? s.favourites->x() : 0.0},
                     {"y", s.favourites ? s.favourites->y() : 0.0}};
  d["helpButton"] = {{"x", s.help.button ? s.help.button->x() : 0.0},
                     {"y", s.help.button ? s.help.button->y() : 0.0},
                     {"width", s.help.width()}};
  return d;
}

}  // namespace mainMenu
