#include "shell/perRun.h"

#include <cstdlib>
#include <vector>

#include "platform/device.h"
#include "shell/runState.h"

namespace shell {

namespace {
// Never destroyed: module state held at exit may outlive this file's statics.
std::vector<std::function<void()>>& drops() {
  static auto* list = new std::vector<std::function<void()>>;
  return *list;
}
bool dropping = false;
}  // namespace

namespace perRunDetail {
void requireRun() {
  if (running() && !dropping) return;
  platform::log::warn(dropping ? "per-run state made while the run stops" : "per-run state used before start-up");
  std::abort();
}
void atStop(std::function<void()> drop) { drops().push_back(std::move(drop)); }
}  // namespace perRunDetail

void dropPerRunState() {
  dropping = true;
  auto& list = drops();
  while (!list.empty()) {
    auto drop = std::move(list.back());
    list.pop_back();
    drop();
  }
  dropping = false;
}

}  // namespace shell
