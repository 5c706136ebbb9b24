#include "postgresServer.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/platform/loopbackServer.h"

namespace orvena::server::testing {
namespace {

namespace fs = std::filesystem;

// The newest installed server's programs, or those of ORVENA_POSTGRES_BIN; "" when none.
std::string binDir() {
  if (const char* env = std::getenv("ORVENA_POSTGRES_BIN")) return env;
  std::string best;
  int bestVersion = -1;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    int version = std::atoi(e.path().filename().c_str());
    if (version > bestVersion && fs::exists(e.path() / "bin" / "postgres")) {
      bestVersion = version;
      best = (e.path() / "bin").string();
    }
  }
  return best;
}

// Runs the program with its output going to `log`; as nobody when we are root. With
// `tied`, the child gets SIGINT (a fast shutdown, for the server) when we go.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log, bool tied) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  uid_t uid = 0;
  gid_t gid = 0;
  bool drop = ::geteuid() == 0;
  if (drop) {
    passwd* pw = ::getpwnam("nobody");
    if (!pw) throw std::runtime_error("no user nobody to run PostgreSQL as");
    uid = pw->pw_uid;
    gid = pw->pw_gid;
  }
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (tied) ::prctl(PR_SET_PDEATHSIG, SIGINT);
    if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::close(fd);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The server's log, quoted in a failure: the folder that holds it is removed.
std::string readLog(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::optional<std::string> PostgresServer::unavailable() {
  const std::string bin = binDir();
  if (bin.empty()) return "PostgreSQL is not installed (Debian package postgresql)";
  for (const char* program : {"initdb", "postgres"})
    if (::access((bin + "/" + program).c_str(), X_OK) != 0)
      return "PostgreSQL is not installed: no " + bin + "/" + program + " (Debian package postgresql)";
  return std::nullopt;
}

PostgresServer& PostgresServer::instance() {
  static PostgresServer server;
  return server;
}

PostgresServer::PostgresServer() {
  // A constructor that throws runs no destructor: what it made goes here.
  try {
    start();
  } catch (...) {
    stop();
    throw;
  }
}

void PostgresServer::start() {
  if (auto why = unavailable()) throw std::runtime_error(*why);
  const std::string bin = binDir();
  std::string tmpl = (fs::temp_directory_path() / "orvena-pg-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  if (::geteuid() == 0) {
    passwd* pw = ::getpwnam("nobody");
    if (!pw || ::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0)
      throw std::runtime_error("cannot hand " + dir_ + " to nobody");
  }
  std::string log = dir_ + "/log";
  if (waitFor(spawn({bin + "/initdb", "-D", dir_ + "/data", "-A", "trust", "-U", "orvena", "-E", "UTF8",
                     "--locale=C", "--no-sync"},
                    log, false)) != 0)
    throw std::runtime_error("initdb failed: " + readLog(log));
  // A free port can be taken by someone else before the server binds it: try a few.
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    port_ = testing_support::freeLoopbackPort();
    pid_t pid = spawn({bin + "/postgres", "-D", dir_ + "/data", "-p", std::to_string(port_), "-k", dir_, "-c",
                       "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "full_page_writes=off", "-c",
                       "synchronous_commit=off"},
                      log, true);
    bool ended = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      if (PQping(uri("postgres").c_str()) == PQPING_OK) {
        pid_ = pid;
        break;
      }
      ended = ::waitpid(pid, nullptr, WNOHANG) == pid;  // it gave up: the port was taken
      if (ended) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid_ < 0 && !ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  if (pid_ < 0) throw std::runtime_error("the PostgreSQL server did not start: " + readLog(log));
}

void PostgresServer::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGINT);
    waitFor(pid_);
    pid_ = -1;
  }
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
  dir_.clear();
}

PostgresServer::~PostgresServer() { stop(); }

std::string PostgresServer::uri(const std::string& database) const {
  return "postgresql://orvena@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PostgresServer::newDatabase() {
  std::string name = "t" + std::to_string(++databases_);
  PGconn* c = PQconnectdb(uri("postgres").c_str());
  PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  std::string error = PQerrorMessage(c);
  PQclear(r);
  PQfinish(c);
  if (!ok) throw std::runtime_error("cannot make a database: " + error);
  return uri(name);
}

}  // namespace orvena::server::testing
