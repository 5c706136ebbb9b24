#pragma once
// The story popup: the reading view of one story over everything else, with
// its close, view, share and favourite controls and the story's text in a scrolling area.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/textAndImages.h"
#include "platform/json.h"
#include "platform/scrollView.h"
#include "stories/story.h"

namespace storyPopup {

// The tile a story was opened from, as the popup needs it. Absent for a favourite.
struct TileLink {
  std::weak_ptr<const void> tile;   // which tile: the reader closes only its own story
  std::function<void()> markRead;   // fade the tile's background as a read story's
  std::function<void()> onClose;    // centre the tile again, settle it, restore the camera depth
};

struct Popup {
  platform::GroupPtr group;  // origin at the screen's centre, so it grows about it
  stories::Story story;
  std::optional<TileLink> tile;
  platform::ShapePtr block;
  platform::ObjectPtr background;
  platform::ImagePtr closePic, favePic, viewPic, sharePic, categoryIcon, mediaIcon;
  platform::ScrollViewPtr scrollView;
  platform::GroupPtr text;
  platform::GroupPtr sources;  // the line naming the sources, for a story several carried
  // The matched keywords' words in the text, each drawn in its keyword's colour.
  struct Mark {
    std::string word;
    std::size_t slot;
    textAndImages::RGB colour;
  };
  std::vector<Mark> marks;
};

// The darkest the story's text sits on in the popup: its card fades from white to this at
// the foot (landscape; white in portrait).
inline constexpr textAndImages::RGB kTextBackground{246, 250, 251};
// The Insight's keywords by slot, "" where the story matched none: what its text marks.
std::vector<std::string> keywordsBySlot(const stories::Story& story);

// Opens the popup, replacing an open one. noAnimation: shown at once, opaque, at full size.
Popup& open(const std::optional<TileLink>& tile, const stories::Story& story, bool noAnimation = false);
// "3 sources:" and the sources, one a line.
std::string sourcesLine(const std::vector<std::string>& sources);
// Closes the open popup, if any.
void close();
// The open popup, or null.
Popup* current();
// A turn of the device: the open story's text and scrolling view go; the popup stays.
void closeStoryPage();
// Takes the open story's scrolling view off the screen, leaving the rest of the popup.
void removeScrollView();

// The share popup as the story popup reaches it. The share control hands the story's link, short
// link (twice) and headline to open and gets the share popup back; until one is set, the control
// only logs and the popup stays open. shown: the open share popup, or null.
struct ShareLink {
  std::function<platform::GroupPtr(const std::string& link, const std::string& shorturl, const std::string& shorturl2,
                                   const std::string& text)>
      open;
  std::function<platform::GroupPtr()> shown;
};
void setShareLink(ShareLink link);

// Picture of the favourite control for a story: "images/resultFaveOn.png" for a favourite.
std::string favePicture(const std::string& guid);

// For the simulator's dump: null when closed.
platform::Json debugState();

}  // namespace storyPopup
