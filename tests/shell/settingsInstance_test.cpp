// The settings instance made at start-up: per-platform fonts and tile text layout.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/device.h"
#include "tests/shell/shellRun.h"
#include "tests/platform/label.h"
#include "shell/run.h"

namespace {

using platform::device::Platform;

struct PlatformCase {
  Platform platform;
  int charsPerLine;
  const char* inputFont;
  bool android;
};
void PrintTo(const PlatformCase& c, std::ostream* os) { *os << (c.android ? "android" : c.charsPerLine == 20 && std::string(c.inputFont) == "Calibri" ? "ios" : "desktop"); }
class SettingsOn : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(SettingsOn, FontsAndTileTextFollowThePlatform) {
  const auto& c = GetParam();
  testing_support::ShellConfig cfg;
  cfg.platform = c.platform;
  testing_support::ShellRun run(cfg);
  const auto& s = shell::settings();
  EXPECT_EQ(shell::screen().isAndroid, c.android);
  EXPECT_EQ(s.plainFont, "Calibri");
  EXPECT_EQ(s.boldFont, "Calibri-Bold");
  EXPECT_EQ(s.inputFont, c.inputFont);
  for (int m = 1; m <= insight::kNumMedia; ++m)
    for (const auto* lod : {&s.layout.large, &s.layout.medium, &s.layout.small}) {
      EXPECT_EQ((*lod)[std::size_t(m)].contentsNumChars, c.charsPerLine) << m;
      EXPECT_EQ((*lod)[std::size_t(m)].contentsFontSize, 34);
      EXPECT_EQ((*lod)[std::size_t(m)].contentsNumMaxLines, 4);
      EXPECT_EQ(s.layout.full[std::size_t(m)].contentsStartX, 15);
      EXPECT_EQ(s.layout.full[std::size_t(m)].contentsStartY, 45);
    }
  EXPECT_EQ(s.tileFadeTime, 400);
  EXPECT_EQ(s.tileFadeAlpha, 0.42);
  EXPECT_EQ(s.fontShadowAlpha, 0.6);
  EXPECT_EQ(s.layout.speedItemFadeInOut, 0.04);
  EXPECT_EQ(s.layout.numMaxKeywords, 3);
  EXPECT_EQ(s.layout.backgroundSmallItems, "tileNews.png");
  EXPECT_EQ(s.layout.backgroundFullItems, "result.png");
  ASSERT_NE(s.sounds.click, 0);  // click.wav was found
  platform::sound::play(s.sounds.click);
  EXPECT_EQ(platform::sound::played().back(), "click.wav");
}

INSTANTIATE_TEST_SUITE_P(Platforms, SettingsOn,
                         ::testing::Values(PlatformCase{Platform::Android, 18, "Calibri", true},
                                           PlatformCase{Platform::IOS, 20, "Calibri", false},
                                           PlatformCase{Platform::Desktop, 20, "native.systemFont", false}));

TEST(SettingsInstance, ANewInstanceInPortraitScalesByAThirdOfTheHeight) {
  testing_support::EngineFixture env(768, 1024);
  const auto s = settings::make(1024);
  EXPECT_DOUBLE_EQ(s.layout.scalingDistanceFromCenter, 1024.0 / 3);
  EXPECT_TRUE(s.insights.empty());
}

}  // namespace
