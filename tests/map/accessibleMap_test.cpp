// The map's list for a screen reader: order ring by ring, what each story says, its action.
#include <gtest/gtest.h>

#include "map/accessibleMap.h"

namespace {

using accessibleMap::Tile;

// Fills only what ordering and the ring text need. Every other field keeps its default, so a plain
// tile's description is just its ring, and ring 0 stands for a story not yet placed.
Tile tile(const std::string& key, int ring, int order) {
  Tile t;
  t.key = key;
  t.headline = "Story " + key;
  t.ring = ring;
  t.order = order;
  return t;
}

// `rings` is the ring count handed to `description` alongside the tile, so a case can give a count
// that disagrees with the tile's own ring.
struct Said {
  const char* what;
  Tile tile;
  int rings;
  std::string description;
};

class Description : public ::testing::TestWithParam<Said> {};

TEST_P(Description, SaysRingCategoryMediaMatchesAndMarks) {
  EXPECT_EQ(accessibleMap::description(GetParam().tile, GetParam().rings), GetParam().description);
}

// Takes the tile by value and returns the changed copy, which lets a case be built as one
// expression inside `Values`.
Tile with(Tile t, std::function<void(Tile&)> f) {
  f(t);
  return t;
}

// Ring 0 gives an empty text rather than "Ring 0 of 3.". A ring above the count raises the count,
// so ring 4 with 3 rings reads "Ring 4 of 4.".
INSTANTIATE_TEST_SUITE_P(
    Tiles, Description,
    ::testing::Values(
        Said{"bare", tile("a", 1, 0), 3, "Ring 1 of 3."},
        Said{"unplaced", tile("a", 0, 0), 3, ""},
        Said{"category and media", with(tile("a", 2, 4), [](Tile& t) { t.categoryType = 2; t.mediaType = 5; }), 3,
             "Ring 2 of 3. Science. Web."},
        Said{"out of range types say nothing", with(tile("a", 1, 0), [](Tile& t) { t.categoryType = 9; t.mediaType = -1; }),
             1, "Ring 1 of 1."},
        Said{"matched, new and read",
             with(tile("a", 3, 12),
                  [](Tile& t) {
                    t.matched = {"biosimilars", "adalimumab"};
                    t.isNew = true;
                    t.read = true;
                  }),
             3, "Ring 3 of 3. Matched: biosimilars, adalimumab. New. Read."},
        Said{"a ring beyond the count given", tile("a", 4, 30), 3, "Ring 4 of 4."},
        Said{"several sources", with(tile("a", 1, 0), [](Tile& t) { t.sources = {"Reuters", "FiercePharma", "STAT"}; }),
             2, "Ring 1 of 2. 3 sources: Reuters, FiercePharma, STAT."},
        Said{"one source says nothing more", with(tile("a", 1, 0), [](Tile& t) { t.sources = {"Reuters"}; }), 2,
             "Ring 1 of 2."}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "category and
      // media" becomes "category_and_media". The cast keeps `isalnum` defined for negative chars.
      std::string n = info.param.what;
      for (auto& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST(AccessibleMap, ListsRingByRingFromTheCentreInResultOrderWithinARing) {
  // As they come in the result, one not yet placed among them.
  std::vector<Tile> tiles = {tile("r2a", 2, 3), tile("r1a", 1, 0), tile("none", 0, 1), tile("r3", 3, 10),
                             tile("r1b", 1, 2), tile("r2b", 2, 5)};
  const auto n = accessibleMap::list(tiles, "Oncology");
  EXPECT_EQ(n.key, accessibleMap::kKey);
  EXPECT_EQ(n.role, platform::accessibility::Role::List);
  EXPECT_EQ(n.name, "Oncology");
  // The unplaced story counts among the six but adds no ring. Its ring 0 must sort last, not
  // first.
  EXPECT_EQ(n.description, "6 stories on 3 rings");
  std::vector<std::string> keys;
  for (const auto& c : n.children) keys.push_back(c.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"r1a", "r1b", "r2a", "r2b", "r3", "none"}));
  EXPECT_EQ(n.children[0].name, "Story r1a");
  EXPECT_EQ(n.children[0].role, platform::accessibility::Role::ListItem);
  EXPECT_EQ(n.children[0].description, "Ring 1 of 3.");

  // An empty name falls back to "Stories", one story takes the singular, and an empty list drops
  // the ring part. A note is joined on after a full stop.
  const auto one = accessibleMap::list({tile("a", 1, 0)}, "");
  EXPECT_EQ(one.name, "Stories");
  EXPECT_EQ(one.description, "1 story on 1 ring");
  EXPECT_EQ(accessibleMap::list({}, "Empty").description, "0 stories");
  EXPECT_EQ(accessibleMap::list({tile("a", 1, 0)}, "x", "3 stories left out by muted words").description,
            "1 story on 1 ring. 3 stories left out by muted words");
}

TEST(AccessibleMap, PressingAStoryOpensItAndOnlyStoriesThatOpenOfferIt) {
  std::vector<std::string> opened;
  auto a = tile("a", 1, 0);
  a.open = [&] { opened.push_back("a"); };
  auto b = tile("b", 1, 1);  // nothing to open it with
  // Passed in reverse: `a` has order 0 and `b` order 1, so `a` must come out as child 0.
  const auto n = accessibleMap::list({b, a}, "x");
  ASSERT_EQ(n.children[0].actions.size(), 1u);
  EXPECT_EQ(n.children[0].actions[0].first, platform::accessibility::Action::Press);
  n.children[0].actions[0].second();
  EXPECT_EQ(opened, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(n.children[1].actions.empty());
}

}  // namespace
