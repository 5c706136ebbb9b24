#pragma once
#include <string>

#include "platform/engine.h"
#include "platform/json.h"

namespace stateDump {
// The app's state as JSON: what the simulator's dump writes and the window writes on request.
platform::Json dumpState(const platform::Engine& engine);
// The same, as the file the dump writes: indented JSON and a newline.
std::string text(const platform::Engine& engine);
}  // namespace stateDump
