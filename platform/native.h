#pragma once
// Native user interface: alerts, the activity indicator, the browser, the e-mail composer.
#include <functional>
#include <string>
#include <vector>

namespace platform::native {

// onButton gets the pressed button's number, counting from 1.
void showAlert(const std::string& title, const std::string& message,
               const std::vector<std::string>& buttons, std::function<void(int)> onButton);
void setActivityIndicator(bool on);
bool activityIndicator();
void openURL(const std::string& url);
void setKeyboardFocus(bool on);  // false: take the keyboard focus away
void hideStatusBar();
void requestExit();

struct MailAttachment {
  std::string file;  // path under the resource folder
  std::string type;  // "image", ...
};
struct Mail {
  std::vector<std::string> to;
  std::string subject, body;
  std::vector<MailAttachment> attachments;
};
// Opens the composer; false when no mail client is set up.
bool composeMail(const Mail& m);

}  // namespace platform::native
