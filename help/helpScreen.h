#pragma once
// The help screen: ten pages in a strip that the user swipes.
#include <memory>

#include "platform/json.h"
#include "shell/screen.h"

namespace helpScreen {

// The screen as the controller drives it.
std::shared_ptr<shell::Screen> screen();
void startHelpScreen();
void endHelpScreen();
void updateHelpScreen();
void restartHelpScreen();
void suspendHelpScreen();
void resumeHelpScreen();

// Where a swipe that ended with the strip at stripX and this last step lands.
int targetPage(int current, double stripX, double lastStep, double pageWidth);
platform::Json debugState();
}  // namespace helpScreen
