/*
 * Builds the text of one help page on demand, choosing it by page number. Pages 2 and 4 weave in
 * words from the edition that the shell reports at the time of the call, while the other pages are
 * fixed text. Nothing is kept between calls.
 */
#include "help/helpTexts.h"

#include "shell/run.h"

namespace helpTexts {

std::string page(int p, bool forPopup) {
  const auto& u = shell::edition();
  // The size checks let an edition with fewer than two default Insights through: a missing name
  // becomes an empty text. With a single Insight A, first is "A" and second is "", and page 4
  // quotes both.
  const std::string first = u.defaultInsights.size() > 0 ? u.defaultInsights[0].name : "";
  const std::string second = u.defaultInsights.size() > 1 ? u.defaultInsights[1].name : "";
  switch (p) {
    case 2:
      return "Welcome to " + u.fullTitle +
             ", your personal business and technology intelligence tool. Orvena keeps you on top of what "
             "is relevant to you, and nothing else.";
    case 3:
      return "Insights are visual knowledge maps of the information you care about. Orvena lets you see, "
             "navigate and browse that information, and reach any story in a moment.";
    case 4:
      return std::string("Two example Insights come with the app: \xe2\x80\x9c") + second +
             "\xe2\x80\x9d and \xe2\x80\x9c" + first +
             "\xe2\x80\x9d. Make your own with \"Create New Insight\". Delete Insight, in the settings within " +
             (forPopup ? "an" : "any") + " Insight, frees a slot for a new one.";
    case 5:
      return "Every story is shown inside a circle. Its size and its place tell how relevant it is: the "
             "most relevant stories sit at the centre of the map.";
    case 6:
      return "Looking for a new role? Create an Insight for job opportunities: type your keywords, then "
             "switch off every content type except \"Jobs\".";
    case 7:
      return "Orvena organises information by content type (news, science, patient, resources and jobs) "
             "and by media type, and labels every story with both.";
    case 8:
      return "Tap a story to bring it to the centre, and tap it again to open it. In the open story, "
             "scroll to read the full text, or open its source in your web browser.";
    case 9:
      return "The filter controls on the left of the map show or hide content types and media types. "
             "Tap one to switch it off, and tap it again to bring it back.";
    case 10:
      return "Pull down the configure panel to tune an Insight: its time frame, the number of stories, "
             "and the categories and content types it searches.";
    // Page 1 lands here too, as does a number outside the range, so a caller gets an empty text
    // and no failure.
    default:
      return "";
  }
}

}  // namespace helpTexts
