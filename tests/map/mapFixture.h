#pragma once
// The app in the simulator with its search service replaced by a scripted peer, and results
// documents built from a few story lines.
#include <QElapsedTimer>
#include <QThread>

#include <memory>
#include <string>
#include <vector>

#include "platform/json.h"
#include "tests/support/appFixture.h"
#include "tests/support/scriptedPeer.h"

namespace testing_support {

struct Story {
  std::string title, category = "news", media = "web", updated = "2026-12-20T10:00:00";
  std::string guid{};  // default: from the title
};

inline std::string results(const std::vector<Story>& stories) {
  std::string s = "<rss><channel><title>results</title>";
  int i = 0;
  for (const auto& st : stories) {
    const std::string guid = st.guid.empty() ? "http://search.test/doc/" + std::to_string(++i) : st.guid;
    s += "<item><title>" + st.title + "</title><description>about " + st.title + "</description><link>" + guid +
         "/page</link><guid>" + guid + "</guid><atom:updated>" + st.updated +
         "</atom:updated><dodid:qascore>0.5</dodid:qascore><dodid:shorturl>http://s.test/" + std::to_string(i) +
         "</dodid:shorturl><dodid:categories><dodid:category><dodid:description>" + st.category +
         "</dodid:description></dodid:category></dodid:categories><dodid:mediatype><dodid:description>" + st.media +
         "</dodid:description></dodid:mediatype></item>";
  }
  return s + "</channel></rss>";
}

inline std::vector<Story> stories(int n, const std::string& prefix = "Story") {
  static const char* cats[] = {"news", "science", "patient", "resources", "jobs"};
  static const char* media[] = {"web", "twitter", "blogs", "youtube", "podcasts"};
  std::vector<Story> out;
  for (int i = 0; i < n; ++i) {
    Story s;
    s.title = prefix + " " + std::to_string(i + 1);
    s.category = cats[i % 5];
    s.media = media[(i / 5) % 5];
    s.guid = "http://search.test/" + prefix + "/" + std::to_string(i + 1);
    out.push_back(s);
  }
  return out;
}

struct MapApp : App {
  std::unique_ptr<ScriptedPeer> peer;

  // edition: fields over the test's own.
  sim::Simulator& startWith(std::unique_ptr<ScriptedPeer> p, const platform::Json& edition = platform::Json::object()) {
    peer = std::move(p);
    return startAt(peer ? peer->host() : "127.0.0.1:9", edition);
  }
  // With the search service at host, which the test runs itself.
  sim::Simulator& startAt(const std::string& host, const platform::Json& edition = platform::Json::object()) {
    auto o = options();
    o.edition = platform::Json{{"probeURL", kDeadProbe}, {"serverName", host}};
    o.edition->update(edition);
    return start(o);
  }
  // Lets network events through until cond holds or a real-time limit passes.
  template <class F>
  bool pump(F cond, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
      if (t.elapsed() > ms) return false;
      sim->engine().processEvents();
      QThread::msleep(1);
    }
    return true;
  }
  void openInsight(int slot) {
    const auto s = dump()["mainMenu"]["slots"][slot];
    sim->tap(s["x"].get<double>(), s["y"].get<double>());
  }
  platform::Json map() const { return dump()["map"]; }
  std::size_t tiles() const { return map()["tiles"].size(); }
  // Opens the Insight, answers its search and waits for the tiles.
  bool openWithResults(int slot, std::size_t requestIndex, const std::string& body) {
    openInsight(slot);
    if (!pump([&] { return peer->count() > requestIndex; })) return false;
    peer->answer(requestIndex, body);
    return pump([&] {
      sim->frames(1);
      return tiles() > 0 || dump()["statusBox"]["type"] == "BAD_SEARCH" || !map()["searching"].get<bool>();
    });
  }
};

}  // namespace testing_support
