#pragma once
// Native text fields, single-line or multi-line boxes: an editor over the view at content
// coordinates, with keyboard focus and reports of what the user does. Offscreen the field is
// the same object without a widget, driven by typeText, submit and endEditing.
#include <functional>
#include <memory>
#include <string>

#include "platform/display.h"

namespace platform::native {

struct TextFieldEvent {
  enum class Phase { Began, Editing, Submitted, Ended };
  Phase phase = Phase::Began;
  std::string text;           // the field's whole text after the change
  std::string newCharacters;  // editing: what was just typed ("" for a deletion)
};
using TextFieldListener = std::function<void(const TextFieldEvent&)>;

// A group whose position is the field's centre; its frame is fieldWidth x fieldHeight.
class TextField : public Group {
 public:
  ~TextField() override;
  const std::string& text() const { return text_; }
  void setText(const std::string& t);  // reports nothing
  void setFont(const std::string& font, double size);
  const std::string& font() const { return font_; }
  double fontSize() const { return fontSize_; }
  double fieldWidth() const { return w_; }
  double fieldHeight() const { return h_; }
  void setListener(TextFieldListener l) { listener_ = std::move(l); }
  // A box takes line breaks: Return starts a new line and reports no submission.
  bool multiline() const { return multiline_; }
  bool focused() const;
  // The frame on screen, in content units.
  Bounds screenFrame() const;

  // What the keyboard does. typeText reports one editing event per UTF-8 character.
  void typeText(const std::string& utf8);
  void submit();
  void endEditing();

  struct Native;  // the widget, when there is a window

 private:
  TextField();
  void report(TextFieldEvent::Phase phase, const std::string& added = "");
  std::string text_, font_;
  double fontSize_ = 30, w_ = 0, h_ = 0;
  bool multiline_ = false;
  TextFieldListener listener_;
  std::unique_ptr<Native> native_;
  friend std::shared_ptr<TextField> newTextField(const GroupPtr&, double, double, double, double);
  friend std::shared_ptr<TextField> newTextBox(const GroupPtr&, double, double, double, double);
  friend std::shared_ptr<TextField> makeField(const GroupPtr&, double, double, double, double, bool);
  friend void setKeyboardFocus(const std::shared_ptr<TextField>&);
  friend void syncTextFields();
  friend void placeShownText(TextField&);
};
using TextFieldPtr = std::shared_ptr<TextField>;

// A field centred at (x, y) in parent (the stage when null), w x h content units.
TextFieldPtr newTextField(const GroupPtr& parent, double x, double y, double w, double h);
// The same as a multi-line box, its text from the top left, wrapped at its width.
TextFieldPtr newTextBox(const GroupPtr& parent, double x, double y, double w, double h);
// Gives the field the keyboard (a began report); null takes it from every field.
void setKeyboardFocus(const TextFieldPtr& field);
TextFieldPtr focusedTextField();
// The focused field, else the newest field on the stage; null when none is shown.
TextFieldPtr shownTextField();

// The window widget (a QWidget) that line edits are placed on; null offscreen.
void setTextFieldHost(void* qwidget);
// Moves the widgets to their fields' frames and hides those off the stage; run every frame.
void syncTextFields();

}  // namespace platform::native
