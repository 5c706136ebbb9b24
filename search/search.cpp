#include "search/search.h"

#include "platform/date.h"
#include "platform/native.h"
#include "search/searchUrl.h"

namespace search {

int itemsToShow(insight::NumItems numItems) {
  if (numItems == insight::NumItems::Three) return 3;
  if (numItems == insight::NumItems::Ten) return 10;
  return 20;
}

bool Search::isCurrent(const std::weak_ptr<insight::Insight>& tag) const {
  auto in = tag.lock();
  return in && client_.currentInsight && in == client_.currentInsight();
}

void Search::send(const insight::InsightPtr& in, const std::string& site) {
  const auto now = platform::DateTime::now();
  std::weak_ptr<Search> self = weak_from_this();
  // A time-out armed for another Insight's search would cut this one short or never fire for it.
  if (searchTimeoutTimer && !isCurrent(timeoutFor_)) {
    platform::timer::cancel(searchTimeoutTimer);
    searchTimeoutTimer = 0;
  }
  if (!searchTimeoutTimer) {
    timeoutFor_ = in;
    std::weak_ptr<insight::Insight> tag = in;
    searchTimeoutTimer = platform::timer::performWithDelay(searchTimeout, [self, tag]() {
      if (auto s = self.lock()) s->onSearchTimeout(tag);
    });
  }
  if (client_.sent) client_.sent();
  numItemsToShow = itemsToShow(in->numItems);
  lastUrl = buildSearchUrl(site, *in, in->getStringDateTimeWindow(), now);
  std::weak_ptr<insight::Insight> tag = in;
  platform::net::request({"GET", lastUrl, {}, {}}, [self, tag](const platform::net::Response& r) {
    if (auto s = self.lock()) s->networkListener(tag, r);
  });
}

void Search::stop() {
  platform::native::setActivityIndicator(false);
}

void Search::onSearchTimeout(const std::weak_ptr<insight::Insight>& armedFor) {
  searchTimeoutTimer = 0;
  if (!isCurrent(armedFor)) return;
  platform::native::setActivityIndicator(false);
  if (client_.timedOut) client_.timedOut();
}

void Search::networkListener(const std::weak_ptr<insight::Insight>& sentFor, const platform::net::Response& r) {
  // An answer for an Insight that is no longer the current one belongs to no search on show.
  if (!isCurrent(sentFor)) return;
  if (searchTimeoutTimer) {
    platform::timer::cancel(searchTimeoutTimer);
    searchTimeoutTimer = 0;
  }
  if (client_.awaiting && client_.awaiting()) {
    using platform::net::Failure;
    Document doc = r.isError ? nullptr : parseResponse(r.text);
    // An answer that is no results document at all fails the search, as a missing one does.
    const Failure failure = r.isError ? (r.failure == Failure::None ? Failure::NoConnection : r.failure)
                            : isResultsDocument(doc) ? Failure::None
                                                     : Failure::Malformed;
    if (failure == Failure::None) {
      pendingResponse = std::move(doc);
      if (client_.resultsArrived) client_.resultsArrived(pendingResponse);
    } else if (client_.failed) {
      client_.failed(failure);
    }
  }
  if (client_.settled) client_.settled();
  platform::native::setActivityIndicator(false);
}

}  // namespace search
