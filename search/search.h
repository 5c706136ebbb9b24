#pragma once
// One search of the current Insight at a time: the request, its time-out on the frame clock,
// and the answer kept until the map draws it. It reports how the search goes to its client (the
// map), which decides what the status box says and what the map shows.
#include <functional>
#include <memory>
#include <string>

#include "insights/insight.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "search/searchResponse.h"

namespace search {

class Search : public std::enable_shared_from_this<Search> {
 public:
  // What the map decides and does around a search.
  struct Client {
    std::function<insight::InsightPtr()> currentInsight;
    std::function<bool()> awaiting;  // the client still waits for an answer (none is drawn otherwise)
    std::function<void()> sent;      // a search is out
    std::function<void()> timedOut;  // no answer within the time-out
    std::function<void(const Document&)> resultsArrived;    // also held in pendingResponse
    std::function<void(platform::net::Failure)> failed;     // an answer came that cannot be drawn
    std::function<void()> settled;   // an answer came, awaited or not: no search is out
  };
  static std::shared_ptr<Search> create(Client c) { return std::shared_ptr<Search>(new Search(std::move(c))); }

  platform::timer::Id searchTimeoutTimer = 0;
  double searchTimeout = 15000;
  int numItemsToShow = 20;
  Document pendingResponse;
  std::string lastUrl;

  // Sends the search for the Insight (the caller has made its own preparations).
  void send(const insight::InsightPtr& in, const std::string& site);
  // The client ended or was rebuilt: no answer is awaited any more.
  void stop();

  void networkListener(const std::weak_ptr<insight::Insight>& sentFor, const platform::net::Response& r);
  void onSearchTimeout(const std::weak_ptr<insight::Insight>& armedFor);

 private:
  explicit Search(Client c) : client_(std::move(c)) {}
  bool isCurrent(const std::weak_ptr<insight::Insight>& tag) const;
  Client client_;
  std::weak_ptr<insight::Insight> timeoutFor_;
};

// The status box's words for an answer that cannot be drawn, which the map shows with NO_CONNECTION
// (its tap retries the search).
inline constexpr const char* kAnswerTooLargeText = "The server's answer was too large.\n\nPlease tap to try again.";
inline constexpr const char* kNotSearchAnswerText = "Unexpected answer from server!\n\nPlease tap to try again.";

// 3, 10 or 20.
int itemsToShow(insight::NumItems numItems);

}  // namespace search
