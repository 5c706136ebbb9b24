#pragma once
#include "platform/engine.h"
#include "platform/json.h"

namespace sim {
// The app's state as the simulator's dump shows it.
platform::Json dumpState(const platform::Engine& engine);
}  // namespace sim
