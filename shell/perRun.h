#pragma once
// State that lives for one run of the app: made on first use in a run, dropped when the run stops,
// so a new start finds it fresh. A module keeps its own in its anonymous namespace:
//   namespace { shell::PerRun<State> state; }
//   ... state->field ...
// Only a running app has such state; using it before start-up or while the run stops aborts.
#include <functional>
#include <memory>

namespace shell {

namespace perRunDetail {
// Whether per-run state may be made now (a run is on and not stopping); logs and aborts if not.
void requireRun();
// Called once when the run stops, last registered first, before the shell's own state goes.
void atStop(std::function<void()> drop);
}  // namespace perRunDetail

template <class T>
class PerRun {
 public:
  PerRun() = default;
  PerRun(const PerRun&) = delete;
  PerRun& operator=(const PerRun&) = delete;

  T& get() {
    if (!value_) {
      perRunDetail::requireRun();
      value_ = std::make_unique<T>();
      perRunDetail::atStop([this] { value_.reset(); });
    }
    return *value_;
  }
  T& operator*() { return get(); }
  T* operator->() { return &get(); }
  // Whether this run has made the state yet (without making it).
  bool made() const { return value_ != nullptr; }

 private:
  std::unique_ptr<T> value_;
};

// Drops every run's per-run state, newest first; the shell's stop calls it.
void dropPerRunState();

}  // namespace shell
