#include "controls/backdrop.h"

#include "controls/textAndImages.h"
#include "shell/app.h"

namespace backdrop {

platform::ImagePtr make(const platform::GroupPtr& layer, const std::string& file) {
  auto& a = shell::app();
  const bool portrait = a.screen.isPortrait.value_or(false);
  auto bg = platform::newImage(layer, file, portrait ? a.screen.screenHeight : a.screen.screenWidth,
                               portrait ? a.screen.screenWidth : a.screen.screenHeight);
  bg->setKeepAspect(true);  // a window of another shape shows more or less of it, never stretched
  if (portrait) bg->setRotation(90);
  textAndImages::reduceImageWithFill(bg);
  bg->setPosition(a.screen.contentWidth / 2, a.screen.contentHeight / 2);
  return bg;
}

}  // namespace backdrop
