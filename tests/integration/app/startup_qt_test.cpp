// The program's start-up side in Qt: the help pages dialog, the services that
// the start-up turns on and off, and the main window put back in its place
// after an automatic restart (on a real X server with a window manager).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCloseEvent>
#include <QTest>
#include <QWindow>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "app/program/qt_startup_host.h"
#include "app/ui/dialogs/splash_dlg.h"
#include "app/ui/main/vantrel_main_view.h"
#include "app/ui/main/vantrel_dlg.h"
#include "app/controller/settings_store.h"
#include "app/services/analytics/usage_reporter.h"
#include "tests/integration/app/controller_fixture.h"
#include "tests/integration/app/qt_wait.h"

namespace vantrel {
namespace {

using platform::RegistryValue;
using testing::StoreTest;

using vantrel::testing::RunEventsUntil;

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

TEST_F(StartupQtTest, TheGuideClearsSplashHoweverItIsClosed) {
  struct Case {
    const char* name;
    std::function<void(ui::CSplashDlg*)> close;
  };
  const Case cases[] = {
      {"Esc", [](ui::CSplashDlg* guide) { QTest::keyClick(guide, Qt::Key_Escape); }},
      {"close button",
       [](ui::CSplashDlg* guide) {
         QTest::mouseClick(guide, Qt::LeftButton, {}, guide->GetControlRect(ui::guide_control::kClose).center());
       }},
      {"window manager", [](ui::CSplashDlg* guide) { QApplication::postEvent(guide, new QCloseEvent); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store(kSettingsKey, kSplashValue, RegistryValue{uint32_t{1}});
    RunParams params(DataFolder() / "RunPara.cfg");
    QtStartupHost host(params);
    bool shown = false;
    // The guide runs modally: act on it from inside its own event loop.
    QTimer::singleShot(0, [&] {
      RunEventsUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
      auto* guide = qobject_cast<ui::CSplashDlg*>(QApplication::activeModalWidget());
      shown = guide != nullptr;
      if (guide != nullptr) c.close(guide);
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

// Waits until the window manager has mapped and placed a shown window.
bool Settled(const ui::VantrelMainView& view) {
  const QWidget& window = view.window();
  return RunEventsUntil([&] { return window.isVisible() && window.windowHandle() != nullptr && window.windowHandle()->isExposed(); },
                      5000);
}

TEST_F(StartupQtTest, RestoredWindowKeepsItsSizeOverRestarts) {
  if (QApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server with a window manager";
  testing::RecordingLibrary library;
  QSize size;
  QPoint place;
  {
    ui::VantrelMainView first;
    first.window().resize(ui::kMainWindowSize + QSize(60, 40));
    first.window().move(130, 90);
    first.Show();
    ASSERT_TRUE(Settled(first)) << "the window never showed";
    size = first.window().size();
    place = first.window().geometry().topLeft();
    WriteRestartState(1, first);
  }
  // Each automatic restart puts the window back as the controller does:
  // before it is shown.
  for (int restart = 0; restart < 3; ++restart) {
    SCOPED_TRACE(restart);
    ui::VantrelMainView next;
    RestartFlags flags;
    ReadRestartState(next, flags, library);
    EXPECT_TRUE(flags.window_placed);
    next.Show();
    ASSERT_TRUE(Settled(next));
    EXPECT_EQ(next.window().size(), size);
    EXPECT_TRUE(RunEventsUntil([&] { return next.window().geometry().topLeft() == place; }, 5000))
        << next.window().geometry().x() << "," << next.window().geometry().y();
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
