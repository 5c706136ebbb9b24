// HTTP over loopback: asynchronous requests on the event thread and the bounded blocking GET.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "platform/net.h"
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

}  // namespace
