#pragma once
// Composition root: wires the screens and modules into the shell and starts the app.
#include <optional>
#include <string>

#include "platform/json.h"

namespace boot {

const char* builtInEdition();
const char* editionKeys();
const char* defaultResourcesDir();

// The built-in profile with the build's keys merged in.
platform::Json edition();
// Starts the app on the current engine; an overlay replaces the fields it gives.
void start(const std::optional<platform::Json>& editionOverlay = std::nullopt);
void stop();

}  // namespace boot
