#include "help/aboutScreen.h"

#include "controls/backdrop.h"
#include "controls/cornerButton.h"
#include "controls/shadowText.h"
#include "platform/device.h"
#include "platform/native.h"
#include "shell/run.h"
#include "shell/controller.h"
#include "shell/perRun.h"

namespace aboutScreen {

namespace {
struct State {
  platform::GroupPtr root;
  std::vector<platform::GroupPtr> texts;  // title, body, caption, copyright (the white copies)
  std::vector<std::string> partnerLines;
  bool built = false;
};
shell::PerRun<State> state;

std::string body() {
  return shell::edition().fullTitle +
         " is a simple but powerful personal business and technology intelligence tool. It keeps you on "
         "top of what is relevant to you, frees you from the flood of irrelevant information, and gives "
         "you back the time to be more productive.";
}

// A text over the settings' drop shadow, centred on (cx, cy).
platform::GroupPtr shadowed(const platform::GroupPtr& parent, const std::string& text, double size, int chars,
                            int lines, double cx, double cy) {
  const auto& sc = shell::settings().fontShadowColor;
  const auto& tc = shell::edition().titleColor;
  shadowText::Style style;
  style.shadow = {sc.r, sc.g, sc.b};
  style.shadowAlpha = shell::settings().fontShadowAlpha;
  style.offset = 2;
  style.cardAlpha = 0.9;
  style.card = shadowText::readingCard({tc.r, tc.g, tc.b}, style.cardAlpha);
  style.maxCardWidth = shell::screen().screenWidth - 12;  // never past the screen's edges
  return shadowText::make(parent, text, shell::settings().plainFont, size, chars, lines, cx, cy, style);
}

void openPartner(const std::string& url) {
  platform::sound::play(shell::settings().sounds.click);
  if (!url.empty()) platform::native::openURL(url);
}
}  // namespace

void startAboutScreen() {
  auto& s = *state;
  const bool portrait = shell::screen().isPortrait.value_or(false);
  const int chars = portrait ? 40 : 65, lines = portrait ? 11 : 50;
  s.root = platform::newGroup(shell::screen().topLayer);
  backdrop::make(s.root);
  const double cx = shell::screen().minVisX + shell::screen().screenWidth / 2;
  s.texts.clear();
  s.texts.push_back(shadowed(s.root, "What is Orvena?", 45, chars, lines, cx, shell::screen().minVisY + 0.1 * shell::screen().screenHeight));
  auto b = shadowed(s.root, body(), 36, chars, lines, cx, shell::screen().minVisY + 0.35 * shell::screen().screenHeight);
  s.texts.push_back(b);
  const double bodyBottom = b->contentBounds().yMax + 2;
  const double captionH = platform::lineHeight(shell::settings().plainFont, 30);
  s.texts.push_back(shadowed(s.root, "Made in collaboration with", 30, chars, lines, cx, bodyBottom + 1.5 * captionH));
  const double csize = portrait ? 15 : 23;
  s.texts.push_back(shadowed(s.root, shell::edition().copyright, csize, 105, lines, cx, shell::screen().maxVisY - 10));

  const auto& partners = shell::edition().partners;
  if (!partners.empty()) {
    auto logo = platform::newImage(s.root, partners[0].logo, 247.5, 320);
    logo->setPosition(0.25 * shell::screen().contentWidth, 0.75 * shell::screen().contentHeight);
    const std::string url = partners[0].url;
    logo->addTapListener([url](const platform::TapEvent&) {
      openPartner(url);
      return true;
    });
  }
  s.partnerLines.clear();
  if (partners.size() > 1) {
    // The name in two lines: split at the first blank.
    const std::string& name = partners[1].name;
    const auto sp = name.find(' ');
    s.partnerLines = sp == std::string::npos ? std::vector<std::string>{name, ""}
                                              : std::vector<std::string>{name.substr(0, sp), name.substr(sp + 1)};
    const double lh = platform::lineHeight(shell::settings().boldFont, 60);
    for (int i = 0; i < 2; ++i) {
      auto t = platform::newText(s.root, s.partnerLines[std::size_t(i)], 0.7 * shell::screen().contentWidth,
                                 0.8 * shell::screen().contentHeight + (i == 0 ? -lh / 2 : lh / 2), shell::settings().boldFont, 60);
      t->setFillColor({0, 0, 0, 1});
    }
    auto area = platform::newRect(s.root, 0.7 * shell::screen().contentWidth, 0.8 * shell::screen().contentHeight, 0.35 * shell::screen().contentWidth, 0.3 * shell::screen().contentHeight);
    area->setVisible(false);
    area->setHitTestable(true);
    const std::string url = partners[1].url;
    area->addTapListener([url](const platform::TapEvent&) {
      openPartner(url);
      return true;
    });
  }

  auto back = cornerButton::make(s.root, false, "images/btn_back.png");
  back.button->addTapListener([](const platform::TapEvent&) {
    platform::sound::play(shell::settings().sounds.click);
    shell::ports().map->leave();
    shell::setCurrState(shell::previousState());
    return true;
  });
  s.built = true;
}

void endAboutScreen() {
  auto& s = *state;
  if (s.root) s.root->removeSelf();
  s.root.reset();
  s.texts.clear();
  s.built = false;
}

void restartAboutScreen() {
  endAboutScreen();
  startAboutScreen();
}
void updateAboutScreen() {}
void suspendAboutScreen() {}
void resumeAboutScreen() {}

platform::Json debugState() {
  auto& s = *state;
  if (!s.built) return nullptr;
  platform::Json lines = platform::Json::array();
  for (const auto& g : s.texts) {
    platform::Json l = platform::Json::array();
    for (const auto& c : g->children())
      if (auto t = std::dynamic_pointer_cast<platform::Text>(c)) l.push_back(t->text());
    lines.push_back(l);
  }
  return {{"lines", lines}, {"partnerName", s.partnerLines}};
}

std::shared_ptr<shell::Screen> screen() {
  return shell::screenOf({startAboutScreen, endAboutScreen, [](const platform::FrameEvent&) { updateAboutScreen(); },
                          restartAboutScreen, suspendAboutScreen, resumeAboutScreen});
}

}  // namespace aboutScreen
