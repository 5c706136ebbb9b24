#pragma once
// The home screen: the Insights, Create New Insight, Favourites and the app's entry actions.
#include "platform/display.h"
#include "platform/json.h"

namespace mainMenu {
void startMainMenu();
void endMainMenu();
void updateMainMenu();
void restartMainMenu();
void suspendMainMenu();
void resumeMainMenu();

bool onTouchMainMenu(const platform::TouchEvent& e);
bool onTapMainMenu(const platform::TapEvent& e);
void onPressShare();
void onPressContact();
void onPressWebsite();
void onPressAbout();
void createNewInsight();

// The share popup's content for sharing the app itself.
platform::Json appShareRequest();
// The help button and its icon, which the new-insight dialog hides while it is open.
platform::ShapePtr helpButton();
platform::ImagePtr helpButtonIcon();
platform::Json debugState();
}  // namespace mainMenu
