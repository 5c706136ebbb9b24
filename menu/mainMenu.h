#pragma once
// The home screen: the Insights, Create New Insight, Favourites and the app's entry actions.
#include <functional>
#include <memory>

#include "platform/display.h"
#include "platform/json.h"
#include "shell/screen.h"

namespace mainMenu {

// The menu's entries into modules of their own; an absent one leaves its button without effect.
struct Targets {
  std::function<platform::GroupPtr()> makeInsightPopup;                     // the new-insight dialog
  std::function<void()> openFavourites;                                     // the favourites list
  std::function<platform::GroupPtr(const platform::Json&)> makeSharePopup;  // link, text, title, mail
};
// The menu as the controller drives it, with the targets it opens.
std::shared_ptr<shell::Screen> screen(Targets targets = {});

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
// Whether the new-Insight dialog is open over the menu; the dialog's close reports here.
bool newInsightOpen();
void newInsightClosed();
platform::Json debugState();
}  // namespace mainMenu
