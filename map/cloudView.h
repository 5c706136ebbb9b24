#pragma once
// The knowledge map screen.
#include "platform/clock.h"

namespace cloudView {
void startCloudView();
void endCloudView();
void updateCloudView(const platform::FrameEvent& e);
void restartCloudView();
void suspendCloudView();
void resumeCloudView();
}  // namespace cloudView
