#pragma once
// Light text on screen and what it is drawn on, from the colours the scene holds: the last shape
// or picture drawn before a text under its centre. A shape is composed over white (the lightest
// a picture beneath can be); a picture counts as the lightest opaque colour of its SVG source;
// nothing: white.
#include <cmath>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "controls/contrast.h"
#include "platform/display.h"
#include "platform/stage.h"
#include "shell/run.h"

namespace testing_support {

inline textAndImages::RGB rgbOf(const platform::Color& c) {
  return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
}

inline bool drawn(const platform::DisplayObject& o) {
  for (const platform::DisplayObject* p = &o; p; p = p->parent().get())
    if (!p->isVisible() || p->alpha() <= 0) return false;
  return true;
}

// The lightest colour a picture paints with full opacity, from its source in images/.
inline textAndImages::RGB lightestOf(const std::string& file) {
  std::string name = file.substr(file.rfind('/') + 1);
  name = name.substr(0, name.rfind('.'));
  std::ifstream in(std::string(ORVENA_SOURCE_DIR) + "/images/" + name + ".svg");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string svg = ss.str();
  if (svg.empty()) return {255, 255, 255};
  textAndImages::RGB best{0, 0, 0};
  bool any = false;
  // Gradient stops and plain fills; a stop under half opacity is a shading, not the picture's colour.
  static const std::regex colour(R"re((?:stop-color|fill)="#([0-9a-fA-F]{6})"(\s+stop-opacity="([0-9.]+)")?)re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), colour); it != std::sregex_iterator(); ++it) {
    if ((*it)[3].matched && std::stod((*it)[3]) < 0.5) continue;
    const int v = std::stoi((*it)[1], nullptr, 16);
    const textAndImages::RGB c{v >> 16, (v >> 8) & 255, v & 255};
    if (!any || contrast::luminance(c) > contrast::luminance(best)) best = c;
    any = true;
  }
  return any ? best : textAndImages::RGB{255, 255, 255};
}

inline textAndImages::RGB backgroundOf(const platform::Text& t) {
  const auto b = t.contentBounds();
  const double cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
  const platform::DisplayObject* child = &t;
  for (auto parent = t.parent(); parent; child = parent.get(), parent = parent->parent()) {
    const auto& kids = parent->children();
    std::size_t i = 0;
    while (i < kids.size() && kids[i].get() != child) ++i;
    while (i-- > 0) {
      const auto& k = kids[i];
      const auto kind = k->kind();
      if (kind == platform::ObjectKind::Group || kind == platform::ObjectKind::Text) continue;
      const auto kb = k->contentBounds();
      if (!drawn(*k) || cx < kb.xMin || cx > kb.xMax || cy < kb.yMin || cy > kb.yMax) continue;
      if (kind == platform::ObjectKind::Image) return lightestOf(static_cast<const platform::Image&>(*k).file());
      const auto fill = static_cast<const platform::Shape&>(*k).fillColor();
      if (fill.a <= 0) continue;
      return contrast::over(rgbOf(fill), fill.a * k->alpha(), {255, 255, 255});
    }
  }
  return {255, 255, 255};
}

struct LightText {
  std::string text;
  double ratio;
};

// Every light text drawn in the visible area with the contrast it has.
inline std::vector<LightText> lightTexts() {
  const auto& s = shell::screen();
  std::vector<LightText> out;
  std::function<void(const platform::GroupPtr&)> walk = [&](const platform::GroupPtr& g) {
    for (const auto& k : g->children()) {
      if (k->kind() == platform::ObjectKind::Group) walk(std::static_pointer_cast<platform::Group>(k));
      if (k->kind() != platform::ObjectKind::Text || !drawn(*k)) continue;
      const auto& t = static_cast<const platform::Text&>(*k);
      const auto b = t.contentBounds();
      // Off screen: another page of a strip, the closed configure panel.
      if (t.text().empty() || b.xMax < s.minVisX || b.xMin > s.maxVisX || b.yMax < s.minVisY || b.yMin > s.maxVisY)
        continue;
      const auto colour = t.fillColor();
      if (contrast::luminance(rgbOf(colour)) < 0.5) continue;  // dark shadows and dark text
      const auto bg = backgroundOf(t);
      out.push_back({t.text(), contrast::ratio(contrast::over(rgbOf(colour), colour.a, bg), bg)});
    }
  };
  walk(platform::stage::root());
  return out;
}

}  // namespace testing_support
