#include "map/mapModel.h"

#include "shell/perRun.h"

namespace mapModel {

namespace {
shell::PerRun<Model> theModel;
}  // namespace

Model& model() { return *theModel; }

bool tilesFading() {
  for (const auto& t : model().tiles)
    if (t.fadeIn || t.fadeOut) return true;
  return false;
}

}  // namespace mapModel
