#include "app/installLayout.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct LocateCase {
  const char* name;
  const char* program;     // the program's folder, under the temporary root
  const char* installed;   // a folder that exists there, or ""
  const char* expected;    // "installed" or "build"
};

void PrintTo(const LocateCase& c, std::ostream* os) { *os << c.name; }

class Locate : public ::testing::TestWithParam<LocateCase> {};

TEST_P(Locate, PrefersTheTreeBesideTheProgram) {
  const auto& c = GetParam();
  QTemporaryDir root;
  const std::string r = root.path().toStdString();
  QDir().mkpath(root.path() + "/" + c.program);
  if (*c.installed) QDir().mkpath(root.path() + "/" + c.installed);
  const std::string got = installLayout::locate(r + "/" + c.program, "../share/orvena/resources", r + "/build",
                                                r + "/build/resources");
  const std::string want = std::string(c.expected) == "build"
                               ? r + "/build/resources"
                               : QDir::cleanPath(root.path() + "/" + c.program + "/../share/orvena/resources").toStdString();
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, Locate,
    ::testing::Values(LocateCase{"installed", "usr/bin", "usr/share/orvena/resources", "installed"},
                      LocateCase{"buildTree", "build/app", "", "build"},
                      LocateCase{"buildTreeDeeper", "build/tests/app", "", "build"},
                      // Installed into a prefix inside the build folder: the installed tree wins.
                      LocateCase{"stagedInBuild", "build/stage/bin", "build/stage/share/orvena/resources", "installed"},
                      // An installed tree with a part missing never falls back to a build folder.
                      LocateCase{"brokenInstall", "opt/orvena/bin", "", "installed"},
                      // A sibling whose name starts like the build folder's is not inside it.
                      LocateCase{"siblingOfBuild", "build2/app", "", "installed"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
