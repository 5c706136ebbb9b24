#pragma once
// The knowledge map screen: the current Insight's stories as tiles on rings, seen through a camera.
#include <memory>

#include "platform/clock.h"
#include "platform/json.h"
#include "search/searchResponse.h"
#include "shell/screen.h"

namespace tileNews {
struct TileNews;
}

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

void displayData(const search::Document& document);
void reset();
void requireNewSearch(bool isInitial);

struct Delta {
  double deltaX = 0, deltaY = 0;
};
void adjustLayers();
void onMove(const Delta& delta);
void onCenterOnTileNews(tileNews::TileNews& tile);
void onCloseTileNews();
void adjustScaleTilesNews(bool forceVisible = false);

// What the shell and the other screens ask of the map, through the map port.
// The back key: closes the open story; false when none is open.
bool closeOpenStory();
// The open story is not opened again when the results are drawn next.
void forgetOpenStory();
// The stored answer goes: the next visit searches again.
void forgetResults();
// Left by a back control: the stored answer goes and the configure panel counts as closed.
void leave();
// The tile layer and its tiles lose their twist.
void turnUpright();

// The map's state for the simulator's dump.
platform::Json debugState();

}  // namespace cloudView
