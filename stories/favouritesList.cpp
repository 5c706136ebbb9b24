#include "stories/favouritesList.h"

#include <algorithm>
#include <cmath>

#include "controls/shadowText.h"
#include "platform/device.h"
#include "shell/run.h"
#include "shell/perRun.h"
#include "stories/story.h"
#include "stories/storyPopup.h"
#include "text/utf8.h"

namespace favouritesList {

namespace {

struct State {
  platform::GroupPtr group;
  platform::TableViewPtr table;
  std::vector<std::string> rows;  // titles, top to bottom
  double position = 0;  // where the table was scrolled to when last taken off, for the next open
};
shell::PerRun<State> state;

void click() { platform::sound::play(shell::settings().sounds.click); }

constexpr double kPanelW = 700, kPanelH = 750, kRowH = 90, kTitleSize = 30, kTitleBoxH = 65;
constexpr double kRowAlpha = 0.85;

void openRow(std::size_t row) {
  // Rows run from the last entry to the first.
  if (row >= shell::favourites().size()) return;
  const auto& entry = shell::favourites()[shell::favourites().size() - 1 - row];
  click();
  storyPopup::open(std::nullopt, stories::fromFavourite(entry));
}

}  // namespace

std::vector<std::string> titleLines(const std::string& title, const std::string& font, double size, double width) {
  // The box is 65 high: two lines of the title's size.
  const int maxLines = std::max(1, int(std::lround(kTitleBoxH / platform::lineHeight(font, size))));
  auto fits = [&](const std::string& t) { return platform::textWidth(t, font, size) <= width; };
  std::vector<std::string> words;
  for (std::size_t i = 0; i <= title.size();) {
    const std::size_t j = std::min(title.find(' ', i), title.size());
    if (j > i) words.push_back(title.substr(i, j - i));
    i = j + 1;
  }
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t w = 0; w < words.size() && int(lines.size()) < maxLines;) {
    const std::string& word = words[w];
    const std::string joined = line.empty() ? word : line + " " + word;
    if (fits(joined)) {
      line = joined;
      ++w;
    } else if (!line.empty()) {
      lines.push_back(line);
      line.clear();
    } else {
      // A word wider than the box: as many whole characters as fit, the rest on the next line.
      std::size_t n = 0;
      for (std::size_t k = 1; k <= word.size(); ++k) {
        if (k < word.size() && text::utf8::isContinuation(static_cast<unsigned char>(word[k]))) continue;
        if (!fits(word.substr(0, k))) break;
        n = k;
      }
      if (n == 0) n = std::min(word.size(), std::size_t(1));
      lines.push_back(word.substr(0, n));
      words[w] = word.substr(n);
      if (words[w].empty()) ++w;
    }
  }
  if (!line.empty() && int(lines.size()) < maxLines) lines.push_back(line);
  return lines;
}

bool current() { return state->group != nullptr; }

void keepScrollPosition() { state->position = scrollPosition(); }

double scrollPosition() {
  auto& s = *state;
  return s.table ? s.table->scrollY() : 0;
}

void remove() {
  auto& s = *state;
  if (s.group) s.group->removeSelf();
  s.group.reset();
  s.table.reset();
  s.rows.clear();
}

void close() {
  click();
  remove();
  state->position = 0;
}

void open() {
  remove();
  auto& s = *state;
  const double cx = shell::screen().contentWidth / 2, cy = shell::screen().contentHeight / 2;
  s.group = platform::newGroup(shell::screen().topLayer);

  auto block = platform::newRect(s.group, cx, cy, 1.5 * shell::screen().screenWidth, 1.5 * shell::screen().screenHeight);
  block->setFillColor(platform::Color::rgb255(0, 0, 0, 128));
  block->addTouchListener([](const platform::TouchEvent&) { return true; });
  block->addTapListener([](const platform::TapEvent&) { return true; });

  auto panel = platform::newRoundedRect(s.group, cx, cy, kPanelW, kPanelH, 30);
  const auto& pc = shell::edition().popupColour;
  panel->setFillColor(platform::Color::rgb255(pc.r, pc.g, pc.b));
  panel->setStrokeColor({1, 1, 1, 1});
  panel->setStrokeWidth(5);

  platform::ScrollViewOptions o;
  o.left = cx - kPanelW / 2;
  o.top = cy - kPanelH / 2;
  o.width = kPanelW;
  o.height = kPanelH;
  o.hideBackground = true;
  o.maskFile = "images/faveMask.png";
  o.maskWidth = kPanelW;
  o.maskHeight = kPanelH;
  o.maskScaleX = o.maskScaleY = 0.99;
  s.table = platform::TableView::create(s.group, o);
  s.table->name = "favouritesTable";

  const auto& font = shell::settings().plainFont;
  const auto& sc = shell::settings().fontShadowColor;
  // Rows of the edition's dark title colour, darkened if need be, so the white titles read on
  // them; a grey row over the pale panel gave them under 3:1.
  const auto& tc = shell::edition().titleColor;
  const auto face = shadowText::readingCard({tc.r, tc.g, tc.b}, kRowAlpha);
  const auto rowColour = platform::Color::rgb255(face.r, face.g, face.b, int(std::lround(kRowAlpha * 255)));
  const auto pressedColour =
      platform::Color::rgb255(face.r * 2 / 3, face.g * 2 / 3, face.b * 2 / 3, int(std::lround(kRowAlpha * 255)));
  for (std::size_t k = shell::favourites().size(); k-- > 0;) {
    const auto story = stories::fromFavourite(shell::favourites()[k]);
    platform::TableRow row;
    row.height = kRowH;
    row.rowColor = rowColour;
    row.pressedColor = pressedColour;
    row.lineColor = {1, 1, 1, 1};
    const std::string title = story.title;
    row.onRender = [title, font, sc](const platform::GroupPtr& g, double w, double) {
      const double lh = platform::lineHeight(font, kTitleSize);
      const auto lines = titleLines(title, font, kTitleSize, 0.95 * w);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        auto shadow = platform::newText(g, lines[i], 0, 0, font, kTitleSize);
        shadow->setAnchor(0, 0);
        shadow->setPosition(20, 10 + double(i) * lh);
        shadow->setFillColor(platform::Color::rgb255(sc.r, sc.g, sc.b));
        shadow->setAlpha(0.6);
        auto text = platform::newText(g, lines[i], 0, 0, font, kTitleSize);
        text->setAnchor(0, 0);
        text->setPosition(19, 9 + double(i) * lh);
        text->setFillColor({1, 1, 1, 1});
      }
    };
    s.table->insertRow(row);
    s.rows.push_back(title);
  }
  s.table->setOnRowRelease(openRow);
  s.table->scrollToY(s.position);

  const bool portrait = shell::screen().isPortrait.value_or(false);
  const double right = cx + kPanelW / 2, top = cy - kPanelH / 2, size = 64;
  auto closePic = platform::newImage(s.group, "images/resultClose.png", size, size);
  if (portrait) closePic->setPosition(right - size / 2, top - 0.59 * size);
  else closePic->setPosition(right + size / 2, top + 0.59 * size);
  closePic->addTapListener([](const platform::TapEvent&) {
    close();
    return true;
  });
}

void rebuild() {
  if (!current()) return;
  keepScrollPosition();
  remove();
  open();
  if (auto* p = storyPopup::current()) {
    const auto story = p->story;
    storyPopup::open(std::nullopt, story, true);
  }
}

platform::Json debugState() {
  auto& s = *state;
  if (!s.group) return nullptr;
  return {{"rows", s.rows}, {"scrollY", scrollPosition()}};
}

}  // namespace favouritesList
