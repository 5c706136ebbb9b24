#pragma once
// The status box: the app's one message overlay, faded in and out frame by frame.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace retryBox {

// What the box says.
enum class Type {
  None,
  BadSearch,
  NoConnection,
  Querying,
  BadServerResponse,
  TwitterSuccess,
  TwitterFailure,
  NoEmailAccount,
  LinkedInFailure,
  LinkedInPostFailure,
  LinkedInSuccess,
  ServerTimeout
};
// "NONE" ... "SERVER_TIMEOUT", the names the dump shows.
const std::string& typeName(Type type);

struct Box {
  platform::GroupPtr group;  // origin at the box's centre
  platform::ShapePtr background;
  platform::GroupPtr text;
  Type type = Type::None;
  bool showing = false, opened = false, hiding = false, isGrouped = false;
};

Box* instance();  // null until made
// The box is showing, shown or hiding: touches elsewhere wait.
bool busy();
Box& create();    // the existing box when there is one
void setType(Type type, const std::optional<std::string>& text = std::nullopt);
// Who is signed in to each service, for the success messages; the sharing above hands them in.
struct UserNames {
  std::function<std::optional<std::string>()> twitter, linkedIn;
};
void setUserNames(UserNames names);
void show(bool raise, bool inLayer);
void hide();
void update();
void reposition(double x, double y);
void reset();
void resize();
// The drawn message, one entry per line.
std::vector<std::string> lines();
// Shows a message in the status layer (or, inLayer false, above everything, popups included)
// and hides it after ms.
void flash(Type type, double ms, bool inLayer = true);

}  // namespace retryBox
