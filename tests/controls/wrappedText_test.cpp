// Wrapped text blocks, font measuring and fitting pictures to the display, on the engine.
#include <gtest/gtest.h>

#include <ostream>

#include "controls/textAndImages.h"
#include "platform/native.h"
#include "platform/stage.h"
#include "tests/shell/shellRun.h"
#include "tests/platform/label.h"
#include "shell/run.h"

namespace {

using testing_support::EngineFixture;

// One entry per child, in order. A child that is not a text becomes a null pointer, so the number
// of entries still matches the group.
std::vector<platform::TextPtr> linesOf(const platform::GroupPtr& g) {
  std::vector<platform::TextPtr> out;
  for (const auto& c : g->children()) out.push_back(std::dynamic_pointer_cast<platform::Text>(c));
  return out;
}
std::vector<std::string> textsOf(const platform::GroupPtr& g) {
  std::vector<std::string> out;
  // Shows a wrong kind of child as a readable mismatch instead of crashing on the null pointer.
  for (const auto& t : linesOf(g)) out.push_back(t ? t->text() : "<not text>");
  return out;
}

// The engine environment is a member, so it is there before make builds any display object and
// lasts until the test is over.
class WrappedText : public ::testing::Test {
 protected:
  EngineFixture env;
  // The width is a count of characters for the wrapping, not a measure on screen. The first test
  // checks the font, size and colour fixed here, so they have to be changed together.
  platform::GroupPtr make(const std::string& text, int width, int maxLines, bool centre = false) {
    return textAndImages::createWrappedText(text, "Calibri", 34, {49, 97, 122}, width, maxLines, centre);
  }
};

TEST_F(WrappedText, OneTextObjectPerLineStackedByItsHeight) {
  auto g = make("Monoclonal antibodies", 20, 4);
  // No parent was given, and the block still has to end up on the stage.
  EXPECT_TRUE(g->onStage());
  const auto lines = linesOf(g);
  ASSERT_EQ(textsOf(g), (std::vector<std::string>{"Monoclonal", "antibodies"}));
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const auto& t = lines[k];
    EXPECT_EQ(t->font(), "Calibri");
    EXPECT_EQ(t->fontSize(), 34);
    EXPECT_EQ(t->fillColor(), platform::Color::rgb255(49, 97, 122));
    const auto b = t->contentBounds();
    EXPECT_NEAR(b.xMin, 0, 1e-9);  // top-left corner at x 0 ...
    // The first line starts at 0, the second at one line height and so on, with no gap between
    // them.
    EXPECT_NEAR(b.yMin, double(k) * t->height(), 1e-9);  // ... and y (k - 1) x its height
  }
  // Rules out a height of zero, with which the positions checked above would all be 0 and prove
  // nothing.
  EXPECT_GT(lines[0]->height(), 0);
}

// Even without text the group has a child, so code that reads the first line finds one.
TEST_F(WrappedText, AnEmptyTextIsOneEmptyLine) {
  EXPECT_EQ(textsOf(make("", 20, 4)), std::vector<std::string>{""});
}

TEST_F(WrappedText, TheLastShownLineOfALongerTextEndsInAnEllipsis) {
  // The ellipsis is a blank and three dots. A short line just gets it added, but a full one first
  // gives up three bytes: "fghij" at width 5 becomes "fg ...", and "ccc ddd" at 7 keeps its blank,
  // hence the two blanks in "ccc  ...". In the last row three bytes would cut through a two-byte
  // character, so that one goes as a whole. A maximum of 0 or less means no limit.
  struct Case {
    const char* text;
    int width, maxLines;
    std::vector<std::string> want;
  } cases[] = {
      {"1\n2\n3\n4\n5\n6", 20, 4, {"1", "2", "3", "4 ..."}},
      {"1\n2\n3\n4", 20, 4, {"1", "2", "3", "4"}},  // exactly four lines: no ellipsis
      {"abcde\nfghij\nklmno", 5, 2, {"abcde", "fg ..."}},  // a full line gives up its last three
      {"aaa bbb ccc ddd eee fff", 7, 2, {"aaa bbb", "ccc  ..."}},
      {"1\n2\n3", 20, 0, {"1", "2", "3"}},  // no maximum
      {"1\n2\n3", 20, -1, {"1", "2", "3"}},
      {"line\n", 20, 4, {"line", ""}},
      {"ab\ncd\xc3\xa9\xc3\xa9\nx", 6, 2, {"ab", "cd ..."}},  // giving up three bytes keeps whole characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto g = make(c.text, c.width, c.maxLines);
    EXPECT_EQ(textsOf(g), c.want);
  }
}

TEST_F(WrappedText, CentredLinesSitUnderTheWidestOne) {
  // All three lines are shorter than 40, so the breaks come from the line feeds alone.
  auto g = make("a much longer first line\nshort\nmid length", 40, 10, true);
  const auto lines = linesOf(g);
  ASSERT_EQ(lines.size(), 3u);
  const double w = lines[0]->width();
  // Centring must not widen the block: it is as wide as its longest line, which itself starts at
  // 0.
  EXPECT_NEAR(g->width(), w, 1e-9);
  for (const auto& t : lines) {
    const auto b = t->contentBounds();
    EXPECT_NEAR(b.xMin, (w - t->width()) / 2, 1e-9) << t->text();
  }
  // The shorter a line, the further in it starts. This also fails if the lines were left at 0.
  EXPECT_GT(lines[1]->contentBounds().xMin, lines[2]->contentBounds().xMin);
}

TEST_F(WrappedText, TheEndBusyFlagSwitchesTheActivityIndicatorOff) {
  // Switched on first, so both calls have something to change: the one without the flag must leave
  // it on, and the one with it must turn it off.
  platform::native::setActivityIndicator(true);
  textAndImages::createWrappedText("story", "Calibri", 29, {0, 0, 0}, 40, 1000, false, false);
  EXPECT_TRUE(platform::native::activityIndicator());
  textAndImages::createWrappedText("story", "Calibri", 29, {0, 0, 0}, 40, 1000, false, true);
  EXPECT_FALSE(platform::native::activityIndicator());
}

TEST_F(WrappedText, ABlockCanBeMadeInsideAGroup) {
  auto parent = platform::newGroup();
  auto g = textAndImages::createWrappedText("x", "Calibri", 20, {0, 0, 0}, 10, 1, false, false, parent);
  EXPECT_EQ(g->parent(), parent);
}

TEST(FontInfos, MeasuresEachPrintableCharacterAndLeavesNothingBehind) {
  testing_support::ShellRun run;
  // Counts the children of the background layer and of the stage root, the two places looked at
  // for a text left over from measuring.
  const auto before = shell::screen().backgroundLayer->numChildren();
  const auto rootBefore = platform::stage::root()->numChildren();
  const auto f = textAndImages::newFontInfos(shell::settings().plainFont, 30);
  EXPECT_EQ(shell::screen().backgroundLayer->numChildren(), before);
  EXPECT_EQ(platform::stage::root()->numChildren(), rootBefore);
  EXPECT_EQ(f.size, 30);
  // Covers the 96 codes from 32 to 127, each stored at its code minus 32.
  for (int c = 32; c <= 127; ++c) {
    const auto i = std::size_t(c - 32);
    EXPECT_NEAR(f.listCharsWidths[i], platform::textWidth(std::string(1, char(c)), shell::settings().plainFont, 30), 1e-9) << c;
    EXPECT_NEAR(f.listCharsHeights[i], platform::lineHeight(shell::settings().plainFont, 30), 1e-9);
  }
  // In a proportional font these differ; equal widths would mean that one value had been used for
  // all characters.
  EXPECT_GT(f.widthOf('W'), f.widthOf('i'));
  EXPECT_GT(f.widthOf(' '), 0);
  EXPECT_EQ(f.widthOf('\t'), f.widthOf(' '));

  // Clipping with real widths: a narrow text stays whole, a long one keeps its tail.
  const std::string text = "Monoclonal antibodies against tumour necrosis factor";
  EXPECT_EQ(textAndImages::wrapString("Short", 400, f, false), "Short");
  const auto tail = textAndImages::wrapString(text, 200, f, true);
  // Makes sure that something was cut, and that the subtraction in the next line cannot go below
  // zero.
  ASSERT_LT(tail.size(), text.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // Clipping adds up the widths of single characters while this measures the whole string, so the
  // two may differ slightly; one wide letter is allowed as slack.
  EXPECT_LT(platform::textWidth(tail, shell::settings().plainFont, 30), 200 + f.widthOf('W'));
  const auto head = textAndImages::wrapString(text, 200, f, false);
  EXPECT_EQ(text.substr(0, head.size()), head);
}

struct DisplayCase {
  int windowW, windowH;
  double realW, realH;
};
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.windowW << "x" << c.windowH; }
class RealDisplay : public ::testing::TestWithParam<DisplayCase> {};
// Starts an engine for each window size. The expected size equals the window in every row, also
// for shapes other than 4:3, where the visible area is larger than the basic content.
TEST_P(RealDisplay, IsTheVisibleAreaInDevicePixels) {
  const auto& c = GetParam();
  EngineFixture env(c.windowW, c.windowH);
  EXPECT_NEAR(textAndImages::getRealDisplayWidth(), c.realW, 1e-6);
  EXPECT_NEAR(textAndImages::getRealDisplayHeight(), c.realH, 1e-6);
}
INSTANTIATE_TEST_SUITE_P(Windows, RealDisplay,
                         ::testing::Values(DisplayCase{1024, 768, 1024, 768}, DisplayCase{2048, 1536, 2048, 1536},
                                           DisplayCase{1280, 800, 1280, 800}, DisplayCase{768, 1024, 768, 1024},
                                           DisplayCase{800, 1280, 800, 1280}, DisplayCase{512, 384, 512, 384}));

// Window and picture size with the scale expected afterwards; a negative wantScale stands for a
// picture that must not be touched.
struct FillCase {
  int windowW, windowH;
  double imageW, imageH;
  double wantScale;  // the same on both axes here; < 0: left as it was
};
void PrintTo(const FillCase& c, std::ostream* os) {
  *os << c.imageW << "x" << c.imageH << " on " << c.windowW << "x" << c.windowH;
}
class ReduceImageWithFill : public ::testing::TestWithParam<FillCase> {};
TEST_P(ReduceImageWithFill, ScalesOnlyPicturesLargerThanTheDisplayToCoverIt) {
  const auto& c = GetParam();
  EngineFixture env(c.windowW, c.windowH);
  auto img = platform::newImage(nullptr, "images/none.png", c.imageW, c.imageH);
  // An unusual starting scale, so that a picture left alone (0.7) can be told from one that was
  // set to 1.
  img->setScale(0.7);
  textAndImages::reduceImageWithFill(img);
  const double want = c.wantScale < 0 ? 0.7 : c.wantScale;
  EXPECT_NEAR(img->xScale(), want, 1e-9);
  EXPECT_NEAR(img->yScale(), want, 1e-9);
}
// The scale is the larger of the two ratios of display to picture, times the content scale. For
// 4096x1536 on 1024x768 the ratios are 0.25 and 0.5, so 0.5 is used and the width sticks out. For
// 2560x1600 on 1280x800 both are 0.5, and the content scale of 768 / 800 = 0.96 makes it 0.48.
INSTANTIATE_TEST_SUITE_P(
    Table, ReduceImageWithFill,
    ::testing::Values(FillCase{1024, 768, 512, 384, -1},     // fits on both axes: untouched
                      FillCase{1024, 768, 1024, 768, -1},    // exactly the display
                      FillCase{1024, 768, 2048, 1536, 0.5},  // twice too big
                      FillCase{1024, 768, 2048, 768, 1},     // the larger ratio, so it still covers
                      FillCase{1024, 768, 1024, 1536, 1},
                      FillCase{1024, 768, 4096, 1536, 0.5},
                      FillCase{2048, 1536, 1024, 768, -1},   // a 2x display has room for it
                      FillCase{2048, 1536, 4096, 3072, 0.25},  // times the content scale of 0.5
                      FillCase{1280, 800, 2560, 1600, 0.48}));

}  // namespace
