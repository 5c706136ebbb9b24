// Orientation handling: the profile in force, the banner's life, and resizes that keep the
// orientation.
#include <gtest/gtest.h>

#include "platform/stage.h"
#include "tests/shell/shellRun.h"
#include "shell/run.h"
#include "shell/runState.h"

namespace {

using testing_support::ShellConfig;
using testing_support::ShellRun;
using Log = std::vector<std::string>;

// Changes the window size of a running shell and checks how the layout profile, the banner and the
// screen follow. There are three cases: a turn switches the profile, rebuilds the screen and shows
// a banner; a resize within the same orientation rebuilds without either; a turn while lying flat
// switches the profile without a banner. run.window() applies a size, run.frames() lets time pass
// at about 16.7 ms a frame, and run.take() hands over the steps logged since the last take. Tests
// therefore call take() once before the action they measure. This helper gives the portrait start;
// a plain ShellRun starts in landscape.
ShellConfig portrait() {
  ShellConfig c;
  c.width = 768;
  c.height = 1024;
  return c;
}

// Gives the banner's readable lines in child order, or nothing without a banner. The shadows are
// texts too, but black, so the test for white leaves them out.
std::vector<std::string> bannerLines() {
  std::vector<std::string> out;
  if (!shell::screen().banner) return out;
  for (const auto& c : shell::screen().banner->children())
    if (auto t = std::dynamic_pointer_cast<platform::Text>(c); t && t->fillColor() == platform::Color{1, 1, 1, 1})
      out.push_back(t->text());
  return out;
}

TEST(Orientation, StartingInPortraitInstallsThePortraitProfileWithoutABanner) {
  ShellRun run(portrait());
  EXPECT_EQ(shell::screen().isPortrait, true);
  EXPECT_EQ(shell::screen().contentWidth, 768);
  EXPECT_EQ(shell::screen().contentHeight, 1024);
  EXPECT_DOUBLE_EQ(shell::settings().layout.scalingDistanceFromCenter, 512);  // not the 1024 / 3 of a new instance
  EXPECT_EQ(shell::settings().layout.ringsStartDistance, 350);
  EXPECT_EQ(shell::settings().layout.scalingRange, 1.2);
  EXPECT_FALSE(shell::screen().banner);
  EXPECT_TRUE(shell::screen().hasChangedOrientation);  // left for the main menu to clear as it starts
  // Two seconds of frames, longer than a banner lives, show that none turns up late.
  run.frames(120);
  EXPECT_FALSE(shell::screen().banner);
}

TEST(Orientation, StartingInLandscapeInstallsTheLandscapeProfile) {
  ShellRun run;
  EXPECT_EQ(shell::screen().isPortrait, false);
  EXPECT_DOUBLE_EQ(shell::settings().layout.scalingDistanceFromCenter, 256);
  EXPECT_EQ(shell::settings().layout.ringsStartDistance, 160);
  EXPECT_FALSE(shell::screen().banner);
}

TEST(Orientation, ATurnRebuildsTheScreenAndShowsTheBannerForASecondAndAHalf) {
  ShellRun run(portrait());
  shell::setCurrState(shell::State::cloudView);
  // Drops what the start and the state change logged, so the exact comparison below sees only the
  // turn.
  run.take();
  run.window(1024, 768);
  EXPECT_EQ(run.take(), (Log{"closeStoryPage", "reopenSignInPages", "restart cloudView",
                             "repositionStatusBox 512 384", "resizeStatusBox",
                             "rebuildFavouritesAndPopup"}));
  EXPECT_EQ(shell::screen().isPortrait, false);
  // After a turn the flag is already down, unlike after a start.
  EXPECT_FALSE(shell::screen().hasChangedOrientation);
  EXPECT_DOUBLE_EQ(shell::settings().layout.scalingDistanceFromCenter, 256);
  EXPECT_EQ(shell::settings().layout.ringsDistance, 220);
  ASSERT_TRUE(shell::screen().banner);
  EXPECT_EQ(bannerLines(), (Log{"Tablet View", "High Detail"}));
  EXPECT_EQ(platform::stage::root()->children().back(), shell::screen().banner);  // in front of everything

  // A reference of its own keeps the banner readable after the shell has let go of it.
  const auto banner = shell::screen().banner;
  // The banner is opaque for 1000 ms and then fades for 500 ms. The frames add up to 59, 75, 89
  // and 91, which is 983, 1250, 1483 and 1517 ms. One frame of the fade changes alpha by about
  // 0.033, hence the tolerance of 0.04 at the half-way point.
  run.frames(59);  // 983 ms
  EXPECT_EQ(banner->alpha(), 1);
  run.frames(16);  // 1250 ms: half way through the fade
  EXPECT_NEAR(banner->alpha(), 0.5, 0.04);
  run.frames(14);  // 1483 ms
  EXPECT_TRUE(shell::screen().banner);
  run.frames(2);
  EXPECT_FALSE(shell::screen().banner);
  EXPECT_FALSE(banner->onStage());
}

TEST(Orientation, TheBannerIsARoundedPanelWithTwoShadowedLines) {
  ShellRun run;
  run.window(768, 1024);
  ASSERT_TRUE(shell::screen().banner);
  const auto& kids = shell::screen().banner->children();
  // The code below indexes children 0 to 4, and their order is also their drawing order from back
  // to front.
  ASSERT_EQ(kids.size(), 5u);
  // Two shadows at the back, then the panel, then the two white lines.
  auto panel = std::dynamic_pointer_cast<platform::Shape>(kids[2]);
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->kind(), platform::ObjectKind::RoundedRect);
  EXPECT_EQ(panel->width(), 512);
  EXPECT_EQ(panel->height(), 384);
  EXPECT_EQ(panel->cornerRadius(), 30);
  // (384, 512) is the middle of the 768 by 1024 screen.
  EXPECT_EQ(panel->x(), 384);
  EXPECT_EQ(panel->y(), 512);
  // This is the popup colour of the built-in edition profile.
  EXPECT_EQ(panel->fillColor(), platform::Color::rgb255(154, 204, 212, 230));
  EXPECT_EQ(panel->strokeColor(), (platform::Color{1, 1, 1, 1}));
  EXPECT_EQ(panel->strokeWidth(), 5);

  std::vector<platform::TextPtr> shadows, lines;
  for (std::size_t i : {0u, 1u}) shadows.push_back(std::dynamic_pointer_cast<platform::Text>(kids[i]));
  for (std::size_t i : {3u, 4u}) lines.push_back(std::dynamic_pointer_cast<platform::Text>(kids[i]));
  // A child of another type comes out of the cast as null, so this must stop the test before the
  // pointers are used.
  ASSERT_TRUE(shadows[0] && shadows[1] && lines[0] && lines[1]);
  EXPECT_EQ(lines[0]->text(), "Phone View");
  EXPECT_EQ(lines[1]->text(), "High Readability");
  // The offsets are taken from the measured text height, so the check does not depend on the
  // font's metrics: one line sits a full height above the middle, the other a full height below.
  const double lh = lines[0]->height();
  EXPECT_NEAR(lines[0]->y(), 512 - lh, 1e-9);
  EXPECT_NEAR(lines[1]->y(), 512 + lh, 1e-9);
  for (const auto& l : lines) {
    EXPECT_EQ(l->x(), 384);  // centred on the middle
    EXPECT_EQ(l->fontSize(), 60);
    EXPECT_EQ(l->font(), shell::settings().plainFont);
    EXPECT_EQ(l->fillColor(), (platform::Color{1, 1, 1, 1}));
  }
  for (const auto& s : shadows) {
    EXPECT_EQ(s->fillColor(), (platform::Color{0, 0, 0, 1}));
    EXPECT_DOUBLE_EQ(s->alpha(), 0.6);
    EXPECT_EQ(s->fontSize(), 60);
  }
  // Each line has its shadow 2 right and 2 down.
  std::vector<std::pair<double, double>> want, got;
  for (const auto& l : lines) want.push_back({l->x() + 2, l->y() + 2});
  for (const auto& s : shadows) got.push_back({s->x(), s->y()});
  // Both lists are sorted because the order of the two shadows among the children is not
  // prescribed. The shadow of the first line belongs at (386, 514 - lh).
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
}

TEST(Orientation, TurningBackWithinTheBannersLifeReplacesItAtOnce) {
  ShellRun run(portrait());
  run.window(1024, 768);
  const auto first = shell::screen().banner;
  // 70 frames are 1167 ms, a third of the way through the fade, so alpha is about 0.67.
  run.frames(70);  // fading
  ASSERT_TRUE(first);
  EXPECT_LT(first->alpha(), 1);
  run.window(768, 1024);
  ASSERT_TRUE(shell::screen().banner);
  EXPECT_NE(shell::screen().banner, first);
  EXPECT_FALSE(first->onStage());
  EXPECT_EQ(bannerLines(), (Log{"Phone View", "High Readability"}));
  EXPECT_EQ(shell::screen().banner->alpha(), 1);
  EXPECT_DOUBLE_EQ(shell::settings().layout.scalingDistanceFromCenter, 512);
  // The new banner lives its own full life: the first one's fade no longer acts.
  run.frames(59);
  // 983 ms into the second banner. The first one's fade had only 333 ms left, so it would have
  // shown by now if it still acted on the screen's banner.
  ASSERT_TRUE(shell::screen().banner);
  EXPECT_EQ(shell::screen().banner->alpha(), 1);
  run.frames(32);
  EXPECT_FALSE(shell::screen().banner);
}

TEST(Orientation, AResizeThatKeepsTheOrientationRebuildsTheScreenWithoutProfileOrBanner) {
  ShellRun run;
  shell::setCurrState(shell::State::cloudView);
  retryBox::setType(retryBox::Type::Querying);
  retryBox::show(false, true);
  // Runs the opening to its end, so that the resize meets a box that is fully open and has state
  // to lose.
  for (int i = 0; i < 30; ++i) retryBox::update();
  const auto oldGroup = retryBox::instance()->group;
  ASSERT_TRUE(retryBox::instance()->opened);
  shell::runState().settings.layout.ringsStartDistance = 999;  // a profile write would undo this
  run.take();

  run.window(1280, 800);
  // New margins: the metrics follow and the screen is laid out again, as after a turn.
  EXPECT_EQ(run.take(), (Log{"restart cloudView", "resizeStatusBox", "rebuildFavouritesAndPopup"}));
  // The scale is 800 / 768, so 1280 pixels are 1228.8 units wide. The content takes 1024 of them,
  // and half of the remaining 204.8 lies to its left: -102.4.
  EXPECT_DOUBLE_EQ(shell::screen().minVisX, -102.4);
  EXPECT_DOUBLE_EQ(shell::screen().screenWidth, 1228.8);
  EXPECT_EQ(shell::settings().layout.ringsStartDistance, 999);
  EXPECT_FALSE(shell::screen().banner);
  // The box is fetched again because the resize makes a new one; oldGroup belongs to the previous
  // box.
  auto* box = retryBox::instance();
  ASSERT_TRUE(box);
  EXPECT_NE(box->group, oldGroup);
  EXPECT_FALSE(oldGroup->onStage());
  EXPECT_EQ(box->type, retryBox::Type::None);
  EXPECT_FALSE(box->group->isVisible());
  EXPECT_EQ(box->group->alpha(), 0);
  EXPECT_FALSE(box->showing || box->opened || box->hiding);
  EXPECT_TRUE(retryBox::lines().empty());
  EXPECT_FALSE(box->group->parent());  // in no layer until it is shown again
  run.frames(60);
  EXPECT_FALSE(box->group->isVisible());  // the message does not come back by itself
  // The same size again changes no margin: nothing to rebuild.
  run.take();
  // The state is not restarted this time, but the last two steps still run when the size is
  // unchanged.
  run.window(1280, 800);
  EXPECT_EQ(run.take(), (Log{"resizeStatusBox", "rebuildFavouritesAndPopup"}));
}

TEST(Orientation, AResizeThatKeepsTheOrientationRemovesABannerStillShowing) {
  ShellRun run;
  run.window(768, 1024);
  ASSERT_TRUE(shell::screen().banner);
  const auto banner = shell::screen().banner;
  // Still portrait, so no new banner replaces the old one. No frames have passed, so it is the
  // resize that removes the banner and not its own fade.
  run.window(800, 1280);
  EXPECT_FALSE(shell::screen().banner);
  EXPECT_FALSE(banner->onStage());
}

TEST(Orientation, LyingFaceUpOrDownChangesTheProfileButShowsNoBanner) {
  ShellRun run;
  run.take();
  // The third argument marks the device as lying flat.
  run.window(768, 1024, true);
  EXPECT_EQ(shell::screen().isPortrait, true);
  EXPECT_DOUBLE_EQ(shell::settings().layout.scalingDistanceFromCenter, 512);
  EXPECT_FALSE(shell::screen().banner);
  EXPECT_FALSE(shell::screen().hasChangedOrientation);
  const auto log = run.take();
  // The screen is still rebuilt for the new profile, even though no banner announces it.
  EXPECT_NE(std::find(log.begin(), log.end(), "restart mainMenu"), log.end());
}

TEST(Orientation, TheStatusBoxIsRemadeAtTheSizeOfTheNewOrientation) {
  ShellRun run;
  EXPECT_EQ(retryBox::instance()->background->width(), 450);
  run.window(768, 1024);
  auto* box = retryBox::instance();
  // Portrait enlarges the box by 1.65: 450 * 1.65 = 742.5 and 156 * 1.65 = 257.4.
  EXPECT_DOUBLE_EQ(box->background->width(), 742.5);
  EXPECT_DOUBLE_EQ(box->background->height(), 257.4);
  EXPECT_EQ(box->group->x(), 384);
  EXPECT_EQ(box->group->y(), 512);
  run.window(1024, 768);
  EXPECT_EQ(retryBox::instance()->background->height(), 156);
}

}  // namespace
