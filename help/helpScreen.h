#pragma once
// The help screen: ten pages in a swipeable strip.
namespace helpScreen {
void startHelpScreen();
void endHelpScreen();
void updateHelpScreen();
void restartHelpScreen();
void suspendHelpScreen();
void resumeHelpScreen();
}  // namespace helpScreen
