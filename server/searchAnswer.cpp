#include "server/searchAnswer.h"

#include <algorithm>
#include <unordered_set>

#include "server/matchExpression.h"

namespace orvena::server {
namespace {

std::vector<std::int64_t> idsOf(const std::vector<SearchHit>& hits) {
  std::vector<std::int64_t> ids;
  for (const auto& h : hits) ids.push_back(h.story.id);
  return ids;
}

// The ranking without the stories holding a muted entry. The store ranks the same way for any
// count, so a longer list only adds stories below those already seen. Stories are looked up
// a few more than still wanted at a time: none below the last one sent needs looking up.
SearchAnswer withoutMuted(const StoryStore& store, const SearchRequest& request) {
  SearchAnswer answer;
  answer.leftOut = 0;
  const std::size_t wanted = static_cast<std::size_t>(std::max(request.count, 0));
  if (wanted == 0) return answer;
  SearchRequest longer = request;
  longer.count = std::min(kMaxMutedScan, request.count + 10);
  std::vector<SearchHit> ranked = store.search(longer);
  std::size_t next = 0;  // the first story not yet sorted out
  for (;;) {
    while (answer.hits.size() < wanted && next < ranked.size()) {
      const std::size_t end = std::min(ranked.size(), next + (wanted - answer.hits.size()) + 4);
      std::vector<std::int64_t> batch;
      for (std::size_t i = next; i < end; ++i) batch.push_back(ranked[i].story.id);
      std::unordered_set<std::int64_t> muted;
      for (const auto& entry : request.muted)
        for (std::int64_t id : store.holding(entry, batch)) muted.insert(id);
      for (; next < end && answer.hits.size() < wanted; ++next) {
        if (muted.count(ranked[next].story.id))
          ++*answer.leftOut;
        else
          answer.hits.push_back(ranked[next]);
      }
    }
    const bool exhausted = ranked.size() < static_cast<std::size_t>(longer.count);
    if (answer.hits.size() == wanted || exhausted || longer.count >= kMaxMutedScan) return answer;
    longer.count = std::min(kMaxMutedScan, longer.count * 4);
    ranked = store.search(longer);
  }
}

}  // namespace

SearchAnswer answerSearch(const StoryStore& store, const SearchRequest& request) {
  SearchAnswer answer;
  if (request.muted.empty())
    answer.hits = store.search(request);
  else
    answer = withoutMuted(store, request);
  answer.matched.assign(answer.hits.size(), {});
  std::vector<std::string> keywords;  // with words, each once
  for (const auto& k : request.keywords)
    if (!keywordWords(k).empty() && std::find(keywords.begin(), keywords.end(), k) == keywords.end()) keywords.push_back(k);
  // Every story found holds a keyword: with one, nothing needs looking up.
  if (keywords.size() == 1) {
    for (auto& m : answer.matched) m = keywords;
    return answer;
  }
  if (!answer.hits.empty()) {
    const std::vector<std::int64_t> ids = idsOf(answer.hits);
    for (const auto& keyword : keywords) {
      std::vector<std::int64_t> holding = store.holding(keyword, ids);
      std::sort(holding.begin(), holding.end());
      for (std::size_t i = 0; i < answer.hits.size(); ++i)
        if (std::binary_search(holding.begin(), holding.end(), answer.hits[i].story.id))
          answer.matched[i].push_back(keyword);
    }
  }
  return answer;
}

}  // namespace orvena::server
