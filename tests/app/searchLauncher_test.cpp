#include "app/searchLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "tests/app/launcherTesting.h"
#include "tests/platform/loopbackServer.h"


using namespace searchLauncher;

namespace {

struct EndpointCase {
  const char* serverName;
  const char* host;  // nullptr: not a loopback endpoint
  int port;
};

void PrintTo(const EndpointCase& c, std::ostream* os) { *os << '"' << c.serverName << '"'; }

class LoopbackEndpoint : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(LoopbackEndpoint, ReadsHostAndPort) {
  const auto& c = GetParam();
  const auto e = loopbackEndpoint(c.serverName);
  if (!c.host) {
    EXPECT_FALSE(e) << e->host << ":" << e->port;
    return;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->host, c.host);
  EXPECT_EQ(e->port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    ServerNames, LoopbackEndpoint,
    ::testing::Values(EndpointCase{"127.0.0.1:8642", "127.0.0.1", 8642}, EndpointCase{"localhost:9000", "localhost", 9000},
                      EndpointCase{"[::1]:8642", "::1", 8642}, EndpointCase{"127.1.2.3:1", "127.1.2.3", 1},
                      EndpointCase{"search.example:8642", nullptr, 0}, EndpointCase{"10.0.0.1:8642", nullptr, 0},
                      EndpointCase{"128.0.0.1:8642", nullptr, 0}, EndpointCase{"127.0.0.1", nullptr, 0},
                      EndpointCase{"127.0.0.1:", nullptr, 0}, EndpointCase{"127.0.0.1:0", nullptr, 0},
                      EndpointCase{"127.0.0.1:65536", nullptr, 0}, EndpointCase{"127.0.0.1:86a2", nullptr, 0},
                      EndpointCase{"127.0.0.1:99999999999", nullptr, 0}, EndpointCase{"[::1]8642", nullptr, 0},
                      EndpointCase{"", nullptr, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ServiceToStart, OnlyForTheBuiltInLoopbackServer) {
  EXPECT_TRUE(serviceToStart("127.0.0.1:8642", "127.0.0.1:8642"));
  // Configured elsewhere, even on this machine: that service is the user's own.
  EXPECT_FALSE(serviceToStart("search.example:80", "127.0.0.1:8642"));
  EXPECT_FALSE(serviceToStart("127.0.0.1:9000", "127.0.0.1:8642"));
  // A build whose default server is remote starts nothing either.
  EXPECT_FALSE(serviceToStart("search.example:80", "search.example:80"));
}

TEST(IndexOutdated, RebuiltWhenItsDayHasPassed) {
  const QDate today(2026, 12, 23);
  struct Case {
    std::optional<QDateTime> builtAt;
    bool outdated;
  } cases[] = {
      {std::nullopt, true},
      {QDateTime(today, QTime(0, 0)), false},
      {QDateTime(today, QTime(23, 59, 59)), false},
      {QDateTime(today.addDays(-1), QTime(23, 59, 59)), true},
      {QDateTime(today.addYears(-1), QTime(12, 0)), true},  // same day of another year
      {QDateTime(today.addDays(1), QTime(0, 0)), true},     // the clock was set back
  };
  for (const auto& c : cases)
    EXPECT_EQ(indexOutdated(c.builtAt, today), c.outdated) << (c.builtAt ? c.builtAt->toString(Qt::ISODate).toStdString() : "none");
}

TEST(IndexOutdated, RebuiltWhenTheServiceProgramIsNewer) {
  const QDate today(2026, 12, 23);
  const QDateTime morning(today, QTime(9, 0)), noon(today, QTime(12, 0));
  // An upgrade installed after this morning's index may not read its format.
  EXPECT_TRUE(indexOutdated(morning, today, noon));
  EXPECT_FALSE(indexOutdated(noon, today, morning));
  EXPECT_FALSE(indexOutdated(noon, today, noon));
}

QString readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct LauncherFixture : ::testing::Test {
  QTemporaryDir home;
  Places places{ORVENA_SEARCH_PATH, home.path() + "/data/orvena", home.path() + "/state/orvena"};
  int port = testing_support::freeLoopbackPort();
  std::string server = "127.0.0.1:" + std::to_string(port);
  Endpoint at{"127.0.0.1", port};
};

TEST_F(LauncherFixture, StartsTheServiceOnTheDemoIndexAndStopsIt) {
  {
    Launcher l(places);
    ASSERT_EQ(l.start(server, server), Outcome::Started) << readAll(l.logPath()).toStdString();
    EXPECT_NE(l.servicePid(), 0);
    EXPECT_TRUE(QFileInfo(l.indexPath()).size() > 0);
    EXPECT_TRUE(answers(at));
    EXPECT_TRUE(readAll(l.logPath()).contains("summary: ")) << "the demo build is logged";
    // A second app finds the service answering and starts nothing.
    Launcher second(places);
    EXPECT_EQ(second.start(server, server), Outcome::AlreadyAnswering);
    EXPECT_EQ(second.servicePid(), 0);
  }
  EXPECT_TRUE(launcher_testing::answersWithin(at, false, 3000)) << "the service outlived the app";
}

int modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The log holds every query's keywords: the folders are 0700 and the files 0600, also those an
// older version made 0755 and 0644.
TEST_F(LauncherFixture, TheUsersFoldersAndFilesAreTheirsAlone) {
  for (const QString& folder : {places.dataDir, places.stateDir}) {
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
  }
  Launcher l(places);
  {
    QFile log(l.logPath());
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(l.logPath()).constData(), 0644), 0);
  }
  ASSERT_EQ(l.start(server, server), Outcome::Started) << readAll(l.logPath()).toStdString();
  l.stop();
  ASSERT_TRUE(launcher_testing::answersWithin(at, false, 3000));
  // Today's index, as an older version left it, is kept but made private.
  ASSERT_EQ(::chmod(QFile::encodeName(l.indexPath()).constData(), 0644), 0);
  ASSERT_EQ(l.start(server, server), Outcome::Started) << readAll(l.logPath()).toStdString();
  EXPECT_FALSE(readAll(l.logPath()).contains("building the demo index")) << "the test meant a kept index";
  const struct {
    QString path;
    int mode;
  } expected[] = {{places.dataDir, 0700}, {places.stateDir, 0700}, {l.logPath(), 0600}, {l.indexPath(), 0600}};
  for (const auto& e : expected) EXPECT_EQ(modeOf(e.path), e.mode) << e.path.toStdString();
  // A rebuilt index is made private by the program that builds it.
  QFile::remove(l.indexPath());
  l.stop();
  ASSERT_TRUE(launcher_testing::answersWithin(at, false, 3000));
  ASSERT_EQ(l.start(server, server), Outcome::Started) << readAll(l.logPath()).toStdString();
  EXPECT_EQ(modeOf(l.indexPath()), 0600);
}

// The app itself makes its data folder and the documents folder in it the user's alone.
TEST(AppFolders, TheDefaultDocumentsFolderIsTheUsersAlone) {
  QTemporaryDir home;
  const QString data = home.path() + "/data";
  {
    QFile edition(home.path() + "/edition.json");
    ASSERT_TRUE(edition.open(QIODevice::WriteOnly));
    // Services elsewhere: the app starts none of its own.
    edition.write(R"({"serverName": "127.0.0.1:9", "twitterHost": "http://search.example/"})");
  }
  QProcess app;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", data);
  env.insert("XDG_STATE_HOME", home.path() + "/state");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  app.setProcessEnvironment(env);
  app.start(ORVENA_APP_PATH, {"--edition", home.path() + "/edition.json"});
  ASSERT_TRUE(app.waitForStarted(5000));
  const QString documents = data + "/orvena/documents";
  for (int i = 0; i < 300 && !QFileInfo::exists(documents + "/userInfo.json"); ++i) QThread::msleep(50);
  app.terminate();
  if (!app.waitForFinished(5000)) app.kill();
  app.waitForFinished(2000);
  ASSERT_TRUE(QFileInfo::exists(documents + "/userInfo.json")) << app.readAllStandardError().toStdString();
  EXPECT_EQ(modeOf(data + "/orvena"), 0700);
  EXPECT_EQ(modeOf(documents), 0700);
  EXPECT_EQ(modeOf(documents + "/userInfo.json"), 0600);
}

TEST_F(LauncherFixture, RebuildsTheIndexOnlyWhenItsDayHasPassed) {
  Launcher l(places);
  ASSERT_EQ(l.start(server, server), Outcome::Started);
  l.stop();
  ASSERT_TRUE(launcher_testing::answersWithin(at, false, 3000));
  const QDateTime built = QFileInfo(l.indexPath()).lastModified();

  // Built today: used as it is.
  ASSERT_EQ(l.start(server, server), Outcome::Started);
  l.stop();
  ASSERT_TRUE(launcher_testing::answersWithin(at, false, 3000));
  EXPECT_EQ(QFileInfo(l.indexPath()).lastModified(), built);

  // Built yesterday: built again.
  const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
  {
    QFile f(l.indexPath());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(yesterday, QFileDevice::FileModificationTime));
  }
  ASSERT_EQ(l.start(server, server), Outcome::Started);
  EXPECT_EQ(QFileInfo(l.indexPath()).lastModified().date(), QDate::currentDate());
}

TEST_F(LauncherFixture, StartsNothingForAServerConfiguredElsewhere) {
  Launcher l(places);
  for (const std::string& elsewhere : {std::string("search.example:80"), "127.0.0.1:" + std::to_string(testing_support::freeLoopbackPort())}) {
    EXPECT_EQ(l.start(elsewhere, server), Outcome::NotNeeded) << elsewhere;
    EXPECT_EQ(l.servicePid(), 0);
  }
  EXPECT_FALSE(QFileInfo::exists(places.dataDir)) << "nothing written for a service not started";
  EXPECT_FALSE(answers(at));
}

TEST_F(LauncherFixture, LeavesAnAnsweringServerAlone) {
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::LocalHost, quint16(port)));
  Launcher l(places);
  EXPECT_EQ(l.start(server, server), Outcome::AlreadyAnswering);
  EXPECT_EQ(l.servicePid(), 0);
  EXPECT_FALSE(QFileInfo::exists(l.indexPath()));
}

TEST_F(LauncherFixture, ReportsAServiceThatCannotStart) {
  places.program = home.path() + "/no-such-program";
  Launcher l(places);
  EXPECT_EQ(l.start(server, server), Outcome::Failed);
  EXPECT_EQ(l.servicePid(), 0);
  EXPECT_FALSE(answers(at));
}

TEST_F(LauncherFixture, TheServiceStopsWhenTheAppCrashes) {
  QProcess app;
  app.start(ORVENA_CRASH_PROBE, {places.program, places.dataDir, places.stateDir, QString::number(port)});
  ASSERT_TRUE(app.waitForFinished(30000));
  EXPECT_EQ(app.exitStatus(), QProcess::CrashExit) << app.readAllStandardError().toStdString();
  const qint64 pid = app.readAllStandardOutput().trimmed().toLongLong();
  ASSERT_GT(pid, 0) << readAll(places.stateDir + "/search.log").toStdString();
  EXPECT_TRUE(launcher_testing::answersWithin(at, false, 5000)) << "the service outlived the crashed app";
  if (answers(at)) ::kill(pid_t(pid), SIGKILL);
}

}  // namespace
