#pragma once
// The about screen: what the app is, the partners, the copyright line.
#include <memory>

#include "platform/json.h"
#include "shell/screen.h"

namespace aboutScreen {

// The screen as the controller drives it.
std::shared_ptr<shell::Screen> screen();
void startAboutScreen();
void endAboutScreen();
void updateAboutScreen();
void restartAboutScreen();
void suspendAboutScreen();
void resumeAboutScreen();
platform::Json debugState();
}  // namespace aboutScreen
