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
// Half the size of the largest title a tile wraps, unscaled, about its centre.
inline constexpr double kTitleHalfWidth = 175, kTitleHalfHeight = 92;
// The "new" mark on the rim opposite the icons, and the line naming a story's sources under the
// title (their centres, unscaled, and their sizes).
inline constexpr double kNewMarkX = -112, kNewMarkY = -176, kNewMarkWidth = 112, kNewMarkHeight = 50;
inline constexpr double kSourcesY = 126, kSourcesHalfWidth = 90, kSourcesHalfHeight = 18;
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
  bool isNew = false;                // not shown on this Insight's map before (or not for long)

  // Drawing state.
  levelOfDetail::Lod lod = levelOfDetail::Lod::None;
  bool centered = false, opened = false;
  platform::ImagePtr background;
  platform::ShapePtr clickableSquare;
  platform::ImagePtr categoryIcon, mediaIcon;
  platform::GroupPtr descA, descB, displayText;
  platform::GroupPtr newMark;
  platform::TextPtr sourcesText;

  // Map state, owned by the map.
  int ring = 0;
  double originalX = 0, originalY = 0, floatingAngle = 0;
  bool show = false, fadeIn = false, fadeOut = false;
  double targetalpha = 1;
  double markReadCount = 0;

  void setBackground();
  void setTextAndImage();
  // Shows or takes away the "new" mark.
  void setNew(bool on);
  void drawNewMark();
  bool setLOD(levelOfDetail::Lod level, bool force);
  // hitSquare: the tap landed on the hit square (not only on the tile's picture).
  bool tap(bool hitSquare);
  void setFields(const search::StoryFields& f);
  // Background opacity from the read marks.
  void applyReadMark();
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

// What the tile asks of the map that holds it; the map sets it when it starts.
struct MapLink {
  std::function<void(TileNews&)> onCenterOnTileNews;
  std::function<double()> cameraZ;
  std::function<void(TileNews&)> onCloseTileNews;  // a story closed: the camera depth comes back
  std::function<void(TileNews&)> onOpenTileNews;   // the story is being opened: it is new no more
};
void setMapLink(MapLink link);
const MapLink& mapLink();

// The tile in mainLayer, hidden, with its background.
TilePtr create(const Record& r = {});

// The live tiles of the map, in result order.
std::vector<TilePtr>& tilesNews();
int& tileNewsNextID();

// Whether the tile's centre on screen lies within 5 % of the content size of the screen centre.
bool nearScreenCentre(double cx, double cy, double contentWidth, double contentHeight);

}  // namespace tileNews
