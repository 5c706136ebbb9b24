#pragma once
// The control kit: the check box and the notched slider. Each control is a display group
// that draws itself from pictures, takes its own touches and reports through one callback.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace controlKit {

struct ImageSpec {
  std::string name;  // file under images/
  double width = 0, height = 0;
};

struct CheckBoxOptions {
  ImageSpec imageChecked;
  std::optional<ImageSpec> imageNotChecked;
  bool checked = false;
  std::function<void(bool)> event;
  // True while the map searches or fades its tiles: presses are taken and ignored then.
  std::function<bool()> busy;
  // True while any tile still fades in or out: the end of a touch is ignored then.
  std::function<bool()> tilesFading;
  // Passed by the panel; they change nothing on the control.
  bool right = false;
  std::string font;
  double fontSize = 0;
};

class CheckBox : public platform::Group {
 public:
  bool enabled = true;
  platform::ImagePtr box;
  platform::ImagePtr checked;  // visible = on
  std::function<void(bool)> onPressed;
  bool isChecked() const { return checked && checked->isVisible(); }

 private:
  CheckBox() = default;
  std::function<bool()> busy_, tilesFading_;
  friend std::shared_ptr<CheckBox> newCheckBox(const CheckBoxOptions&);
};
using CheckBoxPtr = std::shared_ptr<CheckBox>;

// Not inserted anywhere: the caller places it.
CheckBoxPtr newCheckBox(const CheckBoxOptions& o);

struct SliderCaption {
  std::string name;
};
struct SliderResult {
  double value = 0;  // the step from 0 with notches, else the position 0..100
};

class Slider : public platform::Group {
 public:
  double value = 0;
  double size = 0, lower = 0, upper = 0, sizeStep = 0;
  platform::ImagePtr bar, handle;
  platform::TextPtr caption;
  std::vector<platform::ImagePtr> notches;
  std::vector<platform::TextPtr> labels;

 private:
  Slider() = default;
  std::function<void(const SliderResult&)> callback_;
  std::optional<int> following_;  // the touch being followed
  bool moveHandle(double cx, double cy);
  void release();
  friend std::shared_ptr<Slider> newSliderControl(double, double, std::optional<int>, int,
                                                   std::function<void(const SliderResult&)>, const SliderCaption&,
                                                   const ImageSpec&, const ImageSpec&, const ImageSpec&,
                                                   const ImageSpec&, const std::vector<std::string>&);
};
using SliderPtr = std::shared_ptr<Slider>;

// Placed at (x, y), not inserted anywhere. The second notch image is accepted and not drawn.
SliderPtr newSliderControl(double x, double y, std::optional<int> initialStep, int numNotches,
                           std::function<void(const SliderResult&)> callback, const SliderCaption& caption,
                           const ImageSpec& barImage, const ImageSpec& notchImage, const ImageSpec& notchImage2,
                           const ImageSpec& handleImage, const std::vector<std::string>& labels = {});

}  // namespace controlKit
