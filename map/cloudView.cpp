#include "map/cloudView.h"

#include "controls/retryBox.h"
#include "platform/native.h"

namespace cloudView {
// The map's content comes with its own work; until then the screen is an empty stage.
void startCloudView() { platform::native::setActivityIndicator(false); }
void endCloudView() {}
void updateCloudView(const platform::FrameEvent&) { retryBox::update(); }
void restartCloudView() {}
void suspendCloudView() {}
void resumeCloudView() {}
}  // namespace cloudView
