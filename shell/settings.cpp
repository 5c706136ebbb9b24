/*
 * Builds the settings, sets the map's constants for an orientation and keeps the list of Insight
 * ids in insights.dat. make gives a first scaling distance, which applyOrientationProfile later
 * overwrites in place along with the other map constants. serializeIds writes the id list that
 * parseIds reads back, so a change to the format must be made in both. loadInsights and
 * saveInsights join that text to storage and set the insights member to the ids read or written.
 */
#include "shell/settings.h"

#include <algorithm>
#include <charconv>

#include "platform/device.h"
#include "platform/storage.h"

namespace settings {

Settings make(double contentHeight) {
  Settings s;
  const auto platform = platform::device::platform();
  const bool android = platform == platform::device::Platform::Android;
  // Calibri is the field font on phones and tablets; elsewhere the system font.
  s.inputFont = platform == platform::device::Platform::Desktop ? "native.systemFont" : "Calibri";
  // The layout arrays have six entries, so kNumMedia must stay at 5 or below, or this loop writes
  // past their end.
  for (int m = 1; m <= insight::kNumMedia; ++m) {
    TileTextLayout t;
    t.contentsNumChars = android ? 18 : 20;
    s.layout.large[m] = s.layout.medium[m] = s.layout.small[m] = t;
    s.layout.full[m] = FullLayout{};
  }
  s.layout.scalingDistanceFromCenter = contentHeight / 3;
  s.sounds.click = platform::sound::load("click.wav");
  return s;
}

// Both branches set the same nine fields, so a turn of the device leaves nothing of the other
// profile behind. A field added to one branch belongs in the other too.
void applyOrientationProfile(Layout& l, bool portrait, double contentWidth, double contentHeight) {
  l.backgroundLayerZ = 2000;
  l.mainLayerZ = 250;
  l.cameraMinZ = -100;
  l.cameraInitialZ = 0;
  l.cameraMaxZ = 100;
  l.distanceZ = 200;
  l.ringsNumItems = {3, 7, 10, 20};
  l.ringsDistanceScoreRatio = 0.1;
  l.ringsCenterX = l.ringsCenterY = 0;
  l.ringsRandomDeltaAngle = 50;
  if (portrait) {
    // A width of 768 gives 512 here; a height of 768 in the landscape branch gives 256.
    l.scalingDistanceFromCenter = contentWidth / 1.5;
    l.scalingMinOuterRing = 0.45;
    l.scalingMinMiddleRing = 0.55;
    l.scalingMinInnerRing = 0.65;
    l.scalingRange = 1.2;
    l.scalingThresholdMediumLOD = 0.55;
    l.scalingThresholdLargeLOD = 0.65;
    l.ringsStartDistance = 350;
    l.ringsDistance = 350;
  } else {
    l.scalingDistanceFromCenter = contentHeight / 3;
    l.scalingMinOuterRing = 0.25;
    l.scalingMinMiddleRing = 0.35;
    l.scalingMinInnerRing = 0.45;
    l.scalingRange = 0.4;
    l.scalingThresholdMediumLOD = 0.35;
    l.scalingThresholdLargeLOD = 0.45;
    l.ringsStartDistance = 160;
    l.ringsDistance = 220;
  }
}

// Ids 4 and 7 give "2\n4\n7\n"; an empty list gives "0\n".
std::string serializeIds(const std::vector<int>& ids) {
  std::string s = std::to_string(ids.size()) + "\n";
  for (int id : ids) s += std::to_string(id) + "\n";
  return s;
}

// complete stays false on each early return. "3\n4\n7\n" promises three ids but holds two: 4 and 7
// are returned, marked incomplete.
ParsedIds parseIds(const std::string& text, std::size_t maxIds) {
  ParsedIds out;
  std::size_t pos = 0;
  // One line; false at the end of the text or on a line without its line feed.
  auto line = [&](std::string& l) {
    const std::size_t e = text.find('\n', pos);
    if (e == std::string::npos) return false;
    l = text.substr(pos, e - pos);
    pos = e + 1;
    return true;
  };
  auto number = [](const std::string& l, long& v) {
    const auto r = std::from_chars(l.data(), l.data() + l.size(), v);
    // from_chars stops at the first character that is no digit, so the end is compared too: "12x"
    // is refused, as is a number too big for long.
    return !l.empty() && r.ec == std::errc() && r.ptr == l.data() + l.size();
  };
  std::string l;
  long n = 0;
  if (!line(l) || !number(l, n) || n < 0) return out;
  bool repeated = false;
  for (long i = 0; i < n; ++i) {
    // Past the limit the rest is not read: a huge list must not make a slow start.
    if (out.ids.size() >= maxIds) return out;
    long v = 0;
    // The upper bound also keeps the casts to int below within range.
    if (!line(l) || !number(l, v) || v <= 0 || v > 1000000000) return out;
    // Two entries for one id would make two Insights share one file.
    if (std::find(out.ids.begin(), out.ids.end(), int(v)) != out.ids.end()) repeated = true;
    else out.ids.push_back(int(v));
  }
  out.complete = !repeated;
  return out;
}

void Settings::loadInsights() {
  const auto text = platform::storage::read("insights.dat");
  if (!text) {
    // A missing file is normal and stays silent; only one that exists but cannot be read is
    // reported and moved.
    if (platform::storage::exists("insights.dat")) {
      platform::log::warn("unreadable insights.dat: no ids read");
      platform::storage::setAside("insights.dat");
    }
    return;
  }
  auto parsed = parseIds(*text);
  insights = parsed.ids;
  if (parsed.complete) return;
  platform::log::warn("unreadable insights.dat, or ids repeated or past the limit of " +
                      std::to_string(insight::kMaxInsights) + ": " + std::to_string(parsed.ids.size()) + " ids kept");
  // This must come before the write below, which uses the same file name.
  platform::storage::setAside("insights.dat");
  // Keep the ids that were read, so the next start does not seed over their files.
  if (!insights.empty()) platform::storage::write("insights.dat", serializeIds(insights));
}

void Settings::saveInsights(const std::vector<insight::InsightPtr>& list) {
  std::vector<int> ids;
  for (const auto& in : list) ids.push_back(in->id);
  platform::storage::write("insights.dat", serializeIds(ids));
  insights = ids;
}

}  // namespace settings
