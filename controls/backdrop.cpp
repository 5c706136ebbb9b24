#include "controls/backdrop.h"

#include "controls/util.h"
#include "shell/app.h"

namespace backdrop {

platform::ImagePtr make(const platform::GroupPtr& layer, const std::string& file) {
  auto& a = shell::app();
  const bool portrait = a.isPortrait.value_or(false);
  auto bg = platform::newImage(layer, file, portrait ? a.screenHeight : a.screenWidth,
                               portrait ? a.screenWidth : a.screenHeight);
  if (portrait) bg->setRotation(90);
  util::reduceImageWithFill(bg);
  bg->setPosition(a._W / 2, a._H / 2);
  return bg;
}

}  // namespace backdrop
