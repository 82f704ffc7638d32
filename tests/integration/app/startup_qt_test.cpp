// The program's start-up side in Qt: the help pages dialog, the services that
// the start-up turns on and off, and the main window put back in its place
// after an automatic restart (on a real X server with a window manager).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "app/controller/help_pages_dialog.h"
#include "app/controller/plain_main_window.h"
#include "app/controller/qt_startup_host.h"
#include "app/controller/settings_store.h"
#include "app/services/analytics/usage_reporter.h"
#include "tests/integration/app/controller_fixture.h"

namespace vantrel {
namespace {

using platform::RegistryValue;
using testing::StoreTest;

// Turns the event loop until `done`, at most timeout_ms.
bool RunLoopUntil(const std::function<bool()>& done, int timeout_ms = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout_ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class StartupQtTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    std::filesystem::create_directories(DataFolder());
  }
  std::string TodaysLog() const {
    const auto folder = DataFolder() / "Log";
    if (!std::filesystem::exists(folder)) return {};
    for (const auto& entry : std::filesystem::directory_iterator(folder)) return testing::ReadFileBytes(entry.path());
    return {};
  }
};

TEST_F(StartupQtTest, HelpPagesClearSplashHoweverTheyAreClosed) {
  struct Case {
    const char* name;
    std::function<void(QWidget*)> close;
  };
  const Case cases[] = {
      {"I know", [](QWidget* dialog) { dialog->findChild<QPushButton*>("IKnowButton")->click(); }},
      {"close button", [](QWidget* dialog) { dialog->close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store(kSettingsKey, kSplashValue, RegistryValue{uint32_t{1}});
    RunParams params(DataFolder() / "RunPara.cfg");
    QtStartupHost host(params);
    bool shown = false;
    // The dialog runs modally: act on it from inside its own event loop.
    QTimer::singleShot(0, [&] {
      RunLoopUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
      QWidget* dialog = QApplication::activeModalWidget();
      shown = dialog != nullptr && dialog->objectName() == "HelpPages";
      if (dialog != nullptr) c.close(dialog);
    });
    host.RunHelpPages();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Stored(kSettingsKey, kSplashValue), RegistryValue{uint32_t{0}});
  }
}

TEST_F(StartupQtTest, ServicesComeUpAndGoDownWithTheProgram) {
  ::setenv("VANTREL_ANALYTICS_URL", "", 1);
  ::setenv("VANTREL_UPDATE_HOST", "", 1);
  ::setenv("VANTREL_FEEDBACK_HOST", "127.0.0.1:9", 1);
  RunParams params(DataFolder() / "RunPara.cfg");
  QtStartupHost host(params);
  host.InitUsageReporter();
  ASSERT_NE(services::UsageReporter(), nullptr);
  EXPECT_FALSE(services::UsageReporter()->IsOn());
  services::StartEvent(services::usage_event::kClickMainMenu, "");
  EXPECT_FALSE(std::filesystem::exists(DataFolder() / services::kReportFileName));  // off records nothing
  EXPECT_NE(TodaysLog().find("] services: update off, analytics off, feedback on\r\n"), std::string::npos);
  host.LoadGzipLibrary();
  host.ShutdownUsageReporter();
  EXPECT_EQ(services::UsageReporter(), nullptr);
  ::unsetenv("VANTREL_ANALYTICS_URL");
  ::unsetenv("VANTREL_UPDATE_HOST");
  ::unsetenv("VANTREL_FEEDBACK_HOST");
}

// Waits until the window manager has framed and placed a shown window.
bool Settled(const PlainMainWindow& window) {
  return RunLoopUntil([&] { return window.isVisible() && window.frameGeometry() != window.geometry(); }, 5000);
}

TEST_F(StartupQtTest, RestoredWindowKeepsItsSizeOverRestarts) {
  if (QApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server with a window manager";
  testing::RecordingLibrary library;
  QSize size;
  QPoint place;
  {
    PlainMainWindow first;
    first.resize(700, 450);
    first.move(130, 90);
    first.show();
    ASSERT_TRUE(Settled(first)) << "no window manager frames the window";
    size = first.size();
    place = first.frameGeometry().topLeft();
    WriteRestartState(1, first);
  }
  // Each automatic restart puts the window back as the controller does:
  // before it is shown, where the decorations are not known yet.
  for (int restart = 0; restart < 3; ++restart) {
    SCOPED_TRACE(restart);
    PlainMainWindow next;
    RestartFlags flags;
    ReadRestartState(next, flags, library);
    EXPECT_TRUE(flags.window_placed);
    next.show();
    ASSERT_TRUE(Settled(next));
    EXPECT_EQ(next.size(), size);
    EXPECT_EQ(next.frameGeometry().topLeft(), place);
    WriteRestartState(1, next);
  }
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
  // The window test needs the X server of the test environment; the others run anywhere.
  if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
