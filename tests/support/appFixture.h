#pragma once
// The whole app in the simulator on a temporary documents folder, restartable on the same files.
#include <memory>

#include "shell/run.h"
#include "tests/support/fixtures.h"

namespace testing_support {

struct App {
  Docs docs;
  int w = 1024, h = 768;
  std::unique_ptr<sim::Simulator> sim;
  sim::Options options() const { return simOptions(docs, w, h); }
  sim::Simulator& start(sim::Options o) {
    sim.reset();
    sim = std::make_unique<sim::Simulator>(std::move(o));
    return *sim;
  }
  sim::Simulator& start() { return start(options()); }
  platform::Json dump() const { return sim->dump(); }
};

}  // namespace testing_support
