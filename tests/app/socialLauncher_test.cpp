// The stand-in social services beside the desktop app: started only for the built-in
// loopback hosts, given the edition's keys down a pipe, and stopped with it.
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
    EXPECT_EQ(QFileInfo(l.logPath()).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(QFileInfo(state).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    Launcher second(ORVENA_SOCIAL_PATH, state);
    EXPECT_EQ(second.start(host, host, keys), Outcome::AlreadyAnswering);
  }
  EXPECT_TRUE(launcher_testing::answersWithin(at, false, 3000)) << "the stand-ins outlived the app";
}

// The keys go to the stand-in down its standard input: nothing holds them on disk while it
// starts, when a killed app could not remove it.
TEST(SocialLauncher, TheKeysNeverLieOnDisk) {
  QTemporaryDir home;
  const QString state = home.path() + "/state";
  // A stand-in that notes what the state folder holds while it starts, and what it was given.
  const QString program = home.path() + "/stand-in";
  {
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\nls -A '" + state + "' > '" + home.path() + "/seen'\ncat > '" + home.path() +
                  "/given'\n").toUtf8());
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  const std::string host = "http://127.0.0.1:" + std::to_string(testing_support::freeLoopbackPort()) + "/twitter/";
  Launcher l(program, state);
  EXPECT_EQ(l.start(host, host, Keys{"key", "tw-secret", "likey", "li-secret", "fbid"}), Outcome::Failed);
  QFile seen(home.path() + "/seen"), given(home.path() + "/given");
  ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
  ASSERT_TRUE(given.open(QIODevice::ReadOnly));
  EXPECT_EQ(seen.readAll().trimmed().toStdString(), "social.log");
  const QByteArray keys = given.readAll();
  for (const char* secret : {"tw-secret", "li-secret"}) EXPECT_TRUE(keys.contains(secret)) << keys.toStdString();

  // The file an older version left is removed at the next start, whether it starts anything or not.
  for (const std::string& twitterHost : {std::string("https://api.twitter.example/"), host}) {
    QFile old(state + "/social-keys.json");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    Launcher next(program, state);
    next.start(twitterHost, host, Keys{});
    EXPECT_FALSE(QFileInfo::exists(old.fileName())) << twitterHost;
  }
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
