// The host windows: dragging, resizing, close and minimise notices, skins,
// keyboard, and what a hover redraws.
#include <QDir>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "app/ui/art/art_catalog.h"
#include "app/ui/controls/notify_event.h"
#include "app/ui/controls/png_button.h"
#include "app/ui/dialogs/confirm_dlg.h"
#include "app/ui/host/window_frame.h"
#include "app/ui/main/vantrel_dlg.h"
#include "tests/integration/ui/ui_test_support.h"

namespace vantrel::ui {
namespace {

using testing::TestDialog;
using testing::WaitFor;

// The builder adds one CPngButton with id 7 at the given rectangle on the main control list.
TestDialog::Builder ButtonAt(const QRect& rect) {
  return [rect](TestDialog& d) { d.AddControl<CPngButton>(ControlList::kMain, 7, rect, StripImages(art::kButtonPrimary)); };
}

// A drag is a press at from, a move with the left button held, and a release at from + by.
void Drag(QWidget& widget, const QPoint& from, const QPoint& by) {
  QTest::mousePress(&widget, Qt::LeftButton, {}, from);
  testing::MoveTo(widget, from + by, Qt::LeftButton);
  QTest::mouseRelease(&widget, Qt::LeftButton, {}, from + by);
}

// The press at (200, 150) lies outside the button's rectangle (20..120, 20..60), so the window
// moves by the drag offset. The press at (50, 35) lands on the button, so the window stays where
// it is. The button's first notice is then kCodePressed.
TEST(DialogTest, PressingTheBackgroundMovesTheWindowButPressingAControlDoesNot) {
  TestDialog dialog(ButtonAt(QRect(20, 20, 100, 40)));
  testing::Show(dialog);
  const QPoint start = dialog.pos();
  Drag(dialog, QPoint(200, 150), QPoint(40, 25));
  ASSERT_TRUE(WaitFor([&] { return dialog.pos() == start + QPoint(40, 25); })) << dialog.pos().x();
  const QPoint moved = dialog.pos();
  Drag(dialog, QPoint(50, 35), QPoint(40, 25));
  QTest::qWait(50);
  EXPECT_EQ(dialog.pos(), moved);
  ASSERT_TRUE(WaitFor([&] { return !dialog.received.empty(); }));
  EXPECT_EQ(dialog.received.front().code, kCodePressed);
}

TEST(DialogTest, WithoutDragAnywhereTheBackgroundStaysPut) {
  DialogFlags flags;
  flags.drag_anywhere = false;
  // With drag_anywhere off, the same background drag that moved the window above leaves its
  // position unchanged.
  TestDialog dialog(ButtonAt(QRect(20, 20, 100, 40)), QSize(300, 200), flags);
  testing::Show(dialog);
  const QPoint start = dialog.pos();
  Drag(dialog, QPoint(200, 150), QPoint(40, 25));
  QTest::qWait(50);
  EXPECT_EQ(dialog.pos(), start);
}

// Each row presses a pixel of a 300x200 dialog and drags by the given offset. Edge pixels grow
// that side: x 299 is the right edge and y 199 the bottom, while corners grow both sides. A press
// in the middle moves the window instead. Dragging the right edge 50 pixels inward leaves the
// width at 300.
TEST(DialogTest, AResizableDialogResizesFromEveryEdgeAndCorner) {
  const struct {
    QPoint press;
    QPoint by;
    QSize expected;
  } cases[] = {
      {{299, 100}, {30, 0}, {330, 200}},   // right
      {{0, 100}, {-30, 0}, {330, 200}},    // left
      {{150, 199}, {0, 20}, {300, 220}},   // bottom
      {{150, 0}, {0, -20}, {300, 220}},    // top
      {{299, 199}, {10, 10}, {310, 210}},  // bottom-right
      {{1, 1}, {-10, -10}, {310, 210}},    // top-left
      {{299, 0}, {10, -10}, {310, 210}},   // top-right
      {{0, 199}, {-10, 10}, {310, 210}},   // bottom-left
      {{150, 100}, {30, 30}, {300, 200}},  // the middle moves instead
      {{299, 100}, {-50, 0}, {300, 200}},  // never below the first size
  };
  for (const auto& c : cases) {
    DialogFlags flags;
    flags.resizable = true;
    // A fresh dialog for each case, so no size carries over from the case before.
    TestDialog dialog({}, QSize(300, 200), flags);
    testing::Show(dialog);
    Drag(dialog, c.press, c.by);
    EXPECT_TRUE(WaitFor([&] { return dialog.size() == c.expected; }, 2000))
        << c.press.x() << "," << c.press.y() << " -> " << dialog.width() << "x" << dialog.height();
  }
}

TEST(DialogTest, NoResizeBorderWhileMaximised) {
  DialogFlags flags;
  flags.resizable = true;
  TestDialog dialog({}, QSize(300, 200), flags);
  testing::Show(dialog);
  EXPECT_EQ(dialog.resize_border(), kResizeBorder);
  dialog.showMaximized();
  // Maximising sets the border to 0. BorderEdgesAt then reports no edge even at (0, 0), and a drag
  // at the right edge leaves the size alone.
  ASSERT_TRUE(WaitFor([&] { return dialog.isMaximized() && dialog.resize_border() == 0; }));
  QTest::qWait(20);
  EXPECT_EQ(BorderEdgesAt(QPoint(0, 0), dialog.size(), dialog.resize_border()), Qt::Edges());
  const QSize before = dialog.size();
  Drag(dialog, QPoint(dialog.width() - 1, 100), QPoint(-40, 0));
  QTest::qWait(50);
  EXPECT_EQ(dialog.size(), before);
  // Restoring the dialog brings the border back to kResizeBorder.
  dialog.showNormal();
  dialog.resize(300, 200);
  ASSERT_TRUE(WaitFor([&] { return dialog.resize_border() == kResizeBorder; }));
}

// With a border of 3 on a 100x50 client, x values 0 to 2 are the left edge and x 3 is inside. The
// point (97, 49) is within 3 of both the right side (100) and the bottom (50). A border of 0 gives
// no edge anywhere.
TEST(DialogTest, BorderEdgesTable) {
  const QSize client(100, 50);
  EXPECT_EQ(BorderEdgesAt({0, 25}, client, 3), Qt::LeftEdge);
  EXPECT_EQ(BorderEdgesAt({2, 25}, client, 3), Qt::LeftEdge);
  EXPECT_EQ(BorderEdgesAt({3, 25}, client, 3), Qt::Edges());
  EXPECT_EQ(BorderEdgesAt({97, 49}, client, 3), Qt::RightEdge | Qt::BottomEdge);
  EXPECT_EQ(BorderEdgesAt({0, 0}, client, 0), Qt::Edges());
}

TEST(DialogTest, CloseButtonPressDoesNotCloseButItsClickDoesAndTellsTheOwner) {
  TestDialog owner({});
  TestDialog dialog({});
  dialog.SetOwnerNotify(&owner, 4321);
  testing::Show(dialog);
  // PostNotify queues the notice, so the test waits and then processes events before checking that
  // nothing happened.
  PostNotify(&dialog, kControlNotifyEvent, kCloseButtonId, kCodePressed);
  QTest::qWait(50);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(owner.child_messages.empty());
  // The click hides the dialog with kResultCancel. It then tells the owner with the id given to
  // SetOwnerNotify (4321) and the code kCodePressed.
  PostNotify(&dialog, kControlNotifyEvent, kCloseButtonId, kCodeClicked);
  ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
  EXPECT_EQ(dialog.result(), kResultCancel);
  ASSERT_TRUE(WaitFor([&] { return !owner.child_messages.empty(); }));
  EXPECT_EQ(owner.child_messages.front().id, 4321);
  EXPECT_EQ(owner.child_messages.front().code, kCodePressed);
}

// A plain dialog acts as a tool window: the minimise press does nothing, and the click hides it.
// With minimise_to_taskbar set, the click minimises the window instead.
TEST(DialogTest, MinimiseClickHidesAToolDialogAndMinimisesATaskbarWindow) {
  TestDialog tool({});
  testing::Show(tool);
  PostNotify(&tool, kControlNotifyEvent, kMinimizeButtonId, kCodePressed);
  QTest::qWait(30);
  QCoreApplication::processEvents();
  EXPECT_TRUE(tool.isVisible());
  PostNotify(&tool, kControlNotifyEvent, kMinimizeButtonId, kCodeClicked);
  ASSERT_TRUE(WaitFor([&] { return !tool.isVisible(); }));

  DialogFlags flags;
  flags.minimise_to_taskbar = true;
  TestDialog main({}, QSize(300, 200), flags);
  testing::Show(main);
  PostNotify(&main, kControlNotifyEvent, kMinimizeButtonId, kCodeClicked);
  ASSERT_TRUE(WaitFor([&] { return main.isMinimized(); }));
}

// The dialog must accept the drag-enter before the drop is sent. If it rejects the enter, the
// helper stops there.
void DropFiles(QWidget& target, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(&target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(&target, &drop);
}

// The picture is named in upper case. A folder named like a picture and a text file are dropped
// first, and together they leave the background colour and image unchanged.
TEST(DialogTest, DroppedPngChangesTheSkinButAFolderOrOtherFileDoesNot) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage red(8, 8, QImage::Format_RGB32);
  red.fill(QColor(200, 20, 20));
  const QString png = dir.filePath(QStringLiteral("SKIN.PNG"));
  ASSERT_TRUE(red.save(png, "PNG"));
  // A folder whose name looks like a picture.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
  QFile text(dir.filePath(QStringLiteral("notes.txt")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.close();

  TestDialog dialog({});
  testing::Show(dialog);
  const QColor before = dialog.background_colour();
  DropFiles(dialog, {dir.filePath(QStringLiteral("folder.png")), dir.filePath(QStringLiteral("notes.txt"))});
  EXPECT_FALSE(dialog.has_background_image());
  EXPECT_EQ(dialog.background_colour(), before);

  // The folder is skipped and the picture applied. The background colour becomes the picture's
  // single colour (200, 20, 20), whose hue is 0.
  DropFiles(dialog, {dir.filePath(QStringLiteral("folder.png")), png});
  EXPECT_TRUE(dialog.has_background_image());
  EXPECT_EQ(dialog.background_colour(), QColor(200, 20, 20));
  EXPECT_EQ(dialog.background_hsl().hue, 0);
  // PickSkinImage accepts the lower-case path too, but returns nothing for a lone .jpeg.
  EXPECT_EQ(PickSkinImage({png.toLower()}), png.toLower());
  EXPECT_EQ(PickSkinImage({QStringLiteral("/x/a.jpeg")}), std::nullopt);
}

TEST(KeyboardTest, EnterConfirmsAndEscCancelsAConfirmation) {
  // Return confirms with kResultOk and Escape cancels with kResultCancel, each in a fresh dialog.
  for (const auto& [key, expected] : {std::pair{Qt::Key_Return, kResultOk}, std::pair{Qt::Key_Escape, kResultCancel}}) {
    CConfirmDlg dialog(nullptr, QStringLiteral("切换到：\n客厅的电视"));
    testing::Show(dialog);
    QTest::keyClick(&dialog, key);
    ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), expected);
  }
}

TEST(KeyboardTest, TabWalksTheMainWindowsButtonsAndSpaceActivatesOne) {
  CvantrelDlg window;
  testing::Show(window);
  window.activateWindow();
  QStringList order;
  // Six Tab presses record the name of each control that takes keyboard focus in turn.
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(&window, Qt::Key_Tab);
    CControlBase* focus = window.surface().keyboard_focus();
    ASSERT_NE(focus, nullptr);
    order << focus->AccessibleName();
  }
  // Reading order: the caption row, then the modes.
  EXPECT_EQ(order.mid(0, 4), (QStringList{QStringLiteral("新手指引"), QStringLiteral("主菜单"), QStringLiteral("最小化"),
                                          QStringLiteral("关闭")}));
  EXPECT_EQ(order[4], QStringLiteral("投屏幕"));
  // Backtab from the sixth control returns the focus to the fifth.
  QTest::keyClick(&window, Qt::Key_Backtab);
  EXPECT_EQ(window.surface().keyboard_focus()->AccessibleName(), QStringLiteral("投屏幕"));
  QSignalSpy spy(&window, &CvantrelDlg::controlEvent);
  // Space activates the focused control. The second controlEvent signal carries kModeScreen as its
  // first argument.
  QTest::keyClick(&window, Qt::Key_Space);
  ASSERT_TRUE(WaitFor([&] { return spy.count() == 2; }));
  EXPECT_EQ(spy.at(1).at(0).toInt(), main_control::kModeScreen);
}

TEST(RepaintTest, AHoverChangeRedrawsOnlyTheControlsItTouches) {
  CvantrelDlg window;
  testing::Show(window);
  window.SetReceivers({{QStringLiteral("客厅的电视"), {}, 0}, {QStringLiteral("卧室的电视"), {}, 0}}, 0);
  testing::MoveTo(window, QPoint(190, 200));  // an empty spot: nothing is hot
  window.repaint();
  // The total is read after the pointer rests on an empty spot and the window has repainted, so
  // later differences count only hover changes.
  const int before = testing::TotalRedraws(window);
  CControlBase* cast = window.GetControl(main_control::kCast);
  testing::MoveTo(window, cast->rect().center());
  window.repaint();
  // Entering the cast button redraws exactly one control, and that control is the cast button.
  EXPECT_EQ(testing::TotalRedraws(window) - before, 1);
  EXPECT_EQ(cast->redraw_count() > 0, true);
  // Moving over a list row redraws the list alone.
  const int after_cast = testing::TotalRedraws(window);
  testing::MoveTo(window, window.receiver_list()->RowRect(1).center());
  window.repaint();
  EXPECT_EQ(testing::TotalRedraws(window) - after_cast, 2);  // the cast button leaves hover, the list gains it
}

}  // namespace
}  // namespace vantrel::ui
