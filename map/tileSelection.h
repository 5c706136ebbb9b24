#pragma once
// Which tiles of the map are shown: the re-selection that the filter tabs and the configure
// panel's result count ask for.
namespace tileSelection {

// Goes through the tiles in order; those whose category and media type the Insight holds and
// shows, and whose time stamp lies in its window, qualify. The first 3, 10 or 20 of them that are
// not shown fade in; every other shown tile fades out.
void updateTilesNews();

}  // namespace tileSelection
