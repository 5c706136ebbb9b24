// Ring placement: counts per ring, the first tile of each ring, radii, clearance, further rings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "map/ringLayout.h"

namespace {

using ringLayout::Placement;

std::function<double()> seeded(unsigned seed) {
  auto g = std::make_shared<std::mt19937>(seed);
  return [g] { return std::uniform_real_distribution<double>(0, 1)(*g); };
}

ringLayout::Settings portrait() {
  ringLayout::Settings s;
  s.ringsStartDistance = 350;
  s.ringsDistance = 350;
  s.scalingMinInnerRing = 0.65;
  s.scalingMinMiddleRing = 0.55;
  s.scalingMinOuterRing = 0.45;
  return s;
}

struct RingCase {
  const char* label;
  ringLayout::Settings settings;
  int count;
  std::vector<int> perRing;
  std::vector<double> baseRadius;
};

class RingCounts : public testing::TestWithParam<RingCase> {};

TEST_P(RingCounts, FillRingsInOrderAndStartEachAtNinetyFivePercentOfItsRadius) {
  const auto& c = GetParam();
  const auto p = ringLayout::place(c.settings, c.count, 440, 1, seeded(11));
  ASSERT_EQ(int(p.size()), c.count);
  std::vector<int> perRing;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i].ring > int(perRing.size())) {
      perRing.push_back(0);
      // First tile of a ring: at 0.95 of its base radius.
      const double R = c.baseRadius[std::size_t(p[i].ring - 1)];
      EXPECT_NEAR(std::hypot(p[i].x, p[i].y), 0.95 * R, 1e-9) << "tile " << i;
    }
    ++perRing.back();
    EXPECT_EQ(p[i].scale, ringLayout::ringScale(c.settings, p[i].ring));
  }
  EXPECT_EQ(perRing, c.perRing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RingCounts,
    testing::Values(RingCase{"twentyItemsLandscape", {}, 20, {3, 7, 10}, {160, 380, 600}},
                    RingCase{"fiveItems", {}, 5, {3, 2}, {160, 380}},
                    RingCase{"twentyItemsPortrait", portrait(), 20, {3, 7, 10}, {350, 700, 1050}},
                    RingCase{"pastTheFourthRingTwentySlotsEach", {}, 65, {3, 7, 10, 20, 20, 5},
                             {160, 380, 600, 820, 1040, 1260}}),
    [](const auto& i) { return std::string(i.param.label); });

TEST(RingLayout, FirstTileOfARingLiesExactlyAtTheFirstDrawnAngle) {
  std::vector<double> draws;
  auto rnd = seeded(3);
  const auto p = ringLayout::place({}, 1, 440, 1, [&] { return draws.emplace_back(rnd()); });
  ASSERT_EQ(draws.size(), 1u);
  const double a = draws[0] * 360 * std::numbers::pi / 180;
  EXPECT_NEAR(p[0].x, std::cos(a) * 152, 1e-9);
  EXPECT_NEAR(p[0].y, std::sin(a) * 152, 1e-9);
}

TEST(RingLayout, RadiiSpreadWithinEachRingAndTilesStayNearTheirSlot) {
  const auto p = ringLayout::place({}, 20, 440, 1, seeded(5));
  const double R[] = {160, 380, 600};
  const int n[] = {3, 7, 10};
  int i = 0;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < n[r]; ++k, ++i)
      EXPECT_NEAR(std::hypot(p[std::size_t(i)].x, p[std::size_t(i)].y), R[r] * (1 + 0.1 * (-0.5 + 2.0 * k / n[r])), 1e-9)
          << "ring " << r + 1 << " tile " << k;
}

TEST(RingLayout, OuterRingsKeepClearOfTheirNeighboursOnScreen) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    const auto p = ringLayout::place({}, 20, 440, 1, seeded(seed));
    for (std::size_t i = 0; i < p.size(); ++i)
      for (std::size_t j = 0; j < i; ++j) {
        if (p[i].ring < 2 || p[i].ring != p[j].ring) continue;
        EXPECT_GE(std::hypot(p[i].x - p[j].x, p[i].y - p[j].y), 440 * p[j].scale) << "seed " << seed;
      }
  }
}

TEST(RingLayout, ZoomedInTheClearanceTestGivesUpAfterAHundredDrawsAndKeepsTheLastAngle) {
  // At this zoom no angle of ring 2 is clear; a draw that never ends would hang here.
  int draws = 0;
  auto rnd = seeded(9);
  const auto p = ringLayout::place({}, 5, 440, 50, [&] {
    ++draws;
    return rnd();
  });
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[4].ring, 2);
  // Ring 1: 1 + 2 x 2 draws; ring 2: 1 base angle, then per tile a slot draw or more and 100 angle draws.
  EXPECT_GE(draws, 5 + 1 + 101);
  EXPECT_LE(draws, 5 + 1 + 40 + 100);
}

TEST(RingLayout, TilesKeepClearOfTheControlsAndOuterOnesMoveOutRatherThanUnder) {
  // A landscape screen's controls: a bar along the top, a rail on the left, a corner bottom right.
  ringLayout::Settings s;
  s.keepClear = {{-512, -384, 512, -320}, {-512, -300, -430, 300}, {280, 310, 512, 384}};
  s.tileReach = 242;
  for (unsigned seed = 1; seed <= 30; ++seed) {
    const auto p = ringLayout::place(s, 20, 440, 1, seeded(seed));
    for (const auto& t : p) {
      const double r = 242 * t.scale + s.floatReach;
      for (const auto& b : s.keepClear) {
        const double dx = std::max({b.xMin - t.x, 0.0, t.x - b.xMax}), dy = std::max({b.yMin - t.y, 0.0, t.y - b.yMax});
        EXPECT_GE(std::hypot(dx, dy), r) << "seed " << seed << " ring " << t.ring;
      }
    }
    // The inner ring keeps its radii.
    for (int i = 0; i < 3; ++i) EXPECT_LE(std::hypot(p[std::size_t(i)].x, p[std::size_t(i)].y), 160 * 1.15) << seed;
  }
}

TEST(RingLayout, WhereOnlyTheWordsKeepClearTheInnerRingTakesABaseAngleThatLeavesRoomForAllItsTiles) {
  // Side rails that leave the words room only near the top and the bottom of the ring: a base
  // angle chosen for the first tile alone would leave one of the others under a rail.
  ringLayout::Settings s;
  s.ringsStartDistance = 300;
  s.scalingMinInnerRing = 1;
  s.floatReach = 0;
  s.keepClear = {{-1000, -1000, -340, 1000}, {340, -1000, 1000, 1000}};
  s.tileParts = {{-120, -60, 120, 60}};
  for (unsigned seed = 1; seed <= 30; ++seed) {
    const auto p = ringLayout::place(s, 3, 440, 1, seeded(seed));
    for (const auto& t : p) EXPECT_LE(std::fabs(t.x) + 120, 340) << "seed " << seed << " at " << t.x << "," << t.y;
  }
}

TEST(RingLayout, TwoDrawingsOfTheSameResultDiffer) {
  const auto a = ringLayout::place({}, 20, 440, 1, seeded(1)), b = ringLayout::place({}, 20, 440, 1, seeded(2));
  int same = 0;
  for (std::size_t i = 0; i < a.size(); ++i) same += a[i].x == b[i].x && a[i].y == b[i].y;
  EXPECT_EQ(same, 0);
}

// Stories by guid: the keyed layout puts each on the same place whenever the same ones come.
std::vector<std::uint64_t> keysOf(const std::vector<std::string>& guids) {
  std::vector<std::uint64_t> k;
  for (const auto& g : guids) k.push_back(ringLayout::keyOf(g));
  return k;
}
std::vector<std::string> guids(int n) {
  std::vector<std::string> g;
  for (int i = 0; i < n; ++i) g.push_back("http://127.0.0.1/story/" + std::to_string(i * 7919));
  return g;
}
bool samePlace(const Placement& a, const Placement& b) {
  return a.ring == b.ring && std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9;
}

struct KeyedCase {
  const char* label;
  int count;
  std::vector<std::pair<int, int>> swaps;  // ranks that trade places in the second drawing
  ringLayout::Settings settings;
};

class KeyedLayout : public testing::TestWithParam<KeyedCase> {};

TEST_P(KeyedLayout, PutsEachStoryOnItsPlaceWhateverItsOrderWithinItsRing) {
  const auto& c = GetParam();
  auto g = guids(c.count);
  const auto first = ringLayout::placeByKey(c.settings, keysOf(g), 440, 1, 24);
  auto moved = g;
  for (auto [a, b] : c.swaps) std::swap(moved[std::size_t(a)], moved[std::size_t(b)]);
  const auto second = ringLayout::placeByKey(c.settings, keysOf(moved), 440, 1, 24);
  ASSERT_EQ(first.size(), g.size());
  ASSERT_EQ(second.size(), g.size());
  for (std::size_t i = 0; i < g.size(); ++i) {
    const auto j = std::size_t(std::find(moved.begin(), moved.end(), g[i]) - moved.begin());
    EXPECT_TRUE(samePlace(first[i], second[j])) << g[i] << " rank " << i << " then " << j;
    EXPECT_EQ(first[i].scale, ringLayout::ringScale(c.settings, first[i].ring));
  }
  // Rings still fill by rank.
  const auto plain = ringLayout::place(c.settings, c.count, 440, 1, seeded(1));
  for (std::size_t i = 0; i < g.size(); ++i) EXPECT_EQ(first[i].ring, plain[i].ring) << "rank " << i;
  // And the neighbours on the outer rings keep clear of each other, as drawn at random.
  for (std::size_t i = 0; i < first.size(); ++i)
    for (std::size_t j = 0; j < first.size(); ++j)
      if (i != j && first[i].ring >= 2 && first[i].ring == first[j].ring) {
        EXPECT_GE(std::hypot(first[i].x - first[j].x, first[i].y - first[j].y) + 1e-9, 440 * first[j].scale);
      }
}

ringLayout::Settings withControls() {
  ringLayout::Settings s;
  s.keepClear = {{-512, -384, 512, -320}, {-512, -300, -430, 300}, {280, 310, 512, 384}};
  s.tileReach = 242;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyedLayout,
    testing::Values(KeyedCase{"sameResultsAgain", 20, {}, {}},
                    KeyedCase{"reorderedWithinTheirRings", 20, {{0, 2}, {3, 9}, {4, 5}, {10, 19}, {12, 17}}, {}},
                    KeyedCase{"portraitRingsAndAPartRing", 14, {{1, 2}, {3, 9}, {10, 13}}, portrait()},
                    KeyedCase{"clearOfTheControls", 20, {{0, 1}, {5, 8}, {11, 14}}, withControls()}),
    [](const auto& i) { return std::string(i.param.label); });

TEST(KeyedLayout, StoriesKeepTheirPlacesWhenOneStoryOfTheirRingIsReplaced) {
  // Ring 2 and 3 full; one story of each replaced by a newcomer, over many results. A story keeps
  // its place unless the newcomer took the slot it drew first, or a neighbour's clearance moved it.
  int kept = 0, others = 0;
  for (int seed = 0; seed < 50; ++seed) {
    std::vector<std::string> g;
    for (int i = 0; i < 20; ++i) g.push_back("http://127.0.0.1/story/" + std::to_string(seed) + "-" + std::to_string(i));
    auto next = g;
    next[5] = "http://127.0.0.1/story/new-" + std::to_string(seed);
    next[14] = "http://127.0.0.1/story/newer-" + std::to_string(seed);
    const auto a = ringLayout::placeByKey({}, keysOf(g), 440, 1, 3), b = ringLayout::placeByKey({}, keysOf(next), 440, 1, 3);
    for (std::size_t i = 0; i < g.size(); ++i) {
      if (i == 5 || i == 14) continue;
      ++others;
      kept += samePlace(a[i], b[i]);
    }
  }
  EXPECT_GE(kept, others * 3 / 4) << kept << " of " << others << " kept their places";
}

TEST(KeyedLayout, KeysAreTheSameOnEveryRunAndTheSeedChangesThePlaces) {
  EXPECT_EQ(ringLayout::keyOf(""), 0xCBF29CE484222325ull);
  EXPECT_EQ(ringLayout::keyOf("a"), 0xAF63DC4C8601EC8Cull);
  const auto k = keysOf(guids(20));
  const auto a = ringLayout::placeByKey({}, k, 440, 1, 1), b = ringLayout::placeByKey({}, k, 440, 1, 2);
  int same = 0;
  for (std::size_t i = 0; i < a.size(); ++i) same += samePlace(a[i], b[i]);
  EXPECT_EQ(same, 0);
}

}  // namespace
