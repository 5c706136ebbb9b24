#pragma once
// The home screen: the Insights, Create New Insight, Favourites and the app's entry actions.
#include "platform/clock.h"

namespace mainMenu {
void startMainMenu();
void endMainMenu();
void updateMainMenu();
void restartMainMenu();
void suspendMainMenu();
void resumeMainMenu();
}  // namespace mainMenu
