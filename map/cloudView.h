#pragma once
// The knowledge map screen.
#include <memory>

#include "platform/clock.h"
#include "shell/screen.h"

namespace cloudView {

// The screen as the controller drives it; a rebuild for a turn also rescales the tiles and
// clamps the camera to the new bounds.
std::shared_ptr<shell::Screen> screen();
void startCloudView();
void endCloudView();
void updateCloudView(const platform::FrameEvent& e);
void restartCloudView();
void suspendCloudView();
void resumeCloudView();
void adjustScaleTilesNews(bool force);
// Pans the map by deltaX, deltaY (content units) and projects the layers again.
void onMove(double deltaX, double deltaY);
}  // namespace cloudView
