// Settings without the engine: the two layout profiles and the insights.dat line format.
#include <gtest/gtest.h>

#include <ostream>

#include "shell/settings.h"
#include "tests/platform/label.h"

namespace {

using settings::Layout;

struct Field {
  const char* name;
  double Layout::*member;
  double portrait, landscape;
};

TEST(Profiles, PortraitAndLandscapeWriteTheirValues) {
  const Field fields[] = {
      {"backgroundLayerZ", &Layout::backgroundLayerZ, 2000, 2000},
      {"mainLayerZ", &Layout::mainLayerZ, 250, 250},
      {"cameraMinZ", &Layout::cameraMinZ, -100, -100},
      {"cameraInitialZ", &Layout::cameraInitialZ, 0, 0},
      {"cameraMaxZ", &Layout::cameraMaxZ, 100, 100},
      {"distanceZ", &Layout::distanceZ, 200, 200},
      {"scalingDistanceFromCenter", &Layout::scalingDistanceFromCenter, 512, 256},
      {"scalingMinOuterRing", &Layout::scalingMinOuterRing, 0.45, 0.25},
      {"scalingMinMiddleRing", &Layout::scalingMinMiddleRing, 0.55, 0.35},
      {"scalingMinInnerRing", &Layout::scalingMinInnerRing, 0.65, 0.45},
      {"scalingRange", &Layout::scalingRange, 1.2, 0.4},
      {"scalingThresholdMediumLOD", &Layout::scalingThresholdMediumLOD, 0.55, 0.35},
      {"scalingThresholdLargeLOD", &Layout::scalingThresholdLargeLOD, 0.65, 0.45},
      {"ringsStartDistance", &Layout::ringsStartDistance, 350, 160},
      {"ringsDistance", &Layout::ringsDistance, 350, 220},
      {"ringsDistanceScoreRatio", &Layout::ringsDistanceScoreRatio, 0.1, 0.1},
      {"ringsCenterX", &Layout::ringsCenterX, 0, 0},
      {"ringsCenterY", &Layout::ringsCenterY, 0, 0},
      {"ringsRandomDeltaAngle", &Layout::ringsRandomDeltaAngle, 50, 50},
  };
  // Start from values that are wrong for both, so every field is seen to be written.
  Layout portrait, landscape;
  for (const auto& f : fields) portrait.*f.member = landscape.*f.member = -12345;
  portrait.ringsNumItems = landscape.ringsNumItems = {0, 0, 0, 0};
  settings::applyOrientationProfile(portrait, true, 768, 1024);
  settings::applyOrientationProfile(landscape, false, 1024, 768);
  for (const auto& f : fields) {
    EXPECT_DOUBLE_EQ(portrait.*f.member, f.portrait) << f.name;
    EXPECT_DOUBLE_EQ(landscape.*f.member, f.landscape) << f.name;
  }
  EXPECT_EQ(portrait.ringsNumItems, (std::array<int, 4>{3, 7, 10, 20}));
  EXPECT_EQ(landscape.ringsNumItems, (std::array<int, 4>{3, 7, 10, 20}));

  // The landscape profile equals what a new settings instance holds.
  const Layout fresh;
  for (const auto& f : fields) EXPECT_DOUBLE_EQ(fresh.*f.member, f.landscape) << f.name;
}

struct IdsCase {
  const char* text;
  std::vector<int> ids;
  bool complete;
};
void PrintTo(const IdsCase& c, std::ostream* os) { *os << testing_support::label(c.text); }
class InsightsDat : public ::testing::TestWithParam<IdsCase> {};
TEST_P(InsightsDat, ReadsTheCountThenTheIds) {
  const auto& c = GetParam();
  const auto p = settings::parseIds(c.text);
  EXPECT_EQ(p.ids, c.ids);
  EXPECT_EQ(p.complete, c.complete);
}
INSTANTIATE_TEST_SUITE_P(Table, InsightsDat,
                         ::testing::Values(IdsCase{"2\n1\n2\n", {1, 2}, true}, IdsCase{"0\n", {}, true},
                                           IdsCase{"3\n4\n1\n9\n", {4, 1, 9}, true},
                                           IdsCase{"1\n5\nextra\n", {5}, true},
                                           IdsCase{"", {}, false}, IdsCase{"two\n1\n2\n", {}, false},
                                           IdsCase{"3\n1\n2\n", {1, 2}, false},       // truncated
                                           IdsCase{"2\n1\nx\n", {1}, false},          // id not a number
                                           IdsCase{"2\n1\n2", {1}, false},            // last line cut
                                           IdsCase{"2\n1\n0\n", {1}, false},          // ids are positive
                                           IdsCase{"-1\n", {}, false}, IdsCase{"2 \n1\n2\n", {}, false},
                                           IdsCase{"4\n1\n2\n3\n4\n", {1, 2, 3}, false},  // past the limit
                                           IdsCase{"3\n1\n1\n1\n", {1}, false},           // repeated
                                           IdsCase{"3\n1\n2\n1\n", {1, 2}, false}));

TEST(InsightsDat, WritesTheCountThenOneIdPerLine) {
  EXPECT_EQ(settings::serializeIds({1, 2}), "2\n1\n2\n");
  EXPECT_EQ(settings::serializeIds({}), "0\n");
  const std::vector<int> ids{1, 3, 12};
  EXPECT_EQ(settings::parseIds(settings::serializeIds(ids)).ids, ids);
}

}  // namespace
