// HTTP over loopback: asynchronous requests on the event thread, the bounded blocking GET, and
// answers that break the rules.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <optional>

#include "platform/net.h"
#include "tests/platform/hostilePeer.h"
#include "tests/platform/loopbackServer.h"
#include "tests/support/fixtures.h"

namespace {

using namespace platform;
using testing_support::EngineFixture;
using testing_support::LoopbackServer;

// Lets answers through until none is in flight (bounded in real time).
void settle(Engine& e) {
  QElapsedTimer t;
  t.start();
  while (net::inFlight() > 0 && t.elapsed() < 5000) {
    e.processEvents();
    QThread::msleep(1);
  }
}

TEST(Http, AnswersOfAnyStatusAreResponsesAndArriveOnTheEventThread) {
  EngineFixture env;
  LoopbackServer ok(LoopbackServer::Mode::Answer, 200, "<r>hello</r>");
  LoopbackServer missing(LoopbackServer::Mode::Answer, 404, "gone");
  std::vector<net::Response> got;
  const auto self = QThread::currentThread();
  bool sameThread = true;
  auto record = [&](const net::Response& r) {
    sameThread = sameThread && QThread::currentThread() == self;
    got.push_back(r);
  };
  net::request({"GET", ok.url("/search/single/entry/?qa=x%20y"), {}, ""}, record);
  EXPECT_EQ(net::inFlight(), 1);
  EXPECT_TRUE(got.empty());  // never called back before the event loop runs
  settle(*env.engine);
  net::request({"POST", missing.url("/p"), {{"X-Test", "1"}}, "body"}, record);
  settle(*env.engine);
  net::request({"GET", testing_support::kDeadProbe, {}, ""}, record);
  settle(*env.engine);

  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(sameThread);
  EXPECT_FALSE(got[0].isError);
  EXPECT_EQ(got[0].status, 200);
  EXPECT_EQ(got[0].text, "<r>hello</r>");
  EXPECT_FALSE(got[1].isError);
  EXPECT_EQ(got[1].status, 404);
  EXPECT_EQ(got[1].text, "gone");
  EXPECT_TRUE(got[2].isError);  // refused: no answer at all
  EXPECT_EQ(net::inFlight(), 0);

  EXPECT_EQ(ok.requests(), (std::vector<std::string>{"GET /search/single/entry/?qa=x%20y HTTP/1.1"}));
  EXPECT_EQ(missing.requests(), (std::vector<std::string>{"POST /p HTTP/1.1"}));
  const auto& log = env.engine->requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].method, "POST");
  EXPECT_EQ(log[1].url, missing.url("/p"));
}

TEST(Http, NoCallbackRunsOnceTheEngineHasGone) {
  LoopbackServer ok;
  bool called = false;
  {
    EngineFixture env;
    net::request({"GET", ok.url(), {}, ""}, [&](const net::Response&) { called = true; });
  }
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 200) QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

TEST(Http, BlockingGetAnswersOrGivesUpAtItsTimeOut) {
  EngineFixture env;
  LoopbackServer ok(LoopbackServer::Mode::Answer, 500, "err");
  LoopbackServer silent(LoopbackServer::Mode::Silent);
  // An answer to an earlier asynchronous request waits until the event thread is free again.
  bool asyncDone = false;
  net::request({"GET", ok.url("/async"), {}, ""}, [&](const net::Response&) { asyncDone = true; });

  const auto a = net::blockingGet(ok.url("/"), 3000);
  EXPECT_FALSE(a.isError);
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.text, "err");

  const auto b = net::blockingGet(silent.url("/"), 200);
  EXPECT_TRUE(b.isError);
  EXPECT_EQ(silent.requests().size(), 1u);  // it did ask

  EXPECT_TRUE(net::blockingGet(testing_support::kDeadProbe, 3000).isError);
  EXPECT_FALSE(asyncDone);
  settle(*env.engine);
  EXPECT_TRUE(asyncDone);
  EXPECT_EQ(env.engine->requests().size(), 4u);
}

namespace hostile = testing_support::hostile;
using testing_support::HostilePeer;

struct HostileCase {
  const char* label;
  HostilePeer::Script script;
  int timeoutMs;
  net::Failure failure;
  std::string text;  // when it counts as an answer
  friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.label; }
};

class HostileAnswers : public testing::TestWithParam<HostileCase> {};

// Each comes back once, bounded, and says what happened.
TEST_P(HostileAnswers, EndAtTheirLimitWithTheReason) {
  const auto& c = GetParam();
  EngineFixture env;
  HostilePeer peer(c.script);
  std::optional<net::Response> got;
  net::request({"GET", peer.url("/search"), {}, "", c.timeoutMs}, [&](const net::Response& r) { got = r; });
  QElapsedTimer t;
  t.start();
  while (!got && t.elapsed() < c.timeoutMs + 10000) {
    env.engine->processEvents();
    QThread::msleep(1);
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(got->failure, c.failure);
  EXPECT_EQ(got->isError, c.failure != net::Failure::None);
  if (c.failure == net::Failure::None) {
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->text, c.text);
  } else {
    EXPECT_EQ(got->text, "");
  }
  // Reading stops at the limit: far less than the oversized body was taken.
  EXPECT_LT(peer.sent(), hostile::kOversizedBytes / 2) << peer.connections() << " connections, " << t.elapsed() << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileAnswers,
    testing::Values(
        // The toolkit takes a chunk size it cannot read as the last chunk.
        HostileCase{"hugeChunkSize", hostile::hugeChunkSize, 20000, net::Failure::None, ""},
        HostileCase{"endlessHead", hostile::endlessHead, 1000, net::Failure::TimedOut, ""},
        HostileCase{"hugeHead", hostile::hugeHead, 20000, net::Failure::TooLarge, ""},
        HostileCase{"endlessBody", hostile::endlessBody, 20000, net::Failure::TooLarge, ""},
        HostileCase{"endlessChunks", hostile::endlessChunks, 20000, net::Failure::TooLarge, ""},
        HostileCase{"oversizedBody", hostile::oversizedBody, 20000, net::Failure::TooLarge, ""},
        HostileCase{"resetMidBody", hostile::resetMidBody, 20000, net::Failure::NoConnection, ""},
        HostileCase{"nulByte", hostile::nulByte, 20000, net::Failure::None, hostile::kNulBody},
        HostileCase{"slowTrickle", hostile::slowTrickle, 500, net::Failure::TimedOut, ""}),
    [](const auto& i) { return std::string(i.param.label); });

TEST(Http, ABodyAtTheLimitIsAnAnswerAndOneByteMoreIsNot) {
  EngineFixture env;
  for (std::size_t size : {net::kMaxBodyBytes, net::kMaxBodyBytes + 1}) {
    SCOPED_TRACE(size);
    HostilePeer peer([size](HostilePeer& p, int fd) {
      p.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" + std::string(size, 'x'));
    });
    std::optional<net::Response> got;
    net::request({"GET", peer.url(), {}, ""}, [&](const net::Response& r) { got = r; });
    QElapsedTimer t;
    t.start();
    while (!got && t.elapsed() < 20000) {
      env.engine->processEvents();
      QThread::msleep(1);
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->text.size(), size == net::kMaxBodyBytes ? size : 0);
    EXPECT_EQ(got->failure, size == net::kMaxBodyBytes ? net::Failure::None : net::Failure::TooLarge);
  }
}

TEST(Http, BlockingGetKeepsTheSameLimits) {
  EngineFixture env;
  HostilePeer endless(hostile::endlessBody), trickle(hostile::slowTrickle);
  EXPECT_EQ(net::blockingGet(endless.url(), 20000).failure, net::Failure::TooLarge);
  EXPECT_EQ(net::blockingGet(trickle.url(), 300).failure, net::Failure::TimedOut);
}

}  // namespace
