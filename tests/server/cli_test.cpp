// The orvena-search program as the run command uses it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "postgresServer.h"
#include "testSupport.h"

extern char** environ;

namespace orvena::server {
namespace {

const std::string kBinary = ORVENA_SEARCH_BINARY;
const std::string kFixtures = ORVENA_SERVER_FIXTURES;

// The program running with its standard output and error going to a file.
class Program {
 public:
  Program(const std::vector<std::string>& args, const std::string& output) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kBinary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, kBinary.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

  // The exit code, or none when the program has not ended within the limit or was killed.
  std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!status_) {
      int st = 0;
      pid_t r = ::waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        status_ = st;
        break;
      }
      if (std::chrono::steady_clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

int run(const std::vector<std::string>& args, const std::string& output) {
  Program p(args, output);
  return p.wait().value_or(-1);
}

// Starts `serve` on any free port and returns the port it reports, or -1.
int startServing(Program& serve, const std::string& log) {
  for (int i = 0; i < 500; ++i) {
    std::string text = testing::readFile(log);
    size_t at = text.find(" on http://127.0.0.1:");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      int port = std::atoi(text.c_str() + at + 21);
      if (testing::httpGet(port, "/").status == 200) return port;
    }
    if (serve.wait(std::chrono::milliseconds(0))) return -1;  // it ended
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// Local addresses (as hex "address:port") of the listening TCP sockets on the port.
std::vector<std::string> listeners(int port) {
  std::vector<std::string> out;
  char hexPort[8];
  std::snprintf(hexPort, sizeof hexPort, "%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (state == "0A" && local.size() > 5 && local.substr(local.size() - 4) == hexPort) out.push_back(local);
    }
  }
  return out;
}

void sql(const std::string& path, const std::string& statements) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

class ServerProgramTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string out = dir.file("output.txt");
  std::string db = dir.file("demo.db");
};

TEST_F(ServerProgramTest, DemoServeAndStopOnSigterm) {
  std::filesystem::create_directory(dir.file("corpus"));
  std::filesystem::copy_file(kFixtures + "/corpus.jsonl", dir.file("corpus/stories.jsonl"));
  // A demo index holds exactly the corpus, whatever the file held before.
  testing::writeFile(db, "an older file in the way");
  ASSERT_EQ(run({"demo", "--db", db, "--corpus", dir.file("corpus")}, out), 0) << testing::readFile(out);
  EXPECT_NE(testing::readFile(out).find("summary: 2 added"), std::string::npos) << testing::readFile(out);
  EXPECT_FALSE(std::filesystem::exists(db + ".building"));
  EXPECT_EQ(openSqliteStore(db)->storyCount(), 2u);

  std::string log = dir.file("serve.txt");
  Program serve({"serve", "--db", db, "--port", "0"}, log);
  int port = startServing(serve, log);
  ASSERT_GT(port, 0) << testing::readFile(log);
  auto a = testing::httpGet(port, "/search/single/entry/?number_of_results=20&ordering=mostrelevant&qa=Three%20days"
                                  "&categories=&mediatypes=");
  EXPECT_EQ(a.status, 200);
  EXPECT_NE(a.body.find("/story/jsonl-dated</guid>"), std::string::npos) << a.body;
  // Listening on 127.0.0.1 only.
  auto sockets = listeners(port);
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_EQ(sockets[0].substr(0, 9), "0100007F:");

  ASSERT_EQ(::kill(serve.pid(), SIGTERM), 0);
  EXPECT_EQ(serve.wait(std::chrono::seconds(10)), 0);
  std::string text = testing::readFile(log);
  EXPECT_NE(text.find("GET /search/single/entry/?number_of_results=20"), std::string::npos) << text;
  EXPECT_NE(text.find("orvena-search: stopped"), std::string::npos) << text;
}

TEST_F(ServerProgramTest, Ingest) {
  testing::writeFile(dir.file("manifest.json"),
                     R"({"sources": [{"file": ")" + kFixtures + R"(/pharma.rss", "mediatype": "web"}]})");
  ASSERT_EQ(run({"ingest", "--db", db, dir.file("manifest.json")}, out), 0) << testing::readFile(out);
  std::string text = testing::readFile(out);
  EXPECT_NE(text.find("summary: 4 added, 0 updated, 0 unchanged, 5 skipped"), std::string::npos) << text;
  EXPECT_NE(text.find("stories/s"), std::string::npos) << text;
  ASSERT_EQ(run({"ingest", "--db", db, dir.file("manifest.json")}, out), 0);
  EXPECT_NE(testing::readFile(out).find("summary: 0 added, 0 updated, 4 unchanged"), std::string::npos);
}

TEST_F(ServerProgramTest, Failures) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  testing::writeFile(dir.file("text.db"), "not an index, only text that is long enough to look like a file");
  testing::writeFile(dir.file("empty.db"), "");
  sql(dir.file("foreign.db"), "CREATE TABLE notes(text)");
  sql(dir.file("nofts.db"), "CREATE TABLE stories(id INTEGER PRIMARY KEY)");
  // An index damaged beside the journal of an interrupted ingest.
  testing::writeFile(dir.file("manifest.json"),
                     R"({"sources": [{"file": ")" + kFixtures + R"(/pharma.rss", "mediatype": "web"}]})");
  ASSERT_EQ(run({"ingest", "--db", dir.file("damaged.db"), dir.file("manifest.json")}, out), 0);
  {
    std::fstream damaged(dir.file("damaged.db"), std::ios::in | std::ios::out | std::ios::binary);
    damaged.seekp(4096);
    damaged << std::string(4096, '\xff');
  }
  testing::writeFile(dir.file("damaged.db-journal"), std::string(512, '\0'));
  const Case cases[] = {
      {{}, 2, "usage"},
      {{"launch"}, 2, "unknown command launch"},
      {{"serve"}, 2, "serve needs --db FILE"},
      {{"serve", "--db"}, 2, "lacks its value"},
      {{"serve", "--db", db, "--port", "70000"}, 2, "--port must be a number"},
      {{"serve", "--db", db, "--port", "-1"}, 2, "--port must be a number"},
      {{"serve", "--db", db, "--colour", "red"}, 2, "unknown option --colour"},
      {{"serve", "--db", dir.file("missing.db")}, 1, "no index at"},
      {{"serve", "--db", dir.file("text.db")}, 1, "is not an orvena-search index"},
      {{"serve", "--db", dir.file("empty.db")}, 1, "is not an orvena-search index (it has no stories table)"},
      {{"serve", "--db", dir.file("foreign.db")}, 1, "is not an orvena-search index (it has no stories table)"},
      {{"serve", "--db", dir.file("nofts.db")}, 1, "is not an orvena-search index (it has no stories_fts table)"},
      {{"serve", "--db", dir.file("damaged.db")}, 1, "was left by an interrupted ingest: run ingest again (the index is damaged: "},
      {{"ingest", "--db", db}, 2, "ingest needs --db FILE and a MANIFEST"},
      {{"serve", "--db", db, "--store", "postgresql://127.0.0.1/news"}, 2, "serve needs --db FILE or --store"},
      {{"serve", "--store", "mysql://127.0.0.1/news"}, 2, "serve needs --db FILE or --store"},
      {{"ingest", "--store", "postgresql://127.0.0.1/news"}, 2, "or --store postgresql://... and a MANIFEST"},
      {{"serve", "--store", "postgresql://reader:hunter2@127.0.0.1:1/news"}, 1, "cannot connect to postgresql://reader@127.0.0.1:1/news"},
      {{"ingest", "--db", db, dir.file("none.json")}, 1, "cannot read the manifest"},
      {{"demo", "--db", db, "--corpus", dir.file("empty")}, 1, "no corpus files"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args, out), c.code) << c.says;
    EXPECT_NE(testing::readFile(out).find(c.says), std::string::npos) << testing::readFile(out);
    EXPECT_EQ(testing::readFile(out).find("hunter2"), std::string::npos) << testing::readFile(out);
  }
}

// Ingest and serve with a PostgreSQL store; the password of the URI is never written out.
TEST_F(ServerProgramTest, IngestAndServeFromPostgres) {
  if (auto why = testing::PostgresServer::unavailable()) GTEST_SKIP() << *why;
  std::string uri = testing::PostgresServer::instance().newDatabase();
  // The tests' server trusts loopback clients, so any password does.
  std::string withPassword = "postgresql://orvena:hunter2@" + uri.substr(uri.find('@') + 1);
  testing::writeFile(dir.file("manifest.json"),
                     R"({"sources": [{"file": ")" + kFixtures + R"(/pharma.rss", "mediatype": "web"}]})");
  ASSERT_EQ(run({"ingest", "--store", withPassword, dir.file("manifest.json")}, out), 0) << testing::readFile(out);
  EXPECT_NE(testing::readFile(out).find("summary: 4 added"), std::string::npos) << testing::readFile(out);

  std::string log = dir.file("serve.txt");
  Program serve({"serve", "--store", withPassword, "--port", "0"}, log);
  int port = startServing(serve, log);
  ASSERT_GT(port, 0) << testing::readFile(log);
  auto a = testing::httpGet(port, "/search/single/entry/?number_of_results=20&categories=&mediatypes=");
  EXPECT_EQ(a.status, 200);
  EXPECT_NE(a.body.find("<description>4 stories</description>"), std::string::npos) << a.body;
  ASSERT_EQ(::kill(serve.pid(), SIGTERM), 0);
  EXPECT_EQ(serve.wait(std::chrono::seconds(10)), 0);
  std::string text = testing::readFile(log);
  EXPECT_NE(text.find("serving 4 stories from postgresql://orvena@"), std::string::npos) << text;
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
}

TEST_F(ServerProgramTest, BusyPort) {
  testing::writeFile(dir.file("manifest.json"),
                     R"({"sources": [{"file": ")" + kFixtures + R"(/journal.atom", "mediatype": "web"}]})");
  ASSERT_EQ(run({"ingest", "--db", db, dir.file("manifest.json")}, out), 0);
  Program first({"serve", "--db", db, "--port", "0"}, dir.file("first.txt"));
  int port = startServing(first, dir.file("first.txt"));
  ASSERT_GT(port, 0);
  EXPECT_EQ(run({"serve", "--db", db, "--port", std::to_string(port)}, out), 1);
  EXPECT_NE(testing::readFile(out).find("cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos);
  ::kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.wait(std::chrono::seconds(10)), 0);
}

// What a killed ingest leaves: the index written in part, and the journal that undoes it.
// The files are copied while a write is half done, which is the state a kill leaves.
TEST_F(ServerProgramTest, ServeRollsBackWhatAnInterruptedIngestLeft) {
  testing::writeFile(dir.file("manifest.json"),
                     R"({"sources": [{"file": ")" + kFixtures + R"(/journal.atom", "mediatype": "web"}]})");
  ASSERT_EQ(run({"ingest", "--db", db, dir.file("manifest.json")}, out), 0);
  const std::string hot = dir.file("hot.db");
  {
    sqlite3* w = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &w), SQLITE_OK);
    // A small page cache spills the half-done write into the file itself.
    ASSERT_EQ(sqlite3_exec(w,
                           "PRAGMA journal_mode = DELETE; PRAGMA cache_size = 2; BEGIN;"
                           "UPDATE stories SET title = 'half written';"
                           "CREATE TABLE junk(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 3000) INSERT INTO junk SELECT randomblob(1000) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_GT(testing::readFile(db + "-journal").size(), 0u);
    testing::writeFile(hot, testing::readFile(db));
    testing::writeFile(hot + "-journal", testing::readFile(db + "-journal"));
    sqlite3_exec(w, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(w);
  }
  std::string log = dir.file("serve.txt");
  Program serve({"serve", "--db", hot, "--port", "0"}, log);
  int port = startServing(serve, log);
  ASSERT_GT(port, 0) << testing::readFile(log);
  EXPECT_NE(testing::readFile(log).find("rolled back what an interrupted ingest left half-written"), std::string::npos)
      << testing::readFile(log);
  auto a = testing::httpGet(port, "/search/single/entry/?qa=gene");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body.find("half written"), std::string::npos);
  EXPECT_NE(a.body.find("<item>"), std::string::npos) << a.body;
  ::kill(serve.pid(), SIGTERM);
  EXPECT_EQ(serve.wait(std::chrono::seconds(10)), 0);
}

// A kill -9 of ingest in the middle of a transaction mostly leaves a journal whose header was
// never written: it has nothing to undo, and the index holds the last commit. Serve opens that
// (the ingest commits every 5000 stories and reports every 10000), and the next ingest goes on.
TEST_F(ServerProgramTest, ServeOpensWhatAKilledIngestCommitted) {
  constexpr int kStories = 22000;
  {
    std::ofstream corpus(dir.file("many.jsonl"));
    for (int i = 0; i < kStories; ++i)
      corpus << R"({"slug": "s)" << i << R"(", "title": "Gene therapy )" << i << R"(", "description": "Trial )"
             << i % 97 << R"(", "content": "<p>Body )" << i << R"(</p>", "link": "https://many.example/)" << i
             << R"(", "category": "news", "mediatype": "web", "age_days": )" << i % 300 << R"(, "hour": )"
             << i % 24 << R"(, "minute": )" << i % 60 << "}\n";
  }
  testing::writeFile(dir.file("manifest.json"), R"({"sources": [{"file": "many.jsonl"}]})");
  // Starts an ingest into a new index and kills it `delay` after it reported `progress`.
  auto killedIngest = [&](const std::string& progress, std::chrono::milliseconds delay) {
    std::filesystem::remove(db);
    std::filesystem::remove(db + "-journal");
    Program ingest({"ingest", "--db", db, dir.file("manifest.json")}, out);
    for (int i = 0; i < 6000 && testing::readFile(out).find(progress) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(delay);
    ::kill(ingest.pid(), SIGKILL);
    return !ingest.wait().has_value();
  };
  auto servedStories = [&]() {
    const std::string log = dir.file("serve.txt");
    Program serve({"serve", "--db", db, "--port", "0"}, log);
    const int port = startServing(serve, log);
    EXPECT_GT(port, 0) << testing::readFile(log);
    if (port <= 0) return -1;
    const auto a = testing::httpGet(port, "/search/single/entry/?qa=gene&number_of_results=20");
    EXPECT_EQ(a.status, 200);
    EXPECT_NE(a.body.find("<item>"), std::string::npos) << a.body;
    ::kill(serve.pid(), SIGTERM);
    EXPECT_EQ(serve.wait(std::chrono::seconds(10)), 0);
    const std::string text = testing::readFile(log);
    const auto at = text.find(" stories from ");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + text.rfind(' ', at - 1) + 1);
  };
  struct Moment {
    const char* progress;
    int delayMs, atLeast;
  };
  // An empty journal, as a kill just after its creation leaves it, means nothing to SQLite.
  auto journalLeft = [&] {
    std::error_code ec;
    return std::filesystem::file_size(db + "-journal", ec) > 0 && !ec;
  };
  int journals = 0;
  for (const Moment m : {Moment{"10000 stories read", 0, 10000}, Moment{"10000 stories read", 80, 10000},
                         Moment{"20000 stories read", 20, 20000},
                         // In the last transaction, which also makes the postings.
                         Moment{"many.jsonl (JSON lines)", 0, 20000}}) {
    SCOPED_TRACE(std::string(m.progress) + " + " + std::to_string(m.delayMs) + " ms");
    ASSERT_TRUE(killedIngest(m.progress, std::chrono::milliseconds(m.delayMs))) << "the ingest ended before the kill";
    journals += journalLeft();
    const int served = servedStories();
    EXPECT_GE(served, m.atLeast);
    EXPECT_TRUE(served % 5000 == 0 || served == kStories) << served;
    EXPECT_FALSE(journalLeft());
  }
  EXPECT_GT(journals, 0) << "no kill left a journal behind";
  // The next ingest takes up what the killed one left, its journal still beside the index.
  ASSERT_TRUE(killedIngest("10000 stories read", std::chrono::milliseconds(50)));
  ASSERT_EQ(run({"ingest", "--db", db, dir.file("manifest.json")}, out), 0) << testing::readFile(out);
  EXPECT_EQ(servedStories(), kStories);
}

}  // namespace
}  // namespace orvena::server
