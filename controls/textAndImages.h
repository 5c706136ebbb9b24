#pragma once
// Text fitting, screen fitting and XML access helpers.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/date.h"
#include "platform/display.h"
#include "platform/xml.h"

namespace textAndImages {

struct RGB {
  int r = 0, g = 0, b = 0;
};

// Inserts line feeds so no line exceeds width characters (bytes), breaking at
// spaces, hyphens and line feeds, hard when a line has none.
std::string wrapText(const std::string& text, int width);
// Pieces between every occurrence of sep; none when sep is empty.
std::optional<std::vector<std::string>> explode(const std::string& text, const std::string& sep);
// One text object per shown line inside a new group (put on the stage, or in parent).
platform::GroupPtr createWrappedText(const std::string& text, const std::string& font, double size, RGB colour,
                                     int width, int maxLines, bool centre = false, bool endBusy = false,
                                     const platform::GroupPtr& parent = nullptr);

struct FontInfos {
  double size = 0;
  std::array<double, 96> listCharsWidths{}, listCharsHeights{};  // codes 32..127
  double widthOf(unsigned char byte) const;
};
FontInfos newFontInfos(const std::string& font, double size);
// Clips a one-line text to maxWidth by the measured widths; keepEnd keeps the tail.
std::string wrapString(const std::string& text, double maxWidth, const FontInfos& infos, bool keepEnd);

double getRealDisplayWidth();
double getRealDisplayHeight();
void reduceImageWithFill(const platform::ObjectPtr& image);

// The text of the first child named name; none when absent or without text.
std::optional<std::string> xmlValue(const platform::XmlNode& node, const std::string& name);
// The children of the first child named name; null when there is no such child.
const std::vector<platform::XmlNode>* xmlNodes(const platform::XmlNode& node, const std::string& name);
// The first time stamp in the text, as local time.
std::optional<platform::DateTime> getDate(const std::string& text);

}  // namespace textAndImages
