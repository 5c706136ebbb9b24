// The stand-in social services beside the desktop app: started only for the built-in
// loopback hosts, given the edition's keys in a file that does not stay, and stopped with it.
#include "app/socialLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/app/launcherTesting.h"
#include "tests/platform/loopbackServer.h"

using namespace socialLauncher;

namespace {

TEST(SocialEndpoint, OnlyPlainHttpOnLoopbackWithAPort) {
  struct Case {
    const char* url;
    const char* host;  // nullptr: none
    int port;
  } cases[] = {
      {"http://127.0.0.1:8643/twitter/", "127.0.0.1", 8643}, {"http://localhost:9000", "localhost", 9000},
      {"http://[::1]:8643/linkedin/", "::1", 8643},          {"https://127.0.0.1:8643/twitter/", nullptr, 0},
      {"http://api.twitter.example/1.1/", nullptr, 0},       {"http://127.0.0.1/twitter/", nullptr, 0},
      {"127.0.0.1:8643", nullptr, 0},                        {"", nullptr, 0},
  };
  for (const auto& c : cases) {
    const auto e = endpointOf(c.url);
    ASSERT_EQ(bool(e), c.host != nullptr) << c.url;
    if (!e) continue;
    EXPECT_EQ(e->host, c.host) << c.url;
    EXPECT_EQ(e->port, c.port) << c.url;
  }
}

TEST(SocialLauncher, StartsTheStandInsForTheBuiltInHostsAndStopsThem) {
  QTemporaryDir home;
  const QString state = home.path() + "/state/orvena";
  const int port = testing_support::freeLoopbackPort();
  const std::string host = "http://127.0.0.1:" + std::to_string(port) + "/twitter/";
  const Endpoint at{"127.0.0.1", port};
  const Keys keys{"key", "secret", "likey", "lisecret", "fbid"};
  {
    Launcher l(ORVENA_SOCIAL_PATH, state);
    // An edition that names other hosts relies on other services.
    EXPECT_EQ(l.start("https://api.twitter.example/", host, keys), Outcome::NotNeeded);
    EXPECT_FALSE(QFileInfo::exists(state));
    ASSERT_EQ(l.start(host, host, keys), Outcome::Started);
    EXPECT_NE(l.servicePid(), 0);
    EXPECT_TRUE(searchLauncher::answers(at));
    EXPECT_EQ(QDir(state).entryList({"*.json"}, QDir::Files), QStringList()) << "the keys file stays behind";
    EXPECT_TRUE(QFileInfo(l.logPath()).size() > 0);
    Launcher second(ORVENA_SOCIAL_PATH, state);
    EXPECT_EQ(second.start(host, host, keys), Outcome::AlreadyAnswering);
  }
  EXPECT_TRUE(launcher_testing::answersWithin(at, false, 3000)) << "the stand-ins outlived the app";
}

TEST(SocialLauncher, ReportsAProgramThatCannotStart) {
  QTemporaryDir home;
  const std::string host = "http://127.0.0.1:" + std::to_string(testing_support::freeLoopbackPort()) + "/twitter/";
  Launcher l(home.path() + "/no-such-program", home.path() + "/state");
  EXPECT_EQ(l.start(host, host, Keys{}), Outcome::Failed);
  EXPECT_EQ(l.servicePid(), 0);
  EXPECT_EQ(QDir(home.path() + "/state").entryList({"*.json"}, QDir::Files), QStringList());
}

}  // namespace
