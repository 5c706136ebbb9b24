/*
 * Builds a check box and a slider from pictures and texts, and answers the touches on them. Both
 * keep their state in the control object, which their touch listeners reach through weak pointers.
 * A check box flips when a touch ends and reports at once. A slider follows one touch at a time:
 * each move goes through moveHandle, which updates the value and the handle, and the end of the
 * touch goes to release, which calls the callback.
 */
#include "controls/controlKit.h"

#include <algorithm>

#include "controls/sliderNotches.h"
#include "platform/device.h"
#include "platform/input.h"
#include "shell/run.h"

namespace controlKit {

namespace {
void click() { platform::sound::play(shell::settings().sounds.click); }
// The screen is read only once the shell runs; before that the factor is 1, as in landscape.
double orientationFactor() { return shell::running() && shell::screen().isPortrait.value_or(false) ? 2 : 1; }
const std::string& plainFont() { return shell::settings().plainFont; }
const std::string& boldFont() { return shell::settings().boldFont; }

platform::ImagePtr picture(const platform::GroupPtr& parent, const ImageSpec& spec) {
  return platform::newImage(parent, "images/" + spec.name, spec.width, spec.height);
}
}  // namespace

CheckBoxPtr newCheckBox(const CheckBoxOptions& o) {
  auto cb = CheckBoxPtr(new CheckBox());
  cb->onPressed = o.event;
  cb->busy_ = o.busy;
  cb->tilesFading_ = o.tilesFading;
  if (o.imageNotChecked) {
    cb->box = picture(cb, *o.imageNotChecked);
  } else {
    // Without a picture of its own, the unchecked state is the checked picture at half opacity,
    // with the full one shown over it when on.
    cb->box = picture(cb, o.imageChecked);
    cb->box->setAlpha(0.5);
  }
  cb->checked = picture(cb, o.imageChecked);
  cb->checked->setVisible(o.checked);

  std::weak_ptr<CheckBox> weak = cb;
  cb->addTouchListener([weak](const platform::TouchEvent& e) {
    auto self = weak.lock();
    if (!self) return true;
    // A disabled or busy box ignores every phase, while fading tiles are asked about only when the
    // touch ends.
    if (!self->enabled || (self->busy_ && self->busy_())) return true;
    if (e.phase != platform::TouchEvent::Phase::Ended) return true;
    if (self->tilesFading_ && self->tilesFading_()) return true;
    click();
    // The visibility of the checked picture is the only record of the state, so it is switched
    // before onPressed hears of it.
    const bool on = !self->checked->isVisible();
    self->checked->setVisible(on);
    if (self->onPressed) self->onPressed(on);
    return true;
  });
  cb->addTapListener([](const platform::TapEvent&) { return true; });
  return cb;
}

SliderPtr newSliderControl(double x, double y, std::optional<int> initialStep, int numNotches,
                           std::function<void(const SliderResult&)> callback, const SliderCaption& captionSpec,
                           const ImageSpec& barImage, const ImageSpec& notchImage, const ImageSpec&,
                           const ImageSpec& handleImage, const std::vector<std::string>& labelTexts) {
  auto sl = SliderPtr(new Slider());
  const double f = orientationFactor();
  sl->callback_ = std::move(callback);

  sl->caption = platform::newText(sl, captionSpec.name, 0, -18 * f, boldFont(), 18 * f);
  sl->caption->setFillColor(platform::Color::rgb255(61, 61, 61));

  const double barW = barImage.width, barH = barImage.height * 0.55;
  // The handle's centre travels the bar less one handle width, so the handle stays within the bar:
  // a bar of 300 and a handle of 40 give 260, from -130 to 130.
  sl->size = barW - handleImage.width;
  sl->lower = -sl->size / 2;
  sl->upper = sl->size / 2;
  sl->sizeStep = sliderNotches::sizeStep(numNotches);
  sl->value = sliderNotches::initialValue(initialStep, numNotches);

  if (numNotches >= 2) {
    const double nw = 2 * notchImage.width, nh = 2 * notchImage.height, ny = barH / 4;
    for (int i = 1; i <= numNotches; ++i) {
      // sizeStep is a percentage of the travel: with 25 and a travel of 260 from -130, the third
      // notch lies at 2 * 25 * 260 / 100 - 130 = 0.
      const double nx = (i - 1) * sl->sizeStep * sl->size / 100 + sl->lower;
      auto n = platform::newImage(sl, "images/" + notchImage.name, nw, nh);
      n->setPosition(nx, ny);
      sl->notches.push_back(n);
    }
    for (std::size_t i = 0; i < labelTexts.size() && i < sl->notches.size(); ++i) {
      const auto& n = sl->notches[i];
      auto t = platform::newText(sl, labelTexts[i], 0, 0, plainFont(), 12 * f);
      t->setFillColor(platform::Color::rgb255(31, 31, 31));
      t->setAnchor(0.5, 0);
      t->setPosition(n->x(), n->y() + n->height() / 2 + 3 * f);
      sl->labels.push_back(t);
    }
  }
  sl->bar = platform::newImage(sl, "images/" + barImage.name, barW, barH);
  sl->handle = picture(sl, handleImage);
  sl->handle->setPosition(sliderNotches::handleX(sl->value, sl->lower, sl->size), 0);

  std::weak_ptr<Slider> weak = sl;
  auto onTouch = [weak](const platform::TouchEvent& e) {
    // The locked pointer also keeps the slider alive until the listener returns, even if the
    // callback drops its last other owner.
    auto self = weak.lock();
    if (!self) return true;
    using P = platform::TouchEvent::Phase;
    if (e.phase == P::Began && !self->following_) {
      self->following_ = e.id;
      // The focus goes to the bar even when the touch began on the handle; both share this
      // listener and following_, so a second finger is ignored until the first ends.
      platform::input::setFocus(self->bar, e.id);
    }
    if (self->following_ != e.id) return true;
    if (e.phase == P::Began || e.phase == P::Moved) {
      self->moveHandle(e.x, e.y);
    } else {
      platform::input::releaseFocus(e.id);
      // Cleared before the callback runs, so the slider can already take a new touch by then.
      self->following_.reset();
      self->release();
    }
    return true;
  };
  sl->bar->addTouchListener(onTouch);
  sl->handle->addTouchListener(onTouch);
  auto taken = [](const platform::TapEvent&) { return true; };
  sl->bar->addTapListener(taken);
  sl->handle->addTapListener(taken);
  sl->caption->addTouchListener([](const platform::TouchEvent&) { return true; });
  sl->caption->addTapListener(taken);
  sl->setPosition(x, y);
  return sl;
}

bool Slider::moveHandle(double cx, double cy) {
  double lx, ly;
  contentToLocal(cx, cy, lx, ly);
  const double v = sliderNotches::valueAt(lx, lower, size, sizeStep);
  // With steps the handle jumps to the place of the snapped value; without them it follows the
  // finger, held between the ends.
  handle->setX(sizeStep > 0 ? sliderNotches::handleX(v, lower, size) : std::clamp(lx, lower, upper));
  if (v == value) return false;
  click();
  value = v;
  return true;
}

void Slider::release() {
  // Runs at the end of every followed touch, even one that left the value as it was.
  if (callback_) callback_(SliderResult{sliderNotches::reported(value, sizeStep)});
}

}  // namespace controlKit
