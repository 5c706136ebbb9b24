// The keywords each story matched, and muted entries, through both stores over loopback.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "server/documents.h"
#include "server/searchAnswer.h"
#include "server/searchRequest.h"
#include "testSupport.h"

namespace orvena::server {
namespace {

using testing::appEscape;
using testing::httpGet;
using testing::story;

constexpr std::int64_t T0 = 1'780'000'000;

std::vector<StoryInput> corpus() {
  return {
      story("both", "Biosimilars of adalimumab reach Europe", "Two biosimilars launch.", "<p>Prices fall.</p>",
            Category::News, MediaType::Web, T0 + 100),
      story("accented", "Adalimumab and the Café study", "Résumé of a biosimilar trial.", "<p>Notes.</p>",
            Category::Science, MediaType::Web, T0 + 200),
      story("only-content", "Weekly roundup", "Notes from the week.", "<p>One item on <b>adalimumab</b> pricing.</p>",
            Category::Resources, MediaType::Podcasts, T0 + 300),
      story("psoriasis", "Psoriasis plaques clear on tarlizumab", "Phase 3 PASI90.", "<p>Skin clears.</p>",
            Category::Science, MediaType::Blogs, T0 + 400),
      story("gossip", "Adalimumab maker in celebrity gossip", "Celebrity news.", "<p>Gossip and rumours.</p>",
            Category::News, MediaType::Twitter, T0 + 500),
      story("layoffs", "Biosimilars firm announces layoffs", "Jobs cut.", "<p>Restructuring.</p>", Category::Jobs,
            MediaType::Web, T0 + 600),
  };
}

std::string request(const std::vector<std::string>& keywords, const std::string& extra, int count = 20) {
  std::string q = "/search/single/entry/?number_of_results=" + std::to_string(count) + "&ordering=mostrelevant";
  const char* keys[] = {"qa", "qb", "qc"};
  for (std::size_t i = 0; i < keywords.size(); ++i) q += std::string("&") + keys[i] + "=" + appEscape(keywords[i]);
  return q + "&categories=&mediatypes=&date_from=&date_to=" + extra;
}

class ServerWhyTest : public ::testing::TestWithParam<testing::StoreKind>, protected testing::ServedStore {
 protected:
  void SetUp() override {
    if (auto why = start(GetParam(), corpus())) GTEST_SKIP() << *why;
  }

  pugi::xml_node channel(const std::string& target) {
    auto a = httpGet(port, target);
    EXPECT_EQ(a.status, 200) << target << "\n" << a.body;
    EXPECT_TRUE(testing::parseLikeTheApp(a.body, doc)) << target << "\n" << a.body;
    return doc.document_element().child("channel");
  }
  // slug: the keywords it matched, in the request's order; in the answer's order.
  std::vector<std::pair<std::string, std::vector<std::string>>> matchedOf(pugi::xml_node ch) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (auto item : ch.children("item")) {
      std::string guid = item.child_value("guid");
      std::vector<std::string> keywords;
      for (auto k : item.child("why:matched").children("why:keyword")) keywords.emplace_back(k.child_value());
      out.emplace_back(guid.substr(guid.rfind('/') + 1), keywords);
    }
    return out;
  }
  pugi::xml_document doc;
};

INSTANTIATE_TEST_SUITE_P(Stores, ServerWhyTest, ::testing::ValuesIn(testing::kStoreKinds),
                         [](const auto& info) { return testing::storeKindName(info.param); });

using Matched = std::vector<std::pair<std::string, std::vector<std::string>>>;

TEST_P(ServerWhyTest, EachItemNamesTheKeywordsItMatched) {
  struct Case {
    std::vector<std::string> keywords;
    Matched expected;
  };
  const Case cases[] = {
      // Stems, case and accents as search matches them; the keyword as the app sent it.
      {{"Biosimilars", "ADALIMUMAB"},
       {{"both", {"Biosimilars", "ADALIMUMAB"}},
        {"accented", {"Biosimilars", "ADALIMUMAB"}},
        {"layoffs", {"Biosimilars"}},
        {"gossip", {"ADALIMUMAB"}},
        {"only-content", {"ADALIMUMAB"}}}},
      {{"cafe resume"}, {{"accented", {"cafe resume"}}}},
      // A keyword without words matches nothing and is named nowhere; a repeat is named once.
      {{"--", "psoriasis", "psoriasis"}, {{"psoriasis", {"psoriasis"}}}},
      {{"plaques tarlizumab", "nothing-like-it"}, {{"psoriasis", {"plaques tarlizumab"}}}},
  };
  for (const auto& c : cases) {
    auto ch = channel(request(c.keywords, ""));
    EXPECT_EQ(matchedOf(ch), c.expected) << c.keywords[0];
  }
  // Most recent first with no keyword: nothing to name.
  for (const auto& [slug, keywords] : matchedOf(channel(request({}, "")))) EXPECT_TRUE(keywords.empty()) << slug;
}

TEST_P(ServerWhyTest, MutedEntriesLeaveStoriesOutAndAreCounted) {
  struct Case {
    std::vector<std::string> keywords;
    std::string muted;  // before the app's escaping
    int count;
    std::set<std::string> holders;  // the stories that hold a muted entry
    bool countSent;
  };
  const Case cases[] = {
      {{"adalimumab"}, "gossip", 20, {"gossip"}, true},
      // Whole entries: a story must hold every word of one; stems, case and accents as search.
      {{"adalimumab"}, "celebrity,rumour", 20, {"gossip"}, true},
      {{"adalimumab"}, "celebrity pricing", 20, {}, true},
      {{"biosimilar"}, "CAF\xc3\x89,LAYOFF", 20, {"accented", "layoffs"}, true},
      // Stories further down take the muted ones' places; those below the last one sent are not counted.
      {{"adalimumab"}, "europe", 1, {"both"}, true},
      {{"adalimumab"}, "europe", 2, {"both"}, true},
      {{"adalimumab", "biosimilars"}, "europe,cafe", 1, {"both", "accented"}, true},
      // With no keyword, the most recent stories less the muted ones.
      {{}, "biosimilars", 2, {"both", "accented", "layoffs"}, true},
      // Entries without words mute nothing, and the count is not sent.
      {{"adalimumab"}, ",--,", 20, {}, false},
  };
  for (const auto& c : cases) {
    // What the answer must be: the old ranking less the holders; counted, those above the last one sent.
    std::vector<std::string> expected;
    std::size_t leftOut = 0;
    for (const auto& [slug, keywords] : matchedOf(channel(request(c.keywords, "")))) {
      if (expected.size() == static_cast<std::size_t>(c.count)) break;
      if (c.holders.count(slug))
        ++leftOut;
      else
        expected.push_back(slug);
    }
    auto ch = channel(request(c.keywords, "&muted=" + appEscape(c.muted), c.count));
    std::vector<std::string> slugs;
    for (const auto& [slug, keywords] : matchedOf(ch)) slugs.push_back(slug);
    EXPECT_EQ(slugs, expected) << c.muted << " " << c.count;
    EXPECT_EQ(bool(ch.child("why:muted")), c.countSent) << c.muted;
    if (c.countSent) {
      EXPECT_EQ(ch.child_value("why:muted"), std::to_string(leftOut)) << c.muted << " " << c.count;
    }
  }
  // The holders are left out wherever they rank.
  EXPECT_EQ(matchedOf(channel(request({"adalimumab"}, "&muted=gossip"))).size(), 3u);
}

TEST_P(ServerWhyTest, MoreMutedStoriesThanOneLookDownTheRankingFinds) {
  // Twenty muted stories above the one that is not: the service looks further than its first look.
  std::vector<StoryInput> many;
  for (int i = 0; i < 40; ++i)
    many.push_back(story("muted-" + std::to_string(i), "Trial news " + std::to_string(i), "Embargoed trial.",
                         "<p>x</p>", Category::News, MediaType::Web, T0 + 1000 + i));
  many.push_back(story("kept", "Trial news kept", "Open trial.", "<p>x</p>", Category::News, MediaType::Web, T0));
  testing::TempDir other;
  auto bigStore = testing::buildIndex(testing::newStoreLocation(GetParam(), other, "many.db"), many);
  SearchRequest r;
  r.count = 1;
  r.ordering = Ordering::MostRecent;
  r.keywords = {"trial"};
  r.muted = {"embargoed"};
  SearchAnswer a = answerSearch(*bigStore, r);
  ASSERT_EQ(a.hits.size(), 1u);
  EXPECT_EQ(a.hits[0].story.slug, "kept");
  EXPECT_EQ(a.matched, std::vector<std::vector<std::string>>{{"trial"}});
  EXPECT_EQ(a.leftOut, std::optional<std::size_t>(40));
}

// Old clients ignore the new elements: taken out, with their namespace, they leave the first
// protocol's document of the same stories byte for byte.
TEST_P(ServerWhyTest, TheNewElementsTakenOutLeaveTheOldAnswerByteForByte) {
  const std::vector<std::vector<std::string>> keywordSets = {
      {"adalimumab", "biosimilars"}, {"psoriasis"}, {}, {"nothing-like-it"}, {"%", "<b>", "caf\xc3\xa9"}};
  const std::regex added("<why:(matched|muted) xmlns:why=\"urn:orvena:why\">.*?</why:\\1>");
  for (const auto& k : keywordSets) {
    for (const std::string muted : {"", "&muted=nothing-holds-this", "&muted=europe"}) {
      const std::string target = request(k, muted);
      auto a = httpGet(port, target);
      ASSERT_EQ(a.status, 200);
      auto parsed = parseSearchQuery(target.substr(target.find('?') + 1));
      ASSERT_TRUE(parsed.request);
      EXPECT_EQ(std::regex_replace(a.body, added, ""), resultsDocument(answerSearch(*store, *parsed.request).hits, served->base()))
          << target;
      EXPECT_EQ(a.body.find("<why:muted") != std::string::npos, !muted.empty()) << target;
    }
  }
  // Without muted entries the hits are the store's own.
  const std::string target = request({"adalimumab"}, "");
  auto plain = parseSearchQuery(target.substr(target.find('?') + 1));
  ASSERT_TRUE(plain.request);
  std::vector<std::string> storeSlugs, answerSlugs;
  for (const auto& h : store->search(*plain.request)) storeSlugs.push_back(h.story.slug);
  for (const auto& h : answerSearch(*store, *plain.request).hits) answerSlugs.push_back(h.story.slug);
  EXPECT_EQ(answerSlugs, storeSlugs);
}

}  // namespace
}  // namespace orvena::server
