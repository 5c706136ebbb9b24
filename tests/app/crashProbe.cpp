// orvena-launcher-crash SEARCH_PROGRAM DATA_DIR STATE_DIR PORT: starts the search service as
// the app does, prints its process id, then aborts as a crashing app would.
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/searchLauncher.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  QCoreApplication app(argc, argv);
  searchLauncher::Launcher launcher({argv[1], argv[2], argv[3]});
  const std::string server = std::string("127.0.0.1:") + argv[4];
  if (launcher.start(server, server) != searchLauncher::Outcome::Started) return 1;
  std::printf("%lld\n", static_cast<long long>(launcher.servicePid()));
  std::fflush(stdout);
  std::abort();
}
