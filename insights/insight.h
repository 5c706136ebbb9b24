#pragma once
// The Insight: one saved topic search of the user, its enumerations and its file.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "insights/constTable.h"
#include "platform/date.h"

namespace INSIGHT_COLORS {
inline constexpr int BLUE = 0, GREEN = 1, ORANGE = 2, PURPLE = 3, RED = 4, YELLOW = 5, NUM_COLORS = 6;
}
namespace INSIGHT_TIME_WINDOW {
inline constexpr int LAST_WEEK = 0, LAST_MONTH = 1, LAST_THREE_MONTHS = 2, LAST_SIX_MONTHS = 3,
                     NUM_TIME_PERIODS = 4;
}
namespace INSIGHT_NUM_ITEMS {
inline constexpr int THREE = 0, TEN = 1, TWENTY = 2, NUM_ITEMS = 3;
}
namespace INSIGHT_CATEGORIES_FILTERS {
inline constexpr int NEWS = 1, SCIENCE = 2, PATIENT = 3, RESOURCES = 4, JOBS = 5, NUM_CATEGORIES_FILTERS = 5;
}
namespace INSIGHT_MEDIA_FILTERS {
inline constexpr int PODCASTS = 1, BLOGS = 2, YOUTUBE = 3, TWITTER = 4, WEB = 5, NUM_MEDIA_FILTERS = 5;
}

namespace insight {

// The most Insights the user keeps.
inline constexpr int kMaxInsights = 3;

// The protected views of the enumerations, for access by member name.
const util::ConstTable& colorsTable();
const util::ConstTable& timeWindowTable();
const util::ConstTable& numItemsTable();
const util::ConstTable& categoriesTable();
const util::ConstTable& mediaTable();
// Labels by value (1..5); "" outside the range.
const std::string& categoryString(int value);
const std::string& mediaString(int value);
// A filter's picture without folder and ending ("categoriesTab_yellow", "mediaTab_web"); ""
// outside the range.
const std::string& categoryPicture(int value);
const std::string& mediaPicture(int value);

struct Insight {
  int id = 0;
  std::string name;
  int color = 0;
  std::string server;
  int timeWindow = INSIGHT_TIME_WINDOW::LAST_MONTH;
  int numItems = INSIGHT_NUM_ITEMS::TWENTY;
  std::vector<std::string> keywords;
  std::vector<int> categoriesFilters;
  std::vector<bool> categoriesFiltersVisible;
  std::vector<int> mediaFilters;
  std::vector<bool> mediaFiltersVisible;

  std::string fileName() const { return std::to_string(id) + ".eye"; }
  bool load();
  bool save() const;
  bool del() const;
  void copy(const Insight* other);

  int checkCategoriesFilter(int c) const;
  bool getCategoriesFilterVisible(int c) const;
  void setCategoriesFilterVisible(int c, bool v);
  bool addCategoriesFilter(int c);
  bool removeCategoriesFilter(int c);
  void removeAllCategoriesFilters();
  int checkMediaFilter(int m) const;
  bool getMediaFilterVisible(int m) const;
  void setMediaFilterVisible(int m, bool v);
  bool addMediaFilter(int m);
  bool removeMediaFilter(int m);
  void removeAllMediaFilters();

  std::string getStringDateTimeWindow() const;
  std::optional<platform::DateTime> getDateTimeWindow() const;
};
using InsightPtr = std::shared_ptr<Insight>;

// Named fields for newInsight; those left empty take the defaults.
struct Fields {
  std::optional<std::string> name;
  std::optional<int> color, timeWindow, numItems;
  std::optional<std::vector<std::string>> keywords;
  std::optional<std::vector<int>> categoriesFilters, mediaFilters;
};
// The server is always the edition's, whatever the caller passes.
InsightPtr newInsight(int id, const Fields& f, const std::string& serverName);

// The line format of a .eye file; none when the text cannot be read as one.
std::string serialize(const Insight& in);
bool deserialize(const std::string& text, Insight& out);

// Start of a time window on a given day, e.g. "2013-3-5T00:00:00"; "" for an unknown window.
std::string windowStart(int timeWindow, const platform::DateTime& today);

}  // namespace insight
