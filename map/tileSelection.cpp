#include "map/tileSelection.h"

#include "platform/date.h"
#include "search/search.h"
#include "search/storyFields.h"
#include "shell/run.h"
#include "map/mapModel.h"

namespace tileSelection {

void updateTilesNews() {
  const auto& in = shell::currentInsight();
  if (!in) return;
  const int n = search::itemsToShow(in->numItems);
  const auto now = platform::DateTime::now();
  const auto from = in->getDateTimeWindow();
  int counted = 0;
  for (auto& t : mapModel::model().tiles) {
    const auto& story = *t.story;
    const bool qualifies = in->checkCategoriesFilter(story.categoryType) && in->checkMediaFilter(story.mediaType) &&
                           in->getCategoriesFilterVisible(story.categoryType) &&
                           in->getMediaFilterVisible(story.mediaType) &&
                           search::inTimeWindow(story.updated, from, now);
    if (qualifies && counted < n) {
      ++counted;
      if (!t.show) {
        t.show = true;
        t.fadeIn = true;
      }
    } else if (t.show) {
      t.fadeOut = true;
    }
  }
}

}  // namespace tileSelection
