// vantrelpc's main window end to end: the program's own assembly (the
// skinned window, controller, libtarnels, media server) on the X display,
// driven by the accessible names of its windowless controls, as a screen
// reader or a UI test tool sees them. Started by vantrelpc_cast_e2e.py inside
// a network namespace, with reference receivers announced on another one.
//
// Phase "cast": find the receivers; a broken one and one that drops the
// connection are reported; cast the screen to one and switch the
// cast to the other, cast one window and switch that cast to a second
// window, push a media file to each receiver (each fetches it by ranges),
// let the harness fetch it at the pushed URL too, then exit.
// Phase "remember": a new start puts the last receiver first and selects it.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/program/program_main_window.h"
#include "app/services/system/program_folder.h"
#include "app/ui/controls/combo_box.h"
#include "app/ui/controls/list_ex.h"
#include "app/ui/host/drop_dlg.h"
#include "app/ui/main/vantrel_dlg.h"
#include "tests/integration/app/qt_wait.h"
#include "tests/integration/ui/accessible_find.h"

namespace vantrel {
namespace {

using testing::RunEventsUntil;

void Pause(int ms) {
  RunEventsUntil([] { return false; }, ms);
}

using ui::testing::ClickNamed;
using ui::testing::FindNamed;

class Driver {
 public:
  explicit Driver(ProgramMainWindow& program)
      : program_(program), view_(program.view()), window_(program.view().window()) {
    // Every text the message line shows.
    QObject::connect(&view_, &ui::VantrelMainView::messageShown, &window_,
                     [this](const QString& text) { messages_ << text; });
    // Each modal dialog is answered from inside its own loop, once it runs.
    QObject::connect(&view_, &ui::VantrelMainView::dialogShown, &window_, [this](QWidget* dialog) {
      if (!answer_ || dialog->metaObject()->className() != answer_class_) return;
      auto answer = std::move(answer_);
      answer_ = nullptr;
      QTimer::singleShot(100, dialog, [dialog, answer] { answer(dialog); });
    });
  }

  std::string Messages() const { return messages_.join(QStringLiteral(" | ")).toStdString(); }

  // Clicks the control named `name` once it shows (the window shows what
  // the controller decided after the posted notifications of earlier clicks).
  void Click(const QString& name) {
    ASSERT_TRUE(RunEventsUntil([&] { return Shown(name); }, 5000)) << "no control " << name.toStdString();
    ASSERT_TRUE(ClickNamed(&window_, name));
  }
  bool Shown(const QString& name) {
    return FindNamed(&window_, name) != nullptr;
  }

  int ReceiverRow(const QString& name) {
    ui::CListEx* list = window_.receiver_list();
    for (int row = 0; row < list->row_count(); ++row)
      if (list->row(row).text == name) return row;
    return -1;
  }
  // The receiver list is found by its name; a row by the receiver's name on it.
  void ClickReceiver(const QString& name) {
    ASSERT_TRUE(Shown(QStringLiteral("电视列表")));
    const int row = ReceiverRow(name);
    ASSERT_GE(row, 0) << name.toStdString();
    QTest::mouseClick(&window_, Qt::LeftButton, {}, window_.receiver_list()->RowRect(row).center());
  }
  // Opens the application window box and picks a window from its list.
  void PickWindow(const QString& title) {
    Click(QStringLiteral("应用窗口"));
    ASSERT_TRUE(RunEventsUntil([&] { return window_.drop_list() != nullptr && window_.drop_list()->isVisible(); }, 5000));
    ui::CDropDlg* list = window_.drop_list();
    ASSERT_TRUE(ClickNamed(list, title)) << title.toStdString();
    // The choice travels as posted notifications (list, box, window): the
    // box shows it once the controller has heard of it.
    ASSERT_TRUE(RunEventsUntil([&] { return window_.app_box()->CurrentText() == title; }, 5000));
  }
  // Answers the next modal dialog of class `class_name` with `answer`.
  void AnswerModal(const char* class_name, std::function<void(QWidget*)> answer) {
    answer_class_ = class_name;
    answer_ = std::move(answer);
  }
  static void PressNamed(QWidget* dialog, const QString& name) {
    if (!ClickNamed(dialog, name)) ADD_FAILURE() << "no control " << name.toStdString();
  }
  // The message line showed text since the last wait.
  bool WaitMessage(const QString& text) {
    const bool shown = RunEventsUntil([&] { return messages_.contains(text); });
    if (shown) messages_.clear();
    return shown;
  }
  // The cast button reads "停止投屏" while casting and "投屏" otherwise, and no command runs.
  bool WaitCastButton(bool casting) {
    return RunEventsUntil([&] {
      return window_.cast_checked() == casting && !view_.busy() &&
             Shown(casting ? QStringLiteral("停止投屏") : QStringLiteral("投屏"));
    });
  }
  const ControllerState& state() { return program_.controller().state(); }

 private:
  ProgramMainWindow& program_;
  ui::VantrelMainView& view_;
  ui::CvantrelDlg& window_;
  QStringList messages_;
  QString answer_class_;
  std::function<void(QWidget*)> answer_;
};

TEST(CastE2eTest, CastsSwitchesAndExits) {
  const QString room_a = qEnvironmentVariable("E2E_ROOM_A");
  const QString room_b = qEnvironmentVariable("E2E_ROOM_B");
  const QString media_file = qEnvironmentVariable("E2E_MEDIA_FILE");
  const QString window_one = qEnvironmentVariable("E2E_WINDOW_ONE");
  const QString window_two = qEnvironmentVariable("E2E_WINDOW_TWO");
  ASSERT_FALSE(room_a.isEmpty() || room_b.isEmpty() || media_file.isEmpty() || window_one.isEmpty());

  RunParams run_params(WritableFilePath(kRunParamsFileName));
  {
    ProgramMainWindow program(run_params, WritableFilePath("touchfile"));
    program.Start();
    // Off the captured primary monitor (the left half of the test screen),
    // with its dialogs: the screen cast shows the desktop behind.
    program.view().window().move(2200, 100);
    Driver ui(program);

    // Discovery finds both receivers.
    ASSERT_TRUE(RunEventsUntil([&] { return ui.ReceiverRow(room_a) >= 0 && ui.ReceiverRow(room_b) >= 0; }))
        << "receivers not found";

    // Bad receivers: each says so on the message line and leaves the window
    // ready for the next command.
    const QString broken = qEnvironmentVariable("E2E_BROKEN_ROOM");
    const QString fragile = qEnvironmentVariable("E2E_FRAGILE_ROOM");
    ASSERT_TRUE(RunEventsUntil([&] { return ui.ReceiverRow(broken) >= 0 && ui.ReceiverRow(fragile) >= 0; }));
    ui.ClickReceiver(broken);
    ui.Click(QStringLiteral("投屏"));
    ASSERT_TRUE(ui.WaitMessage(QStringLiteral("投屏失败,请重试"))) << ui.Messages();
    ASSERT_TRUE(ui.WaitCastButton(false)) << ui.Messages();
    EXPECT_EQ(ui.state().cast_state, CastState::kIdle);
    ui.ClickReceiver(fragile);
    ui.Click(QStringLiteral("投屏"));
    ASSERT_TRUE(ui.WaitMessage(QStringLiteral("与接收端的连接断开，停止投屏"))) << ui.Messages();
    ASSERT_TRUE(ui.WaitCastButton(false)) << ui.Messages();
    EXPECT_EQ(ui.state().cast_state, CastState::kIdle);

    // The screen, to room A. The click returns while the engine connects.
    ui.ClickReceiver(room_a);
    ui.Click(QStringLiteral("投屏"));
    ASSERT_TRUE(RunEventsUntil([&] { return ui.state().cast_state != CastState::kIdle; }, 5000));
    EXPECT_EQ(ui.state().cast_state, CastState::kConnecting);
    EXPECT_TRUE(program.view().busy());
    ASSERT_TRUE(ui.WaitMessage(QStringLiteral("投屏成功!"))) << ui.Messages();
    ASSERT_TRUE(ui.WaitCastButton(true)) << ui.Messages();
    Pause(2000);
    // Switched to room B while casting.
    ui.AnswerModal("vantrel::ui::CConfirmDlg", [](QWidget* box) { Driver::PressNamed(box, QStringLiteral("确定")); });
    ui.ClickReceiver(room_b);
    ASSERT_TRUE(ui.WaitMessage(QStringLiteral("切换成功!"))) << ui.Messages();
    ASSERT_TRUE(ui.WaitCastButton(true)) << ui.Messages();
    EXPECT_EQ(ui.ReceiverRow(room_b), 0);
    Pause(1500);
    ui.Click(QStringLiteral("停止投屏"));
    ASSERT_TRUE(ui.WaitCastButton(false)) << ui.Messages();

    // One window, to room B; then the cast switches to another window.
    ui.Click(QStringLiteral("投窗口"));
    ui.PickWindow(window_one);
    ui.Click(QStringLiteral("投屏"));
    ASSERT_TRUE(ui.WaitMessage(QStringLiteral("投屏成功!"))) << ui.Messages();
    ASSERT_TRUE(ui.WaitCastButton(true)) << ui.Messages();
    Pause(1500);
    ui.AnswerModal("vantrel::ui::CConfirmDlg", [](QWidget* box) { Driver::PressNamed(box, QStringLiteral("确定")); });
    ui.PickWindow(window_two);
    ASSERT_TRUE(ui.WaitMessage(QStringLiteral("切换成功!"))) << ui.Messages();
    ASSERT_TRUE(ui.WaitCastButton(true)) << ui.Messages();
    Pause(1500);
    ui.Click(QStringLiteral("停止投屏"));
    ASSERT_TRUE(ui.WaitCastButton(false)) << ui.Messages();

    // A media file, pushed to room B and then to room A; the reference
    // receiver fetches it whole and reports that playback completed.
    ui.Click(QStringLiteral("投文件"));
    ui.AnswerModal("QFileDialog", [media_file](QWidget* dialog) {
      // Typed into the file name box, as a user does (selectFile leaves a focused box alone).
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(media_file);
      static_cast<QDialog*>(qobject_cast<QFileDialog*>(dialog))->accept();  // QFileDialog::accept is protected
    });
    ui.Click(QStringLiteral("选择影音文件"));
    for (const QString& room : {room_b, room_a}) {
      ui.ClickReceiver(room);
      ui.Click(QStringLiteral("投屏"));
      ASSERT_TRUE(ui.WaitMessage(QStringLiteral("投屏成功!"))) << ui.Messages();
      ASSERT_TRUE(RunEventsUntil([&] { return ui.state().cast_state == CastState::kIdle; })) << room.toStdString();
      ASSERT_TRUE(ui.WaitCastButton(false)) << ui.Messages();
    }

    // While the program still serves the file, a client on the receivers'
    // network fetches it by ranges at the URL pushed last (the harness).
    const QString sync = qEnvironmentVariable("E2E_SYNC_DIR");
    {
      QFile ready(sync + QStringLiteral("/ready.tmp"));
      ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
      ready.write(program.controller().media().media_url().c_str());
      ready.close();
      ASSERT_TRUE(ready.rename(sync + QStringLiteral("/ready")));
    }
    ASSERT_TRUE(RunEventsUntil([&] { return QFile::exists(sync + QStringLiteral("/fetched")); }, 120'000));

    // Exit through the close button and its question.
    ui.AnswerModal("vantrel::ui::CSureDlg", [](QWidget* box) { Driver::PressNamed(box, QStringLiteral("退出")); });
    program.view().window().close();
    ASSERT_TRUE(RunEventsUntil([&] { return program.view().ended(); }));
    program.Finish();
  }
  ASSERT_TRUE(run_params.SaveRunParams());
}

TEST(CastE2eTest, RemembersTheReceiverAtTheNextStart) {
  const QString room_a = qEnvironmentVariable("E2E_ROOM_A");
  RunParams run_params(WritableFilePath(kRunParamsFileName));
  ProgramMainWindow program(run_params, WritableFilePath("touchfile"));
  program.Start();
  Driver ui(program);
  ui::CListEx* list = program.view().window().receiver_list();
  // Receivers are found one by one; once the remembered one is, it leads the
  // list and is selected.
  ASSERT_TRUE(RunEventsUntil([&] { return list->row_count() >= 2 && ui.ReceiverRow(room_a) >= 0; }))
      << "receivers not found";
  EXPECT_EQ(list->row(0).text, room_a) << list->row(0).text.toStdString();
  EXPECT_EQ(list->selected(), 0);
  EXPECT_TRUE(ui.Shown(QStringLiteral("电视列表")));
  EXPECT_EQ(ui.state().cast_state, CastState::kIdle);
  program.controller().ExitSequence();
  ASSERT_TRUE(RunEventsUntil([&] { return program.view().ended(); }));
  program.Finish();
}

}  // namespace
}  // namespace vantrel
