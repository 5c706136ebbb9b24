// The one line that says why a tile sits on its ring, and the muted words' count.
#include "map/whyHere.h"

#include <gtest/gtest.h>

namespace {

TEST(WhyHere, OneLineNamesTheMatchedKeywordsAndTheRing) {
  struct Case {
    std::vector<std::string> matched;
    int ring, rings;
    std::string line;
  } cases[] = {
      {{"biosimilars", "adalimumab"}, 2, 4, "matched: biosimilars, adalimumab \xc2\xb7 ring 2 of 4 by relevance"},
      {{"Monoclonal Antibodies"}, 1, 1, "matched: Monoclonal Antibodies \xc2\xb7 ring 1 of 1 by relevance"},
      // From a server that does not name them: the ring alone.
      {{}, 3, 4, "ring 3 of 4 by relevance"},
      // Never a ring past the last, nor before the first.
      {{}, 5, 4, "ring 5 of 5 by relevance"},
      {{}, 0, 2, "ring 1 of 2 by relevance"},
  };
  for (const auto& c : cases) EXPECT_EQ(whyHere::line(c.matched, c.ring, c.rings), c.line);
}

TEST(WhyHere, TheMapSaysHowManyMutedWordsLeftOutOnlyWhenTheServerSaysSome) {
  const std::pair<std::optional<int>, std::string> cases[] = {{std::nullopt, ""},
                                                              {0, ""},
                                                              {1, "1 story left out by muted words"},
                                                              {12, "12 stories left out by muted words"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(whyHere::leftOutText(n), text);
}

}  // namespace
