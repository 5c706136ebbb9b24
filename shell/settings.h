#pragma once
// The settings instance: fonts, sounds, tile layout tables and the map's constants.
#include <array>
#include <string>
#include <vector>

#include "insights/insight.h"

namespace settings {

struct TileTextLayout {
  double contentsFontSize = 34;
  int contentsNumChars = 20;
  int contentsNumMaxLines = 4;
};
struct FullLayout {
  double contentsStartX = 15;
  double contentsStartY = 45;
};

struct Layout {
  // Indexed by media type 1..5; entry 0 is unused.
  std::array<TileTextLayout, 6> large{}, medium{}, small{};
  std::array<FullLayout, 6> full{};
  std::string backgroundSmallItems = "tileNews.png";
  std::string backgroundFullItems = "result.png";
  double speedItemFadeInOut = 0.04;
  double itemsSpeedMotion = 0.05;
  int numMaxKeywords = 3;

  double backgroundLayerZ = 2000, mainLayerZ = 250;
  double cameraMinZ = -100, cameraInitialZ = 0, cameraMaxZ = 100, distanceZ = 200;
  double scalingDistanceFromCenter = 256;
  double scalingMinOuterRing = 0.25, scalingMinMiddleRing = 0.35, scalingMinInnerRing = 0.45;
  double scalingRange = 0.4;
  double scalingThresholdMediumLOD = 0.35, scalingThresholdLargeLOD = 0.45;
  std::array<int, 4> ringsNumItems{3, 7, 10, 20};
  double ringsStartDistance = 160, ringsDistance = 220, ringsDistanceScoreRatio = 0.1;
  double ringsCenterX = 0, ringsCenterY = 0;
  double ringsRandomDeltaAngle = 50;
};

struct Color3 {
  int r = 0, g = 0, b = 0;
};

struct Settings {
  Layout layout;
  std::vector<int> insights;  // ids last read from or written to insights.dat
  struct Sounds {
    int click = 0;
  } sounds;
  double tileFadeTime = 400;
  double tileFadeAlpha = 0.42;
  std::string plainFont = "Calibri";
  std::string boldFont = "Calibri-Bold";
  std::string inputFont = "Calibri";
  Color3 fontShadowColor{0, 0, 0};
  double fontShadowAlpha = 0.6;

  void loadInsights();
  void saveInsights(const std::vector<insight::InsightPtr>& list);
};

// The settings instance. contentHeight is the logical height at creation.
Settings make(double contentHeight);
// Writes the portrait or landscape profile of the map's constants into the layout.
void applyOrientationProfile(Layout& l, bool portrait, double contentWidth, double contentHeight);

// insights.dat: the count, then one id per line.
std::string serializeIds(const std::vector<int>& ids);
struct ParsedIds {
  std::vector<int> ids;  // those read before the first fault, each once, at most maxIds
  bool complete = false;  // every id read, none repeated, none past maxIds
};
ParsedIds parseIds(const std::string& text, std::size_t maxIds = insight::kMaxInsights);

}  // namespace settings
