#include "help/aboutScreen.h"

namespace aboutScreen {
void startAboutScreen() {}
void endAboutScreen() {}
void updateAboutScreen() {}
void restartAboutScreen() {}
void suspendAboutScreen() {}
void resumeAboutScreen() {}
}  // namespace aboutScreen
