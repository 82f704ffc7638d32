// The program end-to-end tests run the program's own assembly inside one
// QApplication, as vantrelpc does. Windows come and go during a test (the
// main window minimises, the player's window hides), so closing the last one
// does not end the event loop.
#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
