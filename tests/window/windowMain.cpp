// GoogleTest main of the window tests: an X server, orvena-search and the stand-in social
// services of their own for the whole run, and a Qt application on that X server to grab the
// windows' pixels.
#include <QGuiApplication>

#include <cstdio>

#include <gtest/gtest.h>

namespace windowTesting {
bool startSharedServices();
void stopSharedServices();
}  // namespace windowTesting

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (!windowTesting::startSharedServices()) {
    std::fprintf(stderr, "window tests: cannot start Xvfb, orvena-search or the social services\n");
    windowTesting::stopSharedServices();
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  int rc;
  {
    QGuiApplication app(argc, argv);
    rc = RUN_ALL_TESTS();
  }
  windowTesting::stopSharedServices();
  return rc;
}
