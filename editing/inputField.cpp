#include "editing/inputField.h"

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/stage.h"
#include "shell/run.h"

namespace inputField {

platform::native::TextFieldPtr open(const platform::GroupPtr& parent, const configEdits::Frame& backdrop,
                                    const configEdits::FieldInset& inset, double smallFontSize,
                                    const std::string& text, platform::native::TextFieldListener listener) {
  const bool android = platform::device::platform() == platform::device::Platform::Android;
  const auto f = configEdits::fieldFrame(backdrop, inset, android);
  auto field = platform::native::newTextField(parent, f.x + f.w / 2, f.y + f.h / 2, f.w, f.h);
  field->setFont(shell::settings().inputFont,
                 configEdits::inputFontSize(smallFontSize, 30, android, platform::device::androidDisplayWidthInches(),
                                            platform::stage::metrics().contentScaleX));
  field->setText(text);
  field->setListener(std::move(listener));
  std::weak_ptr<platform::native::TextField> weak = field;
  platform::timer::performWithDelay(10, [weak] {
    if (auto f = weak.lock(); f && f->onStage()) platform::native::setKeyboardFocus(f);
  });
  return field;
}

bool ends(const platform::native::TextFieldEvent& e) {
  using P = platform::native::TextFieldEvent::Phase;
  return e.phase == P::Submitted || e.phase == P::Ended;
}

}  // namespace inputField
