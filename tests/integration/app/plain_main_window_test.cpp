// The plain Qt main window as the controller's view: real widgets report
// the user's actions and show what they are told. Runs offscreen.
#include "app/controller/plain_main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/controller/media_push.h"
#include "app/controller/qt_ui_thread.h"
#include "tests/integration/app/qt_wait.h"

namespace vantrel {
namespace {

// Stands in for the controller and records what the window reports. It also acts back on the
// window: it fills the app-window box when that box opens, and it kills each timer as it fires.
class RecordingEvents : public MainWindowEvents {
 public:
  explicit RecordingEvents(PlainMainWindow& window) : window_(window) {}
  void OnControlEvent(int id, ControlEvent event) override {
    events.push_back({id, event});
    // The controller answers the box's opening with a fresh list.
    if (id == control::kAppWindowBoxOpens) window_.SetWindowBoxEntries({"Editor", "Player"});
  }
  void OnReceiverRowClicked(int row) override { rows.push_back(row); }
  void OnWindowEntryPicked(int index) override { picks.push_back(index); }
  void OnTimer(int id) override {
    // Killing the timer first makes it fire once; without that, events.timers would keep growing
    // while a test waits.
    window_.KillTimer(id);
    timers.push_back(id);
  }
  void OnTrayMessage(int) override {}
  SettingsPage& settings_page() override { return settings; }
  void OnSettingsApplied() override {}

  std::vector<std::pair<int, ControlEvent>> events;
  std::vector<int> rows, picks, timers;
  SettingsPage settings;

 private:
  // Held by reference only; the recorder is destroyed before the window, so tests call
  // SetEvents(nullptr) before either goes.
  PlainMainWindow& window_;
};

constexpr int kTestTimer = 3;

// Controls carry the object name "control_<id>"; findChild gives nullptr when no control has that
// id.
QWidget* Find(PlainMainWindow& window, int id) {
  return window.findChild<QWidget*>(QStringLiteral("control_%1").arg(id));
}

// The media filter becomes two Qt filters: a media list of the form "label (*.ext ...)" and a
// catch-all "(*)".
TEST(PlainMainWindowTest, FileFilterInQtForm) {
  const QStringList filters = QtNameFilters(kMediaFileFilter);
  ASSERT_EQ(filters.size(), 2);
  EXPECT_TRUE(filters[0].startsWith(QStringLiteral("常见媒体格式 (*.avi *.wmv *.wmp ")));
  EXPECT_TRUE(filters[0].endsWith(QStringLiteral(" *.mkv *.mka)")));
  EXPECT_EQ(filters[1], QStringLiteral("所有文件 (*)"));
}

// A click reports kPressed and then kClicked but leaves the checked state alone; only SetChecked
// changes it, and checking the cast button also changes its text.
TEST(PlainMainWindowTest, ButtonsReportAndLeaveTheirStateToTheController) {
  PlainMainWindow window;
  RecordingEvents events(window);
  window.SetEvents(&events);
  window.show();
  auto* cast = qobject_cast<QPushButton*>(Find(window, control::kCastButton));
  ASSERT_NE(cast, nullptr);
  QTest::mouseClick(cast, Qt::LeftButton);
  EXPECT_EQ(events.events, (std::vector<std::pair<int, ControlEvent>>{{control::kCastButton, ControlEvent::kPressed},
                                                                      {control::kCastButton, ControlEvent::kClicked}}));
  EXPECT_FALSE(cast->isChecked());
  window.SetChecked(control::kCastButton, true);
  EXPECT_TRUE(cast->isChecked());
  EXPECT_EQ(cast->text(), QStringLiteral("停止投屏"));

  // Mode buttons: the label's id reaches the same button.
  auto* media = qobject_cast<QPushButton*>(Find(window, control::kModeMediaFile));
  QTest::mouseClick(media, Qt::LeftButton);
  EXPECT_FALSE(media->isChecked());
  window.SetLabelUnavailable(control::kLabelMediaFile, true);
  EXPECT_FALSE(media->styleSheet().isEmpty());
  window.SetLabelUnavailable(control::kLabelMediaFile, false);
  EXPECT_TRUE(media->styleSheet().isEmpty());

  // The busy bar follows SetCastBusy.
  window.SetCastBusy(true);
  EXPECT_TRUE(window.busy());
  window.SetCastBusy(false);
  EXPECT_FALSE(window.busy());
  window.SetEvents(nullptr);
}

TEST(PlainMainWindowTest, ListsAndBoxes) {
  PlainMainWindow window;
  RecordingEvents events(window);
  window.SetEvents(&events);
  window.show();
  auto* list = qobject_cast<QListWidget*>(Find(window, control::kReceiverList));
  // Passing 0 makes row 0 current; clicking the second row's centre reports row 1.
  window.ShowReceivers({{"Living room", "10.0.0.2"}, {"Study", "10.0.0.3"}}, 0);
  ASSERT_EQ(list->count(), 2);
  EXPECT_TRUE(list->item(1)->text().startsWith(QStringLiteral("Study")));
  EXPECT_EQ(list->currentRow(), 0);
  const QRect second = list->visualItemRect(list->item(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(events.rows, std::vector<int>{1});

  auto* box = qobject_cast<QComboBox*>(Find(window, control::kAppWindowBox));
  // Opening the popup reports kAppWindowBoxOpens, and the recorder's refill leaves two entries.
  box->showPopup();
  EXPECT_EQ(events.events.back(), (std::pair<int, ControlEvent>{control::kAppWindowBoxOpens, ControlEvent::kClicked}));
  EXPECT_EQ(box->count(), 2);
  box->hidePopup();
  // Emitting activated by hand stands for a user's pick and reports index 1.
  emit box->activated(1);
  EXPECT_EQ(events.picks, std::vector<int>{1});
  window.SetWindowBoxSelection(1);
  EXPECT_EQ(box->currentText(), QStringLiteral("Player"));

  // Only the part after the last slash is shown, spaces included.
  window.SetMediaBoxFile("/tmp/a folder/clip 1.mp4");
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("media_file_name"))->text(), QStringLiteral("clip 1.mp4"));

  window.SetVisible(control::kAppWindowBox, false);
  EXPECT_TRUE(box->isHidden());
  // Raw ids are passed. Find's result for 2601 is dereferenced, so a control with that id must
  // exist.
  window.SetVisible(2600, false);
  window.SetVisible(2601, true);
  EXPECT_TRUE(list->isHidden() || Find(window, 2600)->isHidden());
  EXPECT_FALSE(Find(window, 2601)->isHidden());
  window.SetEvents(nullptr);
}

TEST(PlainMainWindowTest, TimersMessagesAndClose) {
  PlainMainWindow window;
  RecordingEvents events(window);
  window.SetEvents(&events);
  window.show();
  // A 10 ms timer and a 50 ms text; the wait ends once the timer has fired and the text has
  // cleared, within RunEventsUntil's default 30 s.
  window.SetTimer(kTestTimer, 10);
  window.ShowTimedText("投屏成功!", 50);
  EXPECT_EQ(window.message(), QStringLiteral("投屏成功!"));
  ASSERT_TRUE(testing::RunEventsUntil([&] { return !events.timers.empty() && window.message().isEmpty(); }));
  EXPECT_EQ(events.timers, std::vector<int>{kTestTimer});

  window.close();  // the window manager's close: the controller decides
  EXPECT_EQ(events.events.back(), (std::pair<int, ControlEvent>{control::kCloseButton, ControlEvent::kClicked}));
  // The close was turned into a close-button event, so the window stays open.
  EXPECT_TRUE(window.isVisible());
  // After EndMainWindow the next close goes through and returns true.
  window.EndMainWindow(2);
  EXPECT_TRUE(window.close());
  window.SetEvents(nullptr);
}

TEST(PlainMainWindowTest, OpenFileDialogGivesTheChosenPath) {
  PlainMainWindow window;
  window.show();
  const QString folder = QDir::temp().filePath(QStringLiteral("plain-window-test-%1").arg(QCoreApplication::applicationPid()));
  QDir().mkpath(folder);
  const QString path = folder + QStringLiteral("/my clip 视频.mp4");
  // The file is created empty so the dialog accepts a path that exists.
  QFile(path).open(QIODevice::WriteOnly);
  QString seen;
  QTimer poll;
  // Every 20 ms the poll looks for the modal file dialog. Once found, it stops, records the
  // filters, types the path and accepts.
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    poll.stop();
    seen = dialog->nameFilters().join(QStringLiteral(";;"));
    // Typed into the file name box (selectFile leaves a focused box alone).
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
    static_cast<QDialog*>(dialog)->accept();
  });
  poll.start(20);
  // Opened from the choose button's press, as the controller does.
  std::optional<std::string> chosen;
  // Opens the dialog only on the choose button's kPressed and drops every other event.
  struct Opener : RecordingEvents {
    using RecordingEvents::RecordingEvents;
    void OnControlEvent(int id, ControlEvent event) override {
      if (id == control::kMediaChooseButton && event == ControlEvent::kPressed) open();
    }
    std::function<void()> open;
  } opener(window);
  opener.open = [&] { chosen = window.RunOpenFileDialog(kMediaFileFilter); };
  window.SetEvents(&opener);
  window.SetVisible(control::kMediaFileBox, true);
  // mouseClick returns only after the modal dialog closes, because the press handler runs it.
  QTest::mouseClick(window.Control(control::kMediaChooseButton), Qt::LeftButton);
  window.SetEvents(nullptr);
  EXPECT_EQ(chosen, path.toStdString());
  EXPECT_TRUE(seen.startsWith(QStringLiteral("常见媒体格式 (*.avi"))) << seen.toStdString();
  QDir(folder).removeRecursively();
}

// A function passed to Invoke from another thread must run on the thread running the event loop,
// even when that loop is a nested one.
TEST(QtUiThreadTest, InvokeFromAnotherThreadRunsOnTheEventLoop) {
  QtUiThread ui;
  const std::thread::id ui_id = std::this_thread::get_id();
  std::thread::id ran_on;
  std::atomic<bool> done{false};
  std::thread other([&] {
    EXPECT_TRUE(ui.Invoke([&] { ran_on = std::this_thread::get_id(); }));
    done = true;
  });
  // Also inside a nested (modal) loop.
  QEventLoop nested;
  QTimer poll;
  // The poll quits the nested loop once the other thread is past Invoke.
  QObject::connect(&poll, &QTimer::timeout, &nested, [&] {
    if (done) nested.quit();
  });
  poll.start(5);
  nested.exec();
  other.join();
  EXPECT_EQ(ran_on, ui_id);
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
  // Set before the QApplication is built so that Qt uses the offscreen platform and needs no
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
