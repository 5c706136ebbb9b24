/*
 * Finds the program's companion files by trying the installed place first and falling back to the
 * build folder. The public lookups differ just in the paths they pass to locate().
 */
#include "app/installLayout.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace installLayout {

std::string programDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path().string() : exe.parent_path().string();
}

namespace {
bool inside(const fs::path& dir, const fs::path& root) {
  std::error_code ec;
  const fs::path d = fs::weakly_canonical(dir, ec), r = fs::weakly_canonical(root, ec);
  // Compares whole path components, so /build2/bin does not count as inside /build, though /build
  // itself does. An empty root would match any folder, hence the check below.
  auto [end, unused] = std::mismatch(r.begin(), r.end(), d.begin(), d.end());
  return !r.empty() && end == r.end();
}
}  // namespace

std::string locate(const std::string& programDir, const std::string& installed, const std::string& buildDir,
                   const std::string& buildPath) {
  const fs::path there = (fs::path(programDir) / installed).lexically_normal();
  std::error_code ec;
  // Outside the build folder the installed path is returned even when nothing exists there, so
  // callers must handle a path that cannot be opened.
  if (fs::exists(there, ec) || !inside(programDir, buildDir)) return there.string();
  return buildPath;
}

std::string resourcesDir() {
  return locate(programDir(), ORVENA_INSTALLED_RESOURCES, ORVENA_BUILD_DIR, ORVENA_BUILD_RESOURCES);
}

std::string searchProgram() {
  return locate(programDir(), "orvena-search", ORVENA_BUILD_DIR, ORVENA_BUILD_SEARCH);
}

std::string socialProgram() {
  return locate(programDir(), "orvena-social", ORVENA_BUILD_DIR, ORVENA_BUILD_SOCIAL);
}

std::string webViewProgram() {
  return locate(programDir(), ORVENA_BIN_TO_WEBVIEW, ORVENA_BUILD_DIR, ORVENA_BUILD_WEBVIEW);
}

std::string soundModule() {
  return locate(programDir(), ORVENA_BIN_TO_SOUND, ORVENA_BUILD_DIR, ORVENA_BUILD_SOUND);
}

}  // namespace installLayout
