#include "help/helpScreen.h"

namespace helpScreen {
void startHelpScreen() {}
void endHelpScreen() {}
void updateHelpScreen() {}
void restartHelpScreen() {}
void suspendHelpScreen() {}
void resumeHelpScreen() {}
}  // namespace helpScreen
