// orvena-social: the stand-in Twitter, LinkedIn and Facebook services on loopback.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "social/socialStandIn.h"

namespace {
// The signal handlers below do nothing but set this flag, as little else is allowed in a handler;
// the waiting loop in main polls it.
volatile std::sig_atomic_t gStop = 0;
int usage(const char* why) {
  std::fprintf(stderr, "orvena-social: %s\nusage: orvena-social --keys EDITION.json|- [--port N]\n", why);
  return 2;
}
}  // namespace

// Exit status: 2 for bad arguments or keys, 1 when the port cannot be had, 0 after a signal.
int main(int argc, char** argv) {
  std::string keysFile;
  int port = 8643;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A "--keys" with nothing after it fails the i + 1 test and ends up as an unknown option.
    if (a == "--keys" && i + 1 < argc) keysFile = argv[++i];
    else if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
    else return usage(("unknown option " + a).c_str());
  }
  if (keysFile.empty()) return usage("--keys is required");
  // "-": the keys come on standard input, so that they never lie on disk.
  std::string text;
  if (keysFile == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream f(keysFile);
    text.assign(std::istreambuf_iterator<char>(f), {});
  }
  // With exceptions off, broken JSON gives a discarded value, which is no object. A file that
  // cannot be opened leaves the text empty and ends the same way.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return usage("the keys file is not a JSON object");
  // An absent field becomes "", and the service whose key or app ID is empty then refuses its
  // sign-ins.
  social::Keys k{j.value("twitterKey", ""), j.value("twitterSecret", ""), j.value("linkedInKey", ""),
                 j.value("linkedInSecret", ""), j.value("facebookappID", "")};
  social::SocialStandIn s(k);
  if (s.start(port) < 0) {
    std::fprintf(stderr, "orvena-social: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("orvena-social: listening on 127.0.0.1:%d\n", s.port());
  // Through a pipe stdout is block-buffered, so a waiting parent process would not see the line
  // without this.
  std::fflush(stdout);
  std::signal(SIGINT, [](int) { gStop = 1; });
  std::signal(SIGTERM, [](int) { gStop = 1; });
  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  s.stop();
  return 0;
}
