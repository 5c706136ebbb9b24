#pragma once
// A read-only table of named constants. Reading gives the value; any attempt to set a
// member, existing or new, fails with "attempting to change constant NAME to VALUE".
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace util {

struct ConstantError : std::logic_error {
  using std::logic_error::logic_error;
};

class ConstTable {
 public:
  explicit ConstTable(std::vector<std::pair<std::string, int>> members) : members_(std::move(members)) {}
  std::optional<int> get(const std::string& name) const {
    for (const auto& [k, v] : members_)
      if (k == name) return v;
    return std::nullopt;
  }
  int operator[](const std::string& name) const { return get(name).value(); }
  [[noreturn]] void set(const std::string& name, const std::string& value) const {
    throw ConstantError("attempting to change constant " + name + " to " + value);
  }
  [[noreturn]] void set(const std::string& name, int value) const { set(name, std::to_string(value)); }
  const std::vector<std::pair<std::string, int>>& members() const { return members_; }

 private:
  std::vector<std::pair<std::string, int>> members_;
};

inline ConstTable protectTable(std::vector<std::pair<std::string, int>> members) {
  return ConstTable(std::move(members));
}

}  // namespace util
