#pragma once
// A PostgreSQL server of the tests' own: a new cluster in a temporary folder, on a free
// loopback port, stopped when the test program ends (or dies: the server gets SIGINT when its
// parent goes). As root it runs as nobody, since PostgreSQL refuses to run as root.
#include <optional>
#include <string>
#include <sys/types.h>

namespace orvena::server::testing {

class PostgresServer {
 public:
  // Why the tests cannot have a server here (its programs are not installed), or none. Tests
  // skip with this reason rather than fail.
  static std::optional<std::string> unavailable();

  // The one server of this test program, started on first use. Throws std::runtime_error
  // when it cannot start, leaving nothing behind.
  static PostgresServer& instance();

  // The URI of a new, empty database.
  std::string newDatabase();

  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

 private:
  PostgresServer();
  void start();
  void stop();
  std::string uri(const std::string& database) const;

  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  int databases_ = 0;
};

}  // namespace orvena::server::testing
