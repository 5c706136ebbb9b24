// orvena-search: the stand-in search service of the Orvena app.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/indexCheck.h"
#include "server/ingest.h"
#include "server/installLayout.h"
#include "server/searchService.h"
#include "server/stores.h"

namespace {

using namespace orvena::server;

constexpr const char* kUsage =
    "usage:\n"
    "  orvena-search demo --db FILE [--corpus DIR]\n"
    "      build the index of the demo corpus (every DIR/*.jsonl), dated relative to today\n"
    "  orvena-search ingest (--db FILE | --store postgresql://...) MANIFEST\n"
    "      read the RSS, Atom and JSON-lines files a manifest lists into the index\n"
    "  orvena-search serve (--db FILE | --store postgresql://...) [--host 127.0.0.1] [--port 8642 (0: any free port)] [--threads 128]\n"
    "                      [--timeout SECONDS] [--cache-mb 256]\n"
    "      answer searches and story requests until SIGTERM or SIGINT\n";

struct Args {
  std::string command;
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
};

// --name value pairs and positional arguments; none when an option lacks its value.
std::optional<Args> parseArgs(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  Args a;
  a.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string s = argv[i];
    if (s.rfind("--", 0) == 0) {
      if (i + 1 >= argc) return std::nullopt;
      a.options[s.substr(2)] = argv[++i];
    } else {
      a.positional.push_back(s);
    }
  }
  return a;
}

// The SQLite file of --db or the PostgreSQL URI of --store; one of them, checked by the caller.
std::string storeLocation(const Args& a) {
  return a.options.count("store") ? a.options.at("store") : a.options.at("db");
}

// Exactly one of --db FILE and --store URI, and the URI one of PostgreSQL.
std::string storeProblem(const Args& a, const std::string& need) {
  if (a.options.count("db") + a.options.count("store") != 1) return need;
  if (a.options.count("store") && !isPostgresLocation(a.options.at("store"))) return need;
  return "";
}

int usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "orvena-search: " << problem << "\n";
  std::cerr << kUsage;
  return 2;
}

bool knownOptions(const Args& a, std::initializer_list<const char*> allowed, std::string& unknown) {
  for (const auto& [name, value] : a.options) {
    bool ok = false;
    for (const char* k : allowed) ok = ok || name == k;
    if (!ok) {
      unknown = name;
      return false;
    }
  }
  return true;
}

std::optional<long> number(const std::string& text, long lo, long hi) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || v < lo || v > hi) return std::nullopt;
  return v;
}

int runIngest(const std::string& db, const std::vector<FeedSource>& sources) {
  std::int64_t now = std::time(nullptr);
  auto start = std::chrono::steady_clock::now();
  auto writer = openStoryWriter(db, now);
  IngestSummary s = ingest(*writer, sources, now, std::cout);
  writer.reset();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int stories = s.added + s.updated + s.unchanged;
  std::cout << "ingest took " << secs << " s (" << static_cast<long>(secs > 0 ? stories / secs : 0)
            << " stories/s)\n";
  return s.unreadableSources > 0 ? 1 : 0;
}

// Builds the demo index aside and moves it over FILE only when complete, so the index holds
// exactly the corpus and a service still serving the old file is not disturbed.
int runDemo(const std::string& db, const std::vector<FeedSource>& sources) {
  namespace fs = std::filesystem;
  std::string building = db + ".building";
  fs::remove(building);
  fs::remove(building + "-journal");
  int code = runIngest(building, sources);
  if (code != 0) {
    fs::remove(building);
    return code;
  }
  fs::rename(building, db);
  std::cout << "demo index written to " << db << "\n";
  return 0;
}

int serve(const Args& a) {
  SqliteStoreOptions storeOptions;
  ServiceOptions options;
  options.threads = 128;
  if (a.options.count("host")) options.host = a.options.at("host");
  struct Numeric {
    const char* name;
    long lo, hi;
  };
  for (const Numeric& n : {Numeric{"port", 0, 65535}, Numeric{"threads", 1, 4096},
                           Numeric{"timeout", 1, 3600}, Numeric{"cache-mb", 0, 1L << 20}}) {
    auto it = a.options.find(n.name);
    if (it == a.options.end()) continue;
    auto v = number(it->second, n.lo, n.hi);
    if (!v) return usage(std::string("--") + n.name + " must be a number from " + std::to_string(n.lo) +
                         " to " + std::to_string(n.hi));
    std::string name = n.name;
    if (name == "port") options.port = static_cast<int>(*v);
    if (name == "threads") options.threads = static_cast<int>(*v);
    if (name == "timeout") options.timeout = std::chrono::seconds(*v);
    if (name == "cache-mb") storeOptions.cacheBytes = static_cast<std::size_t>(*v) << 20;
  }

  // SIGTERM and SIGINT are taken by one thread that stops the service; the others never see
  // them. Writes to a client that has gone must not end the process.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string location = storeLocation(a);
  // An SQLite file is checked first: a killed ingest may have left it half written.
  if (!isPostgresLocation(location)) {
    const IndexCheck check = prepareIndexForServing(location);
    if (!check.ok) {
      std::cerr << "orvena-search: " << check.message << "\n";
      return 1;
    }
    if (!check.message.empty()) std::cerr << "orvena-search: " << check.message << "\n";
  }
  auto store = openStoryStore(location, storeOptions);
  SearchService service(*store, options);
  int port = service.bind();
  if (port < 0) {
    std::cerr << "orvena-search: cannot listen on " << options.host << ":" << options.port << "\n";
    return 1;
  }
  std::cerr << "orvena-search: serving " << store->storyCount() << " stories from " << printableLocation(location)
            << " on http://" << options.host << ":" << port << "\n";
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    service.stop();
  });
  bool ok = service.run();
  // Wakes the stopper when the service ended by itself.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  CacheStatistics cache = store->cacheStatistics();
  std::cerr << "orvena-search: match cache: " << cache.hits << " hits, " << cache.misses << " misses\n";
  std::cerr << "orvena-search: stopped\n";
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = parseArgs(argc, argv);
  if (!args) return usage(argc < 2 ? "" : "an option lacks its value");
  const Args& a = *args;
  if (a.command == "--help" || a.command == "help") {
    std::cout << kUsage;
    return 0;
  }
  std::string unknown;
  try {
    if (a.command == "demo") {
      if (!knownOptions(a, {"db", "corpus"}, unknown)) return usage("unknown option --" + unknown);
      if (!a.options.count("db") || !a.positional.empty()) return usage("demo needs --db FILE");
      std::string dir = a.options.count("corpus") ? a.options.at("corpus") : demoCorpusDir();
      return runDemo(a.options.at("db"), corpusSources(dir));
    }
    if (a.command == "ingest") {
      if (!knownOptions(a, {"db", "store"}, unknown)) return usage("unknown option --" + unknown);
      std::string need = "ingest needs --db FILE and a MANIFEST, or --store postgresql://... and a MANIFEST";
      if (!storeProblem(a, need).empty() || a.positional.size() != 1) return usage(need);
      return runIngest(storeLocation(a), readManifest(a.positional[0]));
    }
    if (a.command == "serve") {
      if (!knownOptions(a, {"db", "store", "host", "port", "threads", "timeout", "cache-mb"}, unknown))
        return usage("unknown option --" + unknown);
      if (auto problem = storeProblem(a, "serve needs --db FILE or --store postgresql://..."); !problem.empty()) return usage(problem);
      if (!a.positional.empty()) return usage("serve takes no other arguments");
      return serve(a);
    }
  } catch (const std::exception& e) {
    std::cerr << "orvena-search: " << e.what() << "\n";
    return 1;
  }
  return usage("unknown command " + a.command);
}
