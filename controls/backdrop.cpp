#include "controls/backdrop.h"

#include "controls/textAndImages.h"
#include "shell/run.h"

namespace backdrop {

platform::ImagePtr make(const platform::GroupPtr& layer, const std::string& file) {
  const bool portrait = shell::screen().isPortrait.value_or(false);
  auto bg = platform::newImage(layer, file, portrait ? shell::screen().screenHeight : shell::screen().screenWidth,
                               portrait ? shell::screen().screenWidth : shell::screen().screenHeight);
  bg->setKeepAspect(true);  // a window of another shape shows more or less of it, never stretched
  if (portrait) bg->setRotation(90);
  textAndImages::reduceImageWithFill(bg);
  bg->setPosition(shell::screen().contentWidth / 2, shell::screen().contentHeight / 2);
  return bg;
}

}  // namespace backdrop
