// This PC as a receiver, end to end: the program's own assembly (skinned
// window, controller, the receiver service and player libraries) with the
// toggle setting on. Started by phone_receiver_e2e.py in one network
// namespace; a sender in another finds this PC by name and mirrors to it.
//
// The program starts the service from its toggle and says it waits; while
// the sender casts, the status says a phone is connected, the main window is
// minimised and the player's window shows the sender's screen (read back from
// the X server); when the sender stops, the status waits again, the window
// comes back and the cast button is unchecked. The harness is told each step
// through files in E2E_SYNC_DIR.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdlib>

#include "app/controller/settings_store.h"
#include "app/program/program_main_window.h"
#include "app/services/system/program_folder.h"
#include "app/ui/main/vantrel_dlg.h"
#include "tests/integration/app/qt_wait.h"
#include "tests/integration/ui/accessible_find.h"

namespace vantrel {
namespace {

using testing::RunEventsUntil;

void Tell(const QString& step) {
  QFile file(qEnvironmentVariable("E2E_SYNC_DIR") + "/" + step);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// The player's window: the one top-level window that is not the program's.
QWidget* PlayerWindow(const QWidget* program_window) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget != program_window && widget->windowTitle().endsWith(QStringLiteral(" - vantrel"))) return widget;
  return nullptr;
}

// The mean colour of the window's middle, as the X server shows it.
QColor MiddleColour(QWidget* window) {
  const QImage image = window->screen()
                           ->grabWindow(window->winId(), window->width() / 2 - 100, window->height() / 2 - 50, 200, 100)
                           .toImage();
  if (image.isNull()) return {};
  qint64 red = 0, green = 0, blue = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      red += qRed(pixel), green += qGreen(pixel), blue += qBlue(pixel);
    }
  const qint64 count = qint64{image.width()} * image.height();
  return QColor(static_cast<int>(red / count), static_cast<int>(green / count), static_cast<int>(blue / count));
}

bool CloseTo(const QColor& got, const QColor& wanted, int tolerance = 40) {
  return got.isValid() && std::abs(got.red() - wanted.red()) <= tolerance &&
         std::abs(got.green() - wanted.green()) <= tolerance && std::abs(got.blue() - wanted.blue()) <= tolerance;
}

// The phone receive switch (its label beside it has the same name).
bool ClickToggle(ui::CvantrelDlg& window) {
  return ui::testing::ClickNamed(&window, QStringLiteral("手机投电脑"), QAccessible::CheckBox);
}

TEST(PhoneReceiverE2eTest, ReceivesAMirrorAndReacts) {
  const QColor screen_colour(qEnvironmentVariable("E2E_SCREEN_COLOUR"));
  ASSERT_TRUE(screen_colour.isValid());
  ASSERT_TRUE(WriteSettingInt(kSettingsKey, kPhoneToggleValue, 1));

  RunParams run_params(WritableFilePath(kRunParamsFileName));
  ProgramMainWindow program(run_params, WritableFilePath("touchfile"));
  program.Start();
  ui::CvantrelDlg& window = program.view().window();
  // Off the primary monitor (the left half of the test screen), which the
  // sender captures.
  window.move(2200, 100);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(RunEventsUntil([&] { return window.pos().x() >= 1280; }, 5000)) << window.pos().x();

  // The toggle starts the service, which then waits for a sender.
  ASSERT_TRUE(ClickToggle(window));
  ASSERT_TRUE(RunEventsUntil([&] { return window.phone_status() == QStringLiteral("等待手机连接"); }, 5000))
      << window.phone_status().toStdString();
  EXPECT_TRUE(window.phone_toggle_on());
  EXPECT_TRUE(program.controller().state().phone_service_started);
  Tell("waiting");

  // A sender connects: the status says so, the window goes down, and the
  // player's window shows the sender's screen.
  ASSERT_TRUE(RunEventsUntil([&] { return window.phone_status() == QStringLiteral("手机已连接"); }, 60'000))
      << window.phone_status().toStdString();
  ASSERT_TRUE(RunEventsUntil([&] { return window.isMinimized(); }, 5000));
  QWidget* player = nullptr;
  ASSERT_TRUE(RunEventsUntil([&] { return (player = PlayerWindow(&window)) != nullptr && player->isVisible(); }, 5000));
  player->setGeometry(2400, 200, 640, 360);
  QColor shown;
  ASSERT_TRUE(RunEventsUntil([&] { return CloseTo(shown = MiddleColour(player), screen_colour); }, 20'000))
      << "the player shows " << shown.name().toStdString() << ", the sender's screen is "
      << screen_colour.name().toStdString();
  Tell("shown");

  // The sender stops: waiting again, the window back, the cast button off,
  // the player's window gone.
  ASSERT_TRUE(RunEventsUntil([&] { return !player->isVisible(); }, 60'000));
  ASSERT_TRUE(RunEventsUntil([&] { return window.phone_status() == QStringLiteral("等待手机连接"); }, 5000))
      << window.phone_status().toStdString();
  ASSERT_TRUE(RunEventsUntil([&] { return !window.isMinimized() && window.isVisible(); }, 5000));
  EXPECT_FALSE(window.cast_checked());
  EXPECT_EQ(program.controller().state().cast_state, CastState::kIdle);

  // The toggle stops the service.
  ASSERT_TRUE(ClickToggle(window));
  ASSERT_TRUE(RunEventsUntil([&] { return !window.phone_toggle_on(); }, 5000));
  EXPECT_FALSE(program.controller().state().phone_service_started);
  Tell("stopped");

  program.controller().ExitSequence();
  ASSERT_TRUE(RunEventsUntil([&] { return program.view().ended(); }));
  program.Finish();
}

}  // namespace
}  // namespace vantrel
