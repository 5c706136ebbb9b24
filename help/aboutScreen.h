#pragma once
// The about screen: what the app is, the partners, the copyright line.
#include "platform/json.h"

namespace aboutScreen {
void startAboutScreen();
void endAboutScreen();
void updateAboutScreen();
void restartAboutScreen();
void suspendAboutScreen();
void resumeAboutScreen();
platform::Json debugState();
}  // namespace aboutScreen
