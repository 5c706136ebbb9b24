#include "menu/mainMenu.h"

#include "controls/retryBox.h"
#include "shell/app.h"

namespace mainMenu {

void startMainMenu() {
  auto& a = shell::app();
  a.currInsight.reset();
  a.cloudView.xmlResponseStore.reset();
  a.cloudView.lastTileOpened.reset();
  a.hasChangedOrientation = false;
}
void endMainMenu() {}
void updateMainMenu() { retryBox::update(); }
void restartMainMenu() {
  endMainMenu();
  startMainMenu();
}
void suspendMainMenu() {}
void resumeMainMenu() {}

}  // namespace mainMenu
