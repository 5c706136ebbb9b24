#pragma once
// The native field the panel and the dialog open over a name bar or keyword box.
#include <string>

#include "editing/configEdits.h"
#include "platform/textField.h"

namespace inputField {

// Opens a field inside the black backdrop's frame, in the input font at the size of the
// input font rule (small on low-resolution devices); it gets the keyboard 10 ms later.
platform::native::TextFieldPtr open(const platform::GroupPtr& parent, const configEdits::Frame& backdrop,
                                    const configEdits::FieldInset& inset, double smallFontSize,
                                    const std::string& text, platform::native::TextFieldListener listener);

// True for the reports that end an entry.
bool ends(const platform::native::TextFieldEvent& e);

}  // namespace inputField
