// The skinned main window as the controller's view: what the user does
// arrives as the controller's events, what the controller says shows, and
// the modal calls (exit question, pop-up lists, about dialog) answer.
#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/controller/main_view.h"
#include "app/ui/controls/list_ex.h"
#include "app/ui/dialogs/about_dialog.h"
#include "app/ui/dialogs/sure_dlg.h"
#include "app/ui/host/drop_dlg.h"
#include "app/ui/main/vantrel_dlg.h"
#include "app/ui/main/vantrel_main_view.h"
#include "tests/integration/ui/accessible_find.h"
#include "tests/integration/ui/ui_test_support.h"

namespace vantrel::ui {
namespace {

using testing::ClickNamed;
using testing::FindNamed;
using testing::WaitFor;

// One recorded call into the events sink. `id` holds a control id, a row or an entry index, and
// `what` tells the three kinds apart. Keeping them in one vector preserves their order, and the
// defaulted == lets a whole sequence be compared at once.
struct Event {
  int id;
  int what;  // ControlEvent, or -1 for a receiver row, -2 for a window entry
  friend bool operator==(const Event&, const Event&) = default;
};

// Takes the controller's place. Each callback only appends to a vector or bumps a counter, so a
// test compares what arrived, in order, with what it expects. Tray messages are dropped.
class RecordingEvents : public MainWindowEvents {
 public:
  void OnControlEvent(int control_id, ControlEvent event) override {
    // The enum is cast to int so it shares the `what` field with the -1 and -2 markers.
    events.push_back({control_id, static_cast<int>(event)});
  }
  void OnReceiverRowClicked(int row) override { events.push_back({row, -1}); }
  void OnWindowEntryPicked(int index) override { events.push_back({index, -2}); }
  void OnTimer(int id) override { timers.push_back(id); }
  void OnTrayMessage(int /*mouse_event*/) override {}
  // Hands out a reference to the member, valid for as long as the fixture lives.
  SettingsPage& settings_page() override { return settings; }
  void OnSettingsApplied() override { ++applied; }

  std::vector<Event> events;
  std::vector<int> timers;
  SettingsPage settings;
  // Counts OnSettingsApplied calls. The about-dialog test expects it to rise by one on save and
  // stay put on Escape.
  int applied = 0;
};

class MainViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink is attached before Show. Show waits until the window is exposed, so input from the
    // first test step reaches a view that already has its recorder.
    view.SetEvents(&events);
    testing::Show(view.window());
  }
  // Runs `act` on the next dialog the view opens, from inside its loop.
  void OnNextDialog(std::function<void(QWidget*)> act) {
    // The handle lives in a shared_ptr because it is filled only after connect returns. The lambda
    // copies the pointer, not the still-empty handle, so it can disconnect itself later.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&view, &VantrelMainView::dialogShown, &view, [connection, act](QWidget* dialog) {
      // Disconnecting on the first emission makes this one-shot, so a later dialog in the same
      // test gets the next OnNextDialog action instead.
      QObject::disconnect(*connection);
      // dialogShown fires as the modal loop starts, and this timer runs `act` 50 ms later from
      // inside that loop. With `dialog` as context, the call is dropped if the dialog is gone by
      // then.
      QTimer::singleShot(50, dialog, [dialog, act] { act(dialog); });
    });
  }

  RecordingEvents events;
  // Declared after `events`, so the view is destroyed first and never calls into a destroyed
  // recorder.
  VantrelMainView view;
};

// Kept as ints so expected Events compare with the int `what` field.
constexpr int kPressed = static_cast<int>(ControlEvent::kPressed);
constexpr int kClicked = static_cast<int>(ControlEvent::kClicked);

TEST_F(MainViewTest, WhatTheUserDoesReachesTheControllerUnderItsIds) {
  // Two receivers, so that row 1 exists for the receiver-row case.
  view.ShowReceivers({{"客厅", "10.0.0.2"}, {"书房", "10.0.0.3"}}, 0);
  const struct {
    const char* name;
    std::function<void()> act;
    std::vector<Event> expected;
  } cases[] = {
      {"cast button", [&] { ClickNamed(&view.window(), QStringLiteral("投屏")); },
       {{control::kCastButton, kPressed}, {control::kCastButton, kClicked}}},
      {"mode button", [&] { ClickNamed(&view.window(), QStringLiteral("投窗口")); },
       {{control::kModeAppWindow, kPressed}, {control::kModeAppWindow, kClicked}}},
      {"minimise button", [&] { ClickNamed(&view.window(), QStringLiteral("最小化")); },
       {{control::kMinimiseButton, kPressed}, {control::kMinimiseButton, kClicked}}},
      // The close button's press does nothing; its click asks the controller.
      {"close button", [&] { ClickNamed(&view.window(), QStringLiteral("关闭")); }, {{control::kCloseButton, kClicked}}},
      {"window manager's close", [&] { view.window().close(); }, {{control::kCloseButton, kClicked}}},
      {"receiver row",
       [&] {
         // Clicks the centre of row 1's rectangle; the row index should reach OnReceiverRowClicked
         // unchanged, recorded as {1, -1}.
         QTest::mouseClick(&view.window(), Qt::LeftButton, {}, view.window().receiver_list()->RowRect(1).center());
       },
       {{1, -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty log, so events of earlier cases never count.
    events.events.clear();
    c.act();
    // First waits for at least the expected number of events, then waits 50 ms more. An extra late
    // event then makes the vector longer and the comparison fails, instead of passing before it
    // arrives.
    ASSERT_TRUE(WaitFor([&] { return events.events.size() >= c.expected.size(); }));
    QTest::qWait(50);  // nothing more arrives
    EXPECT_EQ(events.events, c.expected);
    // Whatever the request, the window stays until the controller decides.
    EXPECT_TRUE(view.window().isVisible());
  }
}

TEST_F(MainViewTest, TheApplicationWindowBoxAsksForItsListAndReportsThePick) {
  // The box must be visible before it can be clicked by name.
  view.SetVisible(control::kAppWindowBox, true);
  // The controller fills the box when it hears that the list opens.
  QObject::connect(&view.window(), &CvantrelDlg::controlEvent, &view, [this](int id, int, const QByteArray&) {
    if (id == control::kAppWindowBoxOpens) view.SetWindowBoxEntries({"终端", "文本编辑器"});
  });
  ASSERT_TRUE(ClickNamed(&view.window(), QStringLiteral("应用窗口")));
  // drop_list() can be null before the list opens, so it is null-checked before isVisible.
  ASSERT_TRUE(WaitFor([&] { return view.window().drop_list() != nullptr && view.window().drop_list()->isVisible(); }));
  ASSERT_TRUE(ClickNamed(view.window().drop_list(), QStringLiteral("文本编辑器")));
  ASSERT_TRUE(WaitFor([&] { return !events.events.empty() && events.events.back().what == -2; }));
  // The second entry was picked, so index 1 arrives through OnWindowEntryPicked, marked -2.
  EXPECT_EQ(events.events.back(), (Event{1, -2}));
  // The opening report is searched anywhere in the log, not expected at a fixed position.
  EXPECT_NE(std::find(events.events.begin(), events.events.end(), Event{control::kAppWindowBoxOpens, kClicked}),
            events.events.end());
}

TEST_F(MainViewTest, ViewsAndBoxesShowAsTheControllerSays) {
  view.SetVisible(control::kReceiverViewIds[0], false);
  view.SetVisible(control::kNoReceiverViewIds[0], true);
  // FindNamed yields null for the hidden view, so visibility is checked through accessible names.
  EXPECT_EQ(FindNamed(&view.window(), QStringLiteral("电视列表")), nullptr);
  EXPECT_NE(FindNamed(&view.window(), QStringLiteral("没有找到电视")), nullptr);
  view.SetVisible(control::kReceiverViewIds[0], true);
  EXPECT_NE(FindNamed(&view.window(), QStringLiteral("电视列表")), nullptr);
  // A box replaces the screen mode's hint; the hint returns when no box shows.
  view.SetVisible(control::kMediaFileBox, true);
  EXPECT_NE(FindNamed(&view.window(), QStringLiteral("选择影音文件")), nullptr);
  view.SetMediaBoxFile("/tmp/假期 视频.mp4");
  // The box shows only the file's name from the full path, with its space and non-ASCII characters
  // intact.
  EXPECT_NE(FindNamed(&view.window(), QStringLiteral("假期 视频.mp4")), nullptr);
  view.SetVisible(control::kMediaFileBox, false);
  EXPECT_EQ(FindNamed(&view.window(), QStringLiteral("假期 视频.mp4")), nullptr);
  // The cast button's name says what a click does.
  view.SetChecked(control::kCastButton, true);
  EXPECT_NE(FindNamed(&view.window(), QStringLiteral("停止投屏")), nullptr);
  // The message is read right away, well inside the 5000 ms it is meant to stay.
  view.ShowTimedText("投屏成功!", 5000);
  EXPECT_EQ(view.window().message(), QStringLiteral("投屏成功!"));
}

TEST_F(MainViewTest, TheExitQuestionOffersHidingOnlyWhereATrayIconCanBringTheWindowBack) {
  // No tray on the offscreen platform.
  ASSERT_FALSE(view.tray_shown());
  // Starts true so the check fails if the dialog callback never ran.
  bool hide_offered = true;
  OnNextDialog([&](QWidget* dialog) {
    hide_offered = FindNamed(dialog, QStringLiteral("最小化到托盘")) != nullptr;
    ClickNamed(dialog, QStringLiteral("退出"));
  });
  // With no tray, the hide choice is absent and the exit button answers kExit.
  EXPECT_EQ(view.AskExit(true), ExitChoice::kExit);
  EXPECT_FALSE(hide_offered);
  OnNextDialog([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  // Escape closes the question without a choice, giving kCancel.
  EXPECT_EQ(view.AskExit(false), ExitChoice::kCancel);
}

TEST_F(MainViewTest, APopupListGivesTheChosenItemOrNothing) {
  OnNextDialog([](QWidget* list) { ClickNamed(list, QStringLiteral("关于我们")); });
  // Clicking the second item returns its index, 1.
  EXPECT_EQ(view.PopupList(PopupPlace::kUnderMainMenuButton, {"设置", "关于我们"}, 114, 40), 1);
  OnNextDialog([](QWidget* list) { QTest::keyClick(list, Qt::Key_Escape); });
  // Escape returns no index at all.
  EXPECT_EQ(view.PopupList(PopupPlace::kAtCursor, {"打开", "退出"}, 154, 30), std::nullopt);
}

TEST_F(MainViewTest, TheAboutDialogsSaveIsTheControllersApply) {
  OnNextDialog([](QWidget* dialog) { ClickNamed(dialog, QStringLiteral("保存")); });
  // Save reaches OnSettingsApplied once; the Escape below leaves the count at 1.
  view.RunAboutDialog(SettingsPageKind::kPcToTv);
  EXPECT_EQ(events.applied, 1);
  OnNextDialog([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  view.RunAboutDialog(SettingsPageKind::kAboutUs);
  EXPECT_EQ(events.applied, 1);
}

TEST_F(MainViewTest, ControllerTimersFireUnderTheirIdsUntilKilled) {
  // Its id is also the cast button's busy animation timer in the window: they must not meet.
  view.SetCastBusy(true);
  view.SetTimer(control::kCastButton, 10);
  // At least two firings show the timer repeats rather than firing once.
  ASSERT_TRUE(WaitFor([&] { return events.timers.size() >= 2; }));
  view.KillTimer(control::kCastButton);
  const size_t fired = events.timers.size();
  QTest::qWait(60);
  EXPECT_EQ(events.timers.size(), fired);
  // Killing the controller's timer must leave the window's busy state set.
  EXPECT_TRUE(view.busy());
}

}  // namespace
}  // namespace vantrel::ui
