// The control kit: slider snapping on its 0..100 scale, the check box and the slider on the
// scene, and the byte cuts of typed texts.
#include <gtest/gtest.h>

#include <ostream>

#include "controls/sliderNotches.h"
#include "controls/controlKit.h"
#include "controls/textAndImages.h"
#include "platform/device.h"
#include "platform/stage.h"
#include "tests/shell/shellRun.h"

namespace {

using testing_support::ShellRun;
using P = platform::TouchEvent::Phase;

// Every whole finger value of a range gives the same step.
struct NotchRange {
  int notches, from, to, step;
};
void PrintTo(const NotchRange& c, std::ostream* os) {
  *os << c.notches << " notches, " << c.from << ".." << c.to << " -> " << c.step;
}
class SliderSnapping : public ::testing::TestWithParam<NotchRange> {};
TEST_P(SliderSnapping, FingerValuesSelectTheirNotch) {
  const auto& c = GetParam();
  const double step = sliderNotches::sizeStep(c.notches);
  for (int v = c.from; v <= c.to; ++v) {
    const double snapped = sliderNotches::snap(v, step);
    EXPECT_EQ(sliderNotches::reported(snapped, step), c.step) << "v = " << v;
    EXPECT_DOUBLE_EQ(snapped, std::min(100.0, c.step * step)) << "v = " << v;
  }
}
INSTANTIATE_TEST_SUITE_P(Table, SliderSnapping,
                         ::testing::Values(NotchRange{3, 0, 24, 0}, NotchRange{3, 25, 74, 1},  // 25: halfway, up
                                           NotchRange{3, 75, 100, 2}, NotchRange{4, 0, 16, 0},
                                           NotchRange{4, 17, 50, 1},  // 50: just below halfway, down
                                           NotchRange{4, 51, 83, 2}, NotchRange{4, 84, 100, 3},
                                           NotchRange{2, 0, 49, 0}, NotchRange{2, 50, 100, 1}));

TEST(SliderSnapping, HandlePositionsMapBackToTheSameNotch) {
  // The handle travel of the panel's sliders; a value read back from a notch's x stays on it.
  for (int notches : {3, 4}) {
    const double step = sliderNotches::sizeStep(notches), size = 180, lower = -90;
    for (int i = 0; i < notches; ++i) {
      const double x = sliderNotches::handleX(std::min(100.0, i * step), lower, size);
      EXPECT_EQ(sliderNotches::reported(sliderNotches::valueAt(x, lower, size, step), step), i)
          << notches << " notches, notch " << i;
    }
    EXPECT_EQ(sliderNotches::valueAt(lower - 50, lower, size, step), 0);
    EXPECT_EQ(sliderNotches::valueAt(lower + size + 50, lower, size, step), 100);
  }
}

struct InitialCase {
  std::optional<int> step;
  int notches;
  double value;
  int reported;
};
void PrintTo(const InitialCase& c, std::ostream* os) {
  *os << "step " << (c.step ? std::to_string(*c.step) : "none") << " of " << c.notches;
}
class SliderInitialValue : public ::testing::TestWithParam<InitialCase> {};
TEST_P(SliderInitialValue, StartsOnItsNotch) {
  const auto& c = GetParam();
  const double v = sliderNotches::initialValue(c.step, c.notches);
  EXPECT_NEAR(v, c.value, 1e-9);
  EXPECT_EQ(sliderNotches::reported(v, sliderNotches::sizeStep(c.notches)), c.reported);
}
INSTANTIATE_TEST_SUITE_P(Table, SliderInitialValue,
                         ::testing::Values(InitialCase{2, 4, 200.0 / 3, 2}, InitialCase{3, 4, 100, 3},
                                           InitialCase{0, 4, 0, 0}, InitialCase{std::nullopt, 4, 0, 0},
                                           InitialCase{1, 3, 50, 1}, InitialCase{2, 3, 100, 2},
                                           InitialCase{std::nullopt, 1, 50, 50},
                                           InitialCase{std::nullopt, 0, 50, 50}, InitialCase{30, 0, 30, 30}));

// ---- on the scene ----

std::size_t clicks() { return platform::sound::played().size(); }

controlKit::CheckBoxPtr placedBox(bool checked, bool bothImages, std::vector<bool>& calls) {
  controlKit::CheckBoxOptions o;
  o.imageChecked = {"mediaTab_web.png", 28, 28};
  if (bothImages) o.imageNotChecked = controlKit::ImageSpec{"mediaTab_web_grey.png", 28, 28};
  o.checked = checked;
  o.event = [&calls](bool on) { calls.push_back(on); };
  auto cb = controlKit::newCheckBox(o);
  platform::stage::root()->insert(cb);
  cb->setPosition(300, 200);
  return cb;
}

void press(ShellRun& run, double x, double y) {
  run.engine->touch(P::Began, 1, x, y);
  run.engine->touch(P::Ended, 1, x, y);
}

TEST(CheckBox, ToggleShowsTheOnPictureAndCallsBackWithTheState) {
  ShellRun run;
  std::vector<bool> calls;
  auto cb = placedBox(false, true, calls);
  EXPECT_EQ(cb->box->file(), "images/mediaTab_web_grey.png");
  EXPECT_EQ(cb->box->alpha(), 1);
  EXPECT_FALSE(cb->isChecked());
  const auto before = clicks();
  press(run, 300, 200);
  EXPECT_TRUE(cb->isChecked());
  EXPECT_EQ(cb->checked->file(), "images/mediaTab_web.png");
  press(run, 300, 200);
  EXPECT_FALSE(cb->isChecked());
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(clicks() - before, 2u);
}

TEST(CheckBox, WithOneImageTheBoxIsItsHalfTransparentCopy) {
  ShellRun run;
  std::vector<bool> calls;
  auto cb = placedBox(true, false, calls);
  EXPECT_EQ(cb->box->file(), "images/mediaTab_web.png");
  EXPECT_DOUBLE_EQ(cb->box->alpha(), 0.5);
  EXPECT_TRUE(cb->isChecked());
}

enum class Block { Disabled, Busy, TilesFading, OnlyBegan };
struct BlockCase {
  Block block;
  const char* name;
};
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }
class CheckBoxIgnores : public ::testing::TestWithParam<BlockCase> {};
TEST_P(CheckBoxIgnores, NoToggleNoClickNoCallback) {
  ShellRun run;
  std::vector<bool> calls;
  controlKit::CheckBoxOptions o;
  o.imageChecked = {"mediaTab_web.png", 28, 28};
  o.imageNotChecked = controlKit::ImageSpec{"mediaTab_web_grey.png", 28, 28};
  o.checked = true;
  o.event = [&calls](bool on) { calls.push_back(on); };
  o.busy = [&] { return GetParam().block == Block::Busy; };
  o.tilesFading = [&] { return GetParam().block == Block::TilesFading; };
  auto cb = controlKit::newCheckBox(o);
  platform::stage::root()->insert(cb);
  cb->setPosition(300, 200);
  cb->enabled = GetParam().block != Block::Disabled;
  bool underneath = false;  // the touch never reaches what lies below
  auto below = platform::newRect(nullptr, 300, 200, 100, 100);
  below->toBack();
  below->addTouchListener([&](const platform::TouchEvent&) { return underneath = true; });
  const auto before = clicks();
  run.engine->touch(P::Began, 1, 300, 200);
  if (GetParam().block != Block::OnlyBegan) run.engine->touch(P::Ended, 1, 300, 200);
  EXPECT_TRUE(cb->isChecked());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(clicks(), before);
  EXPECT_FALSE(underneath);
}
INSTANTIATE_TEST_SUITE_P(Table, CheckBoxIgnores,
                         ::testing::Values(BlockCase{Block::Disabled, "Disabled"}, BlockCase{Block::Busy, "Busy"},
                                           BlockCase{Block::TilesFading, "TilesFading"},
                                           BlockCase{Block::OnlyBegan, "OnlyBegan"}));

controlKit::SliderPtr placedSlider(std::optional<int> step, int notches, std::vector<double>& calls) {
  auto sl = controlKit::newSliderControl(
      400, 300, step, notches, [&calls](const controlKit::SliderResult& r) { calls.push_back(r.value); },
      {"number of results shown on screen"}, {"sliderBar.png", 240, 40}, {"sliderNotch.png", 4, 8},
      {"sliderNotch.png", 4, 8}, {"sliderHandle.png", 40, 40}, {"top 3", "top 10", "top 20", "x"});
  platform::stage::root()->insert(sl);
  return sl;
}

TEST(Slider, FourNotchesStartOnTheInitialStep) {
  ShellRun run;
  std::vector<double> calls;
  auto third = placedSlider(2, 4, calls);
  EXPECT_DOUBLE_EQ(third->size, 200);
  EXPECT_DOUBLE_EQ(third->lower, -100);
  ASSERT_EQ(third->notches.size(), 4u);
  EXPECT_NEAR(third->handle->x(), third->notches[2]->x(), 1e-9);
  EXPECT_NEAR(third->notches[2]->x(), -100 + 200 * 2.0 / 3, 1e-9);
  auto first = placedSlider(std::nullopt, 4, calls);
  EXPECT_NEAR(first->handle->x(), first->notches[0]->x(), 1e-9);
  EXPECT_EQ(first->labels.size(), 4u);  // one label per notch, the extra text ignored
  first->removeSelf();
  EXPECT_EQ(placedSlider(0, 3, calls)->labels.size(), 3u);
  EXPECT_TRUE(calls.empty());
}

TEST(Slider, DraggingAcrossThreeNotchesClicksTwiceAndReportsOnce) {
  ShellRun run;
  std::vector<double> calls;
  auto sl = placedSlider(0, 3, calls);
  const auto before = clicks();
  run.engine->touch(P::Began, 1, 300, 300);  // the handle on the first notch
  for (double x = 300; x <= 520; x += 10) run.engine->touch(P::Moved, 1, x, 330);  // off the bar: still followed
  run.engine->touch(P::Ended, 1, 520, 330);
  EXPECT_EQ(clicks() - before, 2u);
  EXPECT_EQ(calls, (std::vector<double>{2}));
  EXPECT_DOUBLE_EQ(sl->value, 100);
  EXPECT_DOUBLE_EQ(sl->handle->x(), sl->upper);
}

TEST(Slider, ATouchWithoutMovingReportsTheStepUnderTheFinger) {
  ShellRun run;
  std::vector<double> calls;
  auto sl = placedSlider(0, 4, calls);
  // 140 of 200 units along the travel: v = 70, the third notch.
  run.engine->touch(P::Began, 1, 400 - 100 + 140, 300);
  run.engine->touch(P::Ended, 1, 400 - 100 + 140, 300);
  EXPECT_EQ(calls, (std::vector<double>{2}));
  // A release on the step it already shows still reports.
  run.engine->touch(P::Began, 1, 400 - 100 + 140, 300);
  run.engine->touch(P::Ended, 1, 400 - 100 + 140, 300);
  EXPECT_EQ(calls, (std::vector<double>{2, 2}));
  EXPECT_NEAR(sl->value, 200.0 / 3, 1e-9);
}

TEST(Slider, OnlyTheFirstFingerIsFollowed) {
  ShellRun run;
  std::vector<double> calls;
  auto sl = placedSlider(0, 3, calls);
  run.engine->touch(P::Began, 1, 300, 300);
  run.engine->touch(P::Began, 2, 500, 300);
  run.engine->touch(P::Ended, 2, 500, 300);
  EXPECT_TRUE(calls.empty());
  EXPECT_DOUBLE_EQ(sl->value, 0);
  run.engine->touch(P::Ended, 1, 300, 300);
  EXPECT_EQ(calls, (std::vector<double>{0}));
}

}  // namespace
