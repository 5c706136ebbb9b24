#pragma once
// One search of the current Insight at a time: the request, its time-out on the frame clock,
// and the answer kept until the map draws it. The flag `searching` is the map's shared one.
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
    std::function<bool()> mapBuilt;                     // on show, or kept beneath the help screen
    std::function<void()> connectionFailed;             // the map lets fading tiles come back
    std::function<void(const Document&)> resultsArrived;  // kept as the stored response too
  };
  static std::shared_ptr<Search> create(Client c) { return std::shared_ptr<Search>(new Search(std::move(c))); }

  platform::timer::Id searchTimeoutTimer = 0;
  double searchTimeout = 15000;
  int numItemsToShow = 20;
  Document pendingResponse;
  std::string lastUrl;

  // Sends the search for the Insight (the caller has made the map's own preparations).
  void send(const insight::InsightPtr& in, const std::string& site);
  // The map ended or was rebuilt: no answer is awaited any more.
  void stop();

  void networkListener(const std::weak_ptr<insight::Insight>& sentFor, const platform::net::Response& r);
  void onSearchTimeout(const std::weak_ptr<insight::Insight>& armedFor);

 private:
  explicit Search(Client c) : client_(std::move(c)) {}
  bool isCurrent(const std::weak_ptr<insight::Insight>& tag) const;
  Client client_;
  std::weak_ptr<insight::Insight> timeoutFor_;
};

// The status box's words for an answer that cannot be drawn, shown with NO_CONNECTION, whose
// tap retries the search.
inline constexpr const char* kAnswerTooLargeText = "The server's answer was too large.\n\nPlease tap to try again.";
inline constexpr const char* kNotSearchAnswerText = "Unexpected answer from server!\n\nPlease tap to try again.";

// 3, 10 or 20.
int itemsToShow(insight::NumItems numItems);

}  // namespace search
