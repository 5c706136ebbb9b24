#pragma once
// The status box: the app's one message overlay, faded in and out frame by frame.
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace RETRYBOX_TYPES {
inline constexpr int NONE = 0, BAD_SEARCH = 1, NO_CONNECTION = 2, QUERYING = 3, BAD_SERVER_RESPONSE = 4,
                     TWITTER_SUCCESS = 5, TWITTER_FAILURE = 6, NO_EMAIL_ACCOUNT = 7, LINKEDIN_FAILURE = 8,
                     LINKEDIN_POST_FAILURE = 9, LINKEDIN_SUCCESS = 10, SERVER_TIMEOUT = 11;
}

namespace retryBox {

// "NONE" ... "SERVER_TIMEOUT", the names the dump shows; "" for another value.
const std::string& typeName(int type);

struct Box {
  platform::GroupPtr group;  // origin at the box's centre
  platform::ShapePtr background;
  platform::GroupPtr text;
  int type = RETRYBOX_TYPES::NONE;
  bool showing = false, opened = false, hiding = false, isGrouped = false;
};

Box* instance();  // null until made
// The box is showing, shown or hiding: touches elsewhere wait.
bool busy();
Box& create();    // the existing box when there is one
void setType(int type, const std::optional<std::string>& text = std::nullopt);
void show(bool raise, bool inLayer);
void hide();
void update();
void reposition(double x, double y);
void reset();
void resize();
// The drawn message, one entry per line.
std::vector<std::string> lines();
// Shows a message in the status layer and hides it after ms.
void flash(int type, double ms);

}  // namespace retryBox
