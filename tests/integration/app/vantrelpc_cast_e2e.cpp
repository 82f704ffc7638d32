// vantrelpc's main window end to end: the program's own assembly (plain Qt
// window, controller, libtarnels, media server) on the X display, driven
// through its real widgets. Started by vantrelpc_cast_e2e.py inside a
// network namespace, with reference receivers announced on another one.
//
// Phase "cast": find the receivers; a broken one and one that drops the
// connection are reported; cast the screen to one and switch the
// cast to the other, cast one window and switch that cast to a second
// window, push a media file to each receiver, let the harness fetch it at
// the pushed URL, then exit.
// Phase "remember": a new start puts the last receiver first and selects it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/controller/program_main_window.h"
#include "app/services/system/program_folder.h"
#include "tests/integration/app/qt_wait.h"

namespace vantrel {
namespace {

using testing::RunEventsUntil;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void Pause(int ms) {
  RunEventsUntil([] { return false; }, ms);
}

class Driver {
 public:
  explicit Driver(ProgramMainWindow& program) : program_(program), window_(program.window()) {
    // Every text the message line shows.
    QObject::connect(&window_, &PlainMainWindow::messageShown, &window_,
                     [this](const QString& text) { messages_ << text; });
  }
  std::string Messages() const { return messages_.join(QStringLiteral(" | ")).toStdString(); }

  template <typename T>
  T* Control(int id) {
    return qobject_cast<T*>(window_.Control(id));
  }
  void Click(int id) {
    QWidget* widget = window_.Control(id);
    ASSERT_NE(widget, nullptr) << id;
    QTest::mouseClick(widget, Qt::LeftButton);
  }
  int ReceiverRow(const QString& name) {
    auto* list = Control<QListWidget>(control::kReceiverList);
    for (int row = 0; row < list->count(); ++row)
      if (list->item(row)->text().startsWith(name + QStringLiteral("  "))) return row;
    return -1;
  }
  void ClickReceiver(const QString& name) {
    auto* list = Control<QListWidget>(control::kReceiverList);
    const int row = ReceiverRow(name);
    ASSERT_GE(row, 0) << name.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }
  // Picks a window in the application window box through its list.
  void PickWindow(const QString& title) {
    auto* box = Control<QComboBox>(control::kAppWindowBox);
    box->showPopup();
    const int index = box->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(RunEventsUntil([&] { return view->isVisible(); }, 5000));
    const QRect rect = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    RunEventsUntil([&] { return !view->isVisible(); }, 5000);
  }
  // Answers the next modal dialog named `name` (object or class name) with
  // `answer`, once it shows.
  void AnswerModal(const QString& name, std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer(&window_);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, answer = std::move(answer)] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || (modal->objectName() != name && modal->metaObject()->className() != name)) return;
      poll->stop();
      poll->deleteLater();
      answer(modal);
    });
    poll->start(50);
  }
  static void PressButton(QWidget* box, const QString& text) {
    for (QPushButton* button : box->findChildren<QPushButton*>())
      if (button->text() == text) {
        button->click();
        return;
      }
    ADD_FAILURE() << "no button " << text.toStdString();
  }
  // The message line showed text since the last wait.
  bool WaitMessage(const QString& text) {
    const bool shown = RunEventsUntil([&] { return messages_.contains(text); });
    if (shown) messages_.clear();
    return shown;
  }
  bool WaitCastButton(bool checked) {
    return RunEventsUntil([&] {
      return Control<QPushButton>(control::kCastButton)->isChecked() == checked && !window_.busy();
    });
  }
  const ControllerState& state() { return program_.controller().state(); }

 private:
  ProgramMainWindow& program_;
  PlainMainWindow& window_;
  QStringList messages_;
};

TEST(CastE2eTest, CastsSwitchesAndExits) {
  const QString room_a = QString::fromStdString(Env("E2E_ROOM_A"));
  const QString room_b = QString::fromStdString(Env("E2E_ROOM_B"));
  const QString media_file = QString::fromStdString(Env("E2E_MEDIA_FILE"));
  const QString window_one = QString::fromStdString(Env("E2E_WINDOW_ONE"));
  const QString window_two = QString::fromStdString(Env("E2E_WINDOW_TWO"));
  ASSERT_FALSE(room_a.isEmpty() || room_b.isEmpty() || media_file.isEmpty() || window_one.isEmpty());

  RunParams run_params(WritableFilePath(kRunParamsFileName));
  {
    ProgramMainWindow program(run_params, WritableFilePath("touchfile"));
    program.Start();
    // Off the captured primary monitor (the left half of the test screen),
    // with its dialogs: the screen cast shows the desktop behind.
    program.window().move(2200, 100);
    Driver ui(program);

    // Discovery finds both receivers.
    ASSERT_TRUE(RunEventsUntil([&] { return ui.ReceiverRow(room_a) >= 0 && ui.ReceiverRow(room_b) >= 0; }))
        << "receivers not found";

    // Bad receivers: each says so on the message line and leaves the window
    // ready for the next command.
    const QString broken = QString::fromStdString(Env("E2E_BROKEN_ROOM"));
    const QString fragile = QString::fromStdString(Env("E2E_FRAGILE_ROOM"));
    ASSERT_TRUE(RunEventsUntil([&] { return ui.ReceiverRow(broken) >= 0 && ui.ReceiverRow(fragile) >= 0; }));
    ui.ClickReceiver(broken);
    ui.Click(control::kCastButton);
    ASSERT_TRUE(ui.WaitMessage(QStringLiteral("投屏失败,请重试"))) << ui.Messages();
    ASSERT_TRUE(ui.WaitCastButton(false)) << ui.Messages();
    EXPECT_EQ(ui.state().cast_state, CastState::kIdle);
    ui.ClickReceiver(fragile);
    ui.Click(control::kCastButton);
    ASSERT_TRUE(ui.WaitMessage(QStringLiteral("与接收端的连接断开，停止投屏"))) << ui.Messages();
    ASSERT_TRUE(ui.WaitCastButton(false)) << ui.Messages();
    EXPECT_EQ(ui.state().cast_state, CastState::kIdle);

    // The screen, to room A. The click returns while the engine connects.
    ui.ClickReceiver(room_a);
    ui.Click(control::kCastButton);
    EXPECT_EQ(ui.state().cast_state, CastState::kConnecting);
    EXPECT_TRUE(program.window().busy());
    ASSERT_TRUE(ui.WaitMessage(QStringLiteral("投屏成功!"))) << ui.Messages();
    ASSERT_TRUE(ui.WaitCastButton(true)) << ui.Messages();
    Pause(2000);
    // Switched to room B while casting.
    ui.AnswerModal(QStringLiteral("confirm_dialog"), [](QWidget* box) { Driver::PressButton(box, "确定"); });
    ui.ClickReceiver(room_b);
    ASSERT_TRUE(ui.WaitMessage(QStringLiteral("切换成功!"))) << ui.Messages();
    ASSERT_TRUE(ui.WaitCastButton(true)) << ui.Messages();
    EXPECT_EQ(ui.ReceiverRow(room_b), 0);
    Pause(1500);
    ui.Click(control::kCastButton);
    ASSERT_TRUE(ui.WaitCastButton(false)) << ui.Messages();

    // One window, to room B; then the cast switches to another window.
    ui.Click(control::kModeAppWindow);
    ui.PickWindow(window_one);
    ui.Click(control::kCastButton);
    ASSERT_TRUE(ui.WaitMessage(QStringLiteral("投屏成功!"))) << ui.Messages();
    ASSERT_TRUE(ui.WaitCastButton(true)) << ui.Messages();
    Pause(1500);
    ui.AnswerModal(QStringLiteral("confirm_dialog"), [](QWidget* box) { Driver::PressButton(box, "确定"); });
    ui.PickWindow(window_two);
    ASSERT_TRUE(ui.WaitMessage(QStringLiteral("切换成功!"))) << ui.Messages();
    ASSERT_TRUE(ui.WaitCastButton(true)) << ui.Messages();
    Pause(1500);
    ui.Click(control::kCastButton);
    ASSERT_TRUE(ui.WaitCastButton(false)) << ui.Messages();

    // A media file, pushed to room B and then to room A; the reference
    // receiver fetches it whole and reports that playback completed.
    ui.Click(control::kModeMediaFile);
    ui.AnswerModal(QStringLiteral("QFileDialog"), [media_file](QWidget* dialog) {
      // Typed into the file name box, as a user does (selectFile leaves a focused box alone).
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(media_file);
      static_cast<QDialog*>(qobject_cast<QFileDialog*>(dialog))->accept();  // QFileDialog::accept is protected
    });
    ui.Click(control::kMediaChooseButton);
    for (const QString& room : {room_b, room_a}) {
      ui.ClickReceiver(room);
      ui.Click(control::kCastButton);
      ASSERT_TRUE(ui.WaitMessage(QStringLiteral("投屏成功!"))) << ui.Messages();
      ASSERT_TRUE(RunEventsUntil([&] { return ui.state().cast_state == CastState::kIdle; })) << room.toStdString();
      ASSERT_TRUE(ui.WaitCastButton(false)) << ui.Messages();
    }

    // While the program still serves the file, a client on the receivers'
    // network fetches it by ranges at the URL pushed last (the harness).
    const QString sync = QString::fromStdString(Env("E2E_SYNC_DIR"));
    {
      QFile ready(sync + QStringLiteral("/ready.tmp"));
      ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
      ready.write(program.controller().media().media_url().c_str());
      ready.close();
      ASSERT_TRUE(ready.rename(sync + QStringLiteral("/ready")));
    }
    ASSERT_TRUE(RunEventsUntil([&] { return QFile::exists(sync + QStringLiteral("/fetched")); }, 120'000));

    // Exit through the close button and its question.
    ui.AnswerModal(QStringLiteral("exit_dialog"), [](QWidget* box) { Driver::PressButton(box, "退出"); });
    program.window().close();
    ASSERT_TRUE(RunEventsUntil([&] { return program.window().ended(); }));
    program.Finish();
  }
  ASSERT_TRUE(run_params.SaveRunParams());
}

TEST(CastE2eTest, RemembersTheReceiverAtTheNextStart) {
  const QString room_a = QString::fromStdString(Env("E2E_ROOM_A"));
  RunParams run_params(WritableFilePath(kRunParamsFileName));
  ProgramMainWindow program(run_params, WritableFilePath("touchfile"));
  program.Start();
  Driver ui(program);
  auto* list = ui.Control<QListWidget>(control::kReceiverList);
  ASSERT_TRUE(RunEventsUntil([&] { return list->count() >= 2; })) << "receivers not found";
  EXPECT_TRUE(list->item(0)->text().startsWith(room_a)) << list->item(0)->text().toStdString();
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(ui.state().cast_state, CastState::kIdle);
  program.controller().ExitSequence();
  ASSERT_TRUE(RunEventsUntil([&] { return program.window().ended(); }));
  program.Finish();
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
  int status = 0;
  {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  // The engine's own statics are not torn down: some of its session and
  // discovery threads still end at this point, and joining them from static
  // destructors can crash (an engine fault, reported separately). This test
  // is about the window; the receivers' summaries say what was cast.
  std::fflush(nullptr);
  std::_Exit(status);
}
