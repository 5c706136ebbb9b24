#pragma once
// A story tile: one story on the knowledge map, a round picture with the story's icons and title.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/textAndImages.h"
#include "platform/display.h"
#include "search/storyFields.h"
#include "stories/levelOfDetail.h"

namespace tileNews {

// How far a tile reaches from its centre, unscaled: its disc and the two icons on its rim.
inline constexpr double kReach = 242;
// Where the icons sit on the rim (their centres, unscaled) and their size.
inline constexpr double kIconSize = 80, kCategoryIconX = 90, kCategoryIconY = -180, kMediaIconX = 164,
                        kMediaIconY = -116;
// The darkest a tile's words sit on: its disc near the rim, read (faded) over the map's backdrop.
inline constexpr textAndImages::RGB kDiscTone{0xee, 0xf7, 0xf9};
// Half the size of the largest title a tile wraps, unscaled, about its centre.
inline constexpr double kTitleHalfWidth = 175, kTitleHalfHeight = 92;
// A tile's opacity at rest, which the map's fades and the story's close aim at.
inline constexpr double kRestingAlpha = 1;
// The "new" mark on the rim opposite the icons, and the line naming a story's sources under the
// title (their centres, unscaled, and their sizes).
inline constexpr double kNewMarkX = -112, kNewMarkY = -176, kNewMarkWidth = 112, kNewMarkHeight = 50;
inline constexpr double kSourcesY = 126, kSourcesLowestY = 160, kSourcesHalfWidth = 90, kSourcesHalfHeight = 18;
inline constexpr const char* kNewMarkText = "new";
// White on the mark and the sources line on the tile's light disc, each at 4.5:1 or better.
inline constexpr textAndImages::RGB kNewMarkColour{176, 30, 62}, kSourcesColour{70, 88, 104};

struct TileNews : std::enable_shared_from_this<TileNews> {
  platform::GroupPtr group;  // in mainLayer; origin at the tile's centre

  // Story fields.
  int id = 0;
  int categoryType = 0, mediaType = 0;
  std::string text, description, link, shorturl, guid, updated;
  std::optional<double> qaScore = 0.0;
  std::optional<std::string> article;
  std::string title;
  std::vector<std::string> sources;  // where the story was syndicated, its own source first
  std::vector<std::string> copies;   // the guids of every copy it stands for, its own first
  bool isNew = false;                // not shown on this Insight's map before (or not for long)
  std::vector<std::string> matchedKeywords;
  std::vector<std::size_t> keywordSlots;

  // Drawing state.
  levelOfDetail::Lod lod = levelOfDetail::Lod::None;
  bool centered = false, opened = false;
  platform::ImagePtr background;
  platform::ShapePtr clickableSquare;
  platform::ImagePtr categoryIcon, mediaIcon;
  platform::GroupPtr descA, descB, displayText;
  platform::GroupPtr keywordsLine;  // the matched keywords under the title, shown at the large level
  platform::GroupPtr newMark;
  platform::TextPtr sourcesText;

  void setBackground();
  void setTextAndImage();
  void addKeywordsLine(double top, double size);
  // Shows or takes away the "new" mark.
  void setNew(bool on);
  void drawNewMark();
  bool setLOD(levelOfDetail::Lod level, bool force);
  // hitSquare: the tap landed on the hit square (not only on the tile's picture).
  bool tap(bool hitSquare);
  void setFields(const search::StoryFields& f);
  // Background opacity from the read marks: read when any of its copies was.
  void applyReadMark();
  bool read() const;
  // Opens the tile's story (fetched once, then kept in `article`); closes it when it is shown.
  void getArticle();
  void close();

  double x() const { return group->x(); }
  double y() const { return group->y(); }
};
using TilePtr = std::shared_ptr<TileNews>;

struct Record {
  std::optional<int> id, categoryType, mediaType;
  std::optional<std::string> text, description, article, link, shorturl, guid, updated;
  std::optional<double> qaScore;
};

// What the tile and its story ask of the map that holds it; the map sets it when it starts.
struct MapLink {
  std::function<bool()> tapsIgnored;             // the camera glides, or the configure panel is out
  std::function<bool()> panelOpen;               // the configure panel is open over the map
  std::function<void(TileNews&)> centreOn;       // glide the camera to the tile
  std::function<void(TileNews&)> storyOpened;    // its story opens over the map
  std::function<void(TileNews&)> onCloseTileNews;  // a story closed: the camera depth comes back
  std::function<void()> storyLeft;               // the popup closed: no story is open to reopen
};
void setMapLink(MapLink link);
const MapLink& mapLink();

// The tile in mainLayer, hidden, with its background.
TilePtr create(const Record& r = {});

// The id the next tile takes.
int& tileNewsNextID();

// A story of a tile is open over the map (from the tap that opens it until its popup closes).
bool storyOpen();
void setStoryOpen(bool open);

// Whether the tile's centre on screen lies within 5 % of the content size of the screen centre.
bool nearScreenCentre(double cx, double cy, double contentWidth, double contentHeight);

}  // namespace tileNews
