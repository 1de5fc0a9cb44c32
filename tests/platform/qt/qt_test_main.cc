// Runs the Qt tests inside one QApplication, as the program does. Listing the tests needs
// no application, so the test list can be read where no display is available.
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // ctest sets the platform; a test run by hand gets the same window-less one.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
