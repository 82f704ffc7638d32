// The interface tests share one QApplication. Settings go to a private
// folder; "Tahoma" resolves as in the program.
#include <QApplication>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#include "app/ui/art/fonts.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // the build lists the tests without a screen
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  qputenv("XDG_DATA_HOME", config.path().toLocal8Bit());
  vantrel::ui::InstallFontAliases();
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
