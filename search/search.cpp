#include "search/search.h"

#include "controls/retryBox.h"
#include "platform/date.h"
#include "platform/native.h"
#include "search/searchUrl.h"
#include "shell/app.h"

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
  shell::app().map.searching = true;
  retryBox::setType(retryBox::Type::Querying);
  retryBox::show(false, true);
  numItemsToShow = itemsToShow(in->numItems);
  lastUrl = buildSearchUrl(site, *in, in->getStringDateTimeWindow(), now);
  std::weak_ptr<insight::Insight> tag = in;
  platform::net::request({"GET", lastUrl, {}, {}}, [self, tag](const platform::net::Response& r) {
    if (auto s = self.lock()) s->networkListener(tag, r);
  });
}

void Search::stop() {
  shell::app().map.searching = false;
  platform::native::setActivityIndicator(false);
}

void Search::onSearchTimeout(const std::weak_ptr<insight::Insight>& armedFor) {
  searchTimeoutTimer = 0;
  if (!isCurrent(armedFor)) return;
  shell::app().map.searching = false;
  platform::native::setActivityIndicator(false);
  retryBox::setType(retryBox::Type::ServerTimeout);
}

void Search::networkListener(const std::weak_ptr<insight::Insight>& sentFor, const platform::net::Response& r) {
  // An answer for an Insight that is no longer the current one belongs to no search on show.
  if (!isCurrent(sentFor)) return;
  if (searchTimeoutTimer) {
    platform::timer::cancel(searchTimeoutTimer);
    searchTimeoutTimer = 0;
  }
  bool& searching = shell::app().map.searching;
  if (searching && client_.mapBuilt && client_.mapBuilt()) {
    using platform::net::Failure;
    Document doc = r.isError ? nullptr : parseResponse(r.text);
    // An answer that is no results document at all fails the search, as a missing one does.
    const Failure failure = r.isError ? (r.failure == Failure::None ? Failure::NoConnection : r.failure)
                            : isResultsDocument(doc) ? Failure::None
                                                     : Failure::Malformed;
    if (failure == Failure::None) {
      retryBox::hide();
      pendingResponse = std::move(doc);
      if (client_.resultsArrived) client_.resultsArrived(pendingResponse);
    } else {
      if (failure == Failure::TimedOut) retryBox::setType(retryBox::Type::ServerTimeout);
      else if (failure == Failure::TooLarge) retryBox::setType(retryBox::Type::NoConnection, kAnswerTooLargeText);
      else if (failure == Failure::Malformed) retryBox::setType(retryBox::Type::NoConnection, kNotSearchAnswerText);
      else retryBox::setType(retryBox::Type::NoConnection);
      if (client_.connectionFailed) client_.connectionFailed();
    }
  }
  searching = false;
  platform::native::setActivityIndicator(false);
}

}  // namespace search
