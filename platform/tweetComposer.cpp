#include "platform/tweetComposer.h"

#include "platform/clock.h"
#include "platform/engine_p.h"

namespace platform::tweetComposer {

namespace {
struct State {
  std::weak_ptr<bool> engine;  // the engine this text belongs to
  std::optional<std::string> text;
};
State& state() {
  static State s;
  auto& e = engineState();
  if (s.engine.lock() != e.alive) s = State{e.alive, std::nullopt};
  return s;
}
}  // namespace

void open(const std::string& text, std::function<void(const std::string&)> done) {
  state().text = text;
  // No composer UI off the device: it ends on the next frame as sent.
  timer::performWithDelay(0, [done = std::move(done)]() {
    if (done) done("sent");
  });
}

std::optional<std::string> lastText() { return state().text; }

}  // namespace platform::tweetComposer
