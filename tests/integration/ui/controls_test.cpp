// The windowless controls inside a real host window, driven with synthetic
// Qt input.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/ui/art/art_catalog.h"
#include "app/ui/art/fonts.h"
#include "app/ui/controls/combo_box.h"
#include "app/ui/controls/edit_normal.h"
#include "app/ui/controls/image_button.h"
#include "app/ui/controls/image_ops.h"
#include "app/ui/controls/media_sel_box.h"
#include "app/ui/controls/png_button.h"
#include "app/ui/controls/static_text.h"
#include "app/ui/host/drop_dlg.h"
#include "app/ui/main/vantrel_dlg.h"
#include "tests/integration/ui/ui_test_support.h"

namespace vantrel::ui {
namespace {

using testing::Received;
using testing::TestDialog;
using testing::WaitFor;

// The clicks at (50, 30) land inside this rect, which spans x 20..140 and y 20..56.
constexpr int kButtonId = 7;
const QRect kButtonRect(20, 20, 120, 36);

// Returns a builder that TestDialog runs to add one CPngButton to the main list. id and rect are
// captured by value, so the builder may run after this call returns.
TestDialog::Builder OneButton(int id = kButtonId, QRect rect = kButtonRect) {
  return [id, rect](TestDialog& dialog) {
    dialog.AddControl<CPngButton>(ControlList::kMain, id, rect, StripImages(art::kButtonPrimary));
  };
}

// Keeps only the codes, in arrival order, so a sequence can be compared without ids or payloads.
std::vector<int> Codes(const std::vector<Received>& received) {
  std::vector<int> codes;
  for (const Received& r : received) codes.push_back(r.code);
  return codes;
}

// The press lands inside the button and the release at (250, 150) lands outside, so only
// kCodePressed may arrive and the button drops back to normal.
TEST(ButtonTest, PressThenReleaseOutsideSendsPressButNoClick) {
  TestDialog dialog(OneButton());
  testing::Show(dialog);
  testing::MoveTo(dialog, QPoint(50, 30));
  QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(50, 30));
  auto* button = dialog.GetControlAs<CPngButton>(kButtonId);
  EXPECT_EQ(button->state(), CPngButton::kStatePressed);
  testing::MoveTo(dialog, QPoint(250, 150));
  QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(250, 150));
  ASSERT_TRUE(WaitFor([&] { return !dialog.received.empty(); }));
  // The extra 50 ms after the first notice lets a queued click arrive, so its absence means none
  // was posted.
  QTest::qWait(50);
  EXPECT_EQ(Codes(dialog.received), (std::vector<int>{kCodePressed}));
  EXPECT_EQ(button->state(), CPngButton::kStateNormal);
}

// (20, 20) hits button 1 (x 10..70) and (110, 20) hits button 2 (x 100..160). Each click posts a
// press and then a click, and the four notices keep the order of the clicks.
TEST(ButtonTest, TwoQuickClicksArriveInOrderAsPostedNotifications) {
  TestDialog dialog([](TestDialog& d) {
    d.AddControl<CPngButton>(ControlList::kMain, 1, QRect(10, 10, 60, 30), StripImages(art::kButtonPrimary));
    d.AddControl<CPngButton>(ControlList::kMain, 2, QRect(100, 10, 60, 30), StripImages(art::kButtonPrimary));
  });
  testing::Show(dialog);
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(110, 20));
  // Nothing is delivered synchronously: the notifications wait in the queue.
  EXPECT_TRUE(dialog.received.empty());
  ASSERT_TRUE(WaitFor([&] { return dialog.received.size() == 4; }));
  const std::vector<Received> expected = {{1, kCodePressed, {}}, {1, kCodeClicked, {}}, {2, kCodePressed, {}},
                                          {2, kCodeClicked, {}}};
  EXPECT_EQ(dialog.received, expected);
}

TEST(ButtonTest, DirectNotifyCallsTheContainerAtOnce) {
  TestDialog dialog([](TestDialog& d) {
    d.AddControl<CPngButton>(ControlList::kMain, kButtonId, kButtonRect, StripImages(art::kButtonPrimary))
        ->set_direct_notify(true);
  });
  testing::Show(dialog);
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(50, 30));
  // With direct notify, both codes are already in `received` when mouseClick returns, with no
  // WaitFor.
  EXPECT_EQ(Codes(dialog.received), (std::vector<int>{kCodePressed, kCodeClicked}));
}

TEST(ButtonTest, DisabledButtonShowsItsDisabledImageAndIgnoresTheMouse) {
  TestDialog dialog(OneButton());
  testing::Show(dialog);
  auto* button = dialog.GetControlAs<CPngButton>(kButtonId);
  dialog.SetControlDisabled(button, true);
  EXPECT_EQ(button->state(), CPngButton::kStateDisabled);
  testing::MoveTo(dialog, QPoint(50, 30));
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(50, 30));
  QTest::qWait(50);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.received.empty());
  EXPECT_EQ(button->state(), CPngButton::kStateDisabled);
  // Its picture is the strip's disabled cell.
  const QImage shown = dialog.grab(kButtonRect).toImage();
  const QImage disabled_cell = art::LoadArt(art::kButtonPrimary + art::kDisabled, false, 1);
  // The grab covers kButtonRect, so (60, 18) is in button coordinates and is compared with the
  // same pixel of the disabled cell loaded at scale 1.
  EXPECT_EQ(shown.pixelColor(60, 18).rgb(), disabled_cell.pixelColor(60, 18).rgb());

  dialog.SetControlDisabled(button, false);
  EXPECT_NE(button->state(), CPngButton::kStateDisabled);
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(50, 30));
  // Once enabled again, the same click yields a press and a click.
  ASSERT_TRUE(WaitFor([&] { return dialog.received.size() == 2; }));
}

TEST(ButtonTest, HoverFadeRunsItsStepsAndStops) {
  TestDialog dialog([](TestDialog& d) {
    d.AddControl<CPngButton>(ControlList::kMain, kButtonId, kButtonRect, StripImages(art::kButtonPrimary))
        ->SetHoverFade(true);
  });
  testing::Show(dialog);
  auto* button = dialog.GetControlAs<CPngButton>(kButtonId);
  testing::MoveTo(dialog, QPoint(50, 30));
  EXPECT_EQ(button->state(), CPngButton::kStateHover);
  // The fade moves over time, so the test waits for the level to reach kFadeSteps while hovered
  // and then to fall back to 0 after the pointer leaves; the message reports where it stopped.
  ASSERT_TRUE(WaitFor([&] { return button->fade_level() == CPngButton::kFadeSteps; }))
      << "state " << button->state() << " fade " << button->fade_level();
  testing::MoveTo(dialog, QPoint(250, 150));
  ASSERT_TRUE(WaitFor([&] { return button->fade_level() == 0; }));
}

TEST(ControlTest, InvisibleControlNeverBecomesHotAndItsChildrenDoNotDraw) {
  TestDialog dialog([](TestDialog& d) {
    // A media box holding a file shows its remove button, which the test reaches through
    // kMediaRemoveButtonId.
    d.AddControl<CMediaSelBox>(ControlList::kMain, 5, QRect(10, 10, 280, 36), art::kMediaBox, art::kRemoveFile)
        ->SetFile(QStringLiteral("/tmp/clip.mp4"));
  });
  testing::Show(dialog);
  auto* box = dialog.GetControlAs<CMediaSelBox>(5);
  CControlBase* remove = dialog.GetControl(kMediaRemoveButtonId);
  ASSERT_NE(remove, nullptr);
  // This first grab settles pending redraws, so child_redraws is a stable baseline.
  dialog.grab();
  const int child_redraws = remove->redraw_count();
  dialog.SetControlVisible(box, false);
  testing::MoveTo(dialog, remove->rect().center());
  // Hiding the box hides its child too: hovering there makes no control hot, invalidating it does
  // not redraw it, and a click sends nothing.
  EXPECT_EQ(dialog.surface().hot(), nullptr);
  remove->Invalidate();
  dialog.grab();
  EXPECT_EQ(remove->redraw_count(), child_redraws);
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, remove->rect().center());
  QTest::qWait(50);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.received.empty());
}

// redraw_count rises only after Invalidate: two more grabs leave it unchanged, and one grab after
// Invalidate adds exactly one.
TEST(ControlTest, ControlsRedrawTheirBuffersOnlyWhenDirty) {
  TestDialog dialog(OneButton());
  testing::Show(dialog);
  dialog.grab();
  auto* button = dialog.GetControl(kButtonId);
  const int redraws = button->redraw_count();
  dialog.grab();
  dialog.grab();
  EXPECT_EQ(button->redraw_count(), redraws);
  button->Invalidate();
  dialog.grab();
  EXPECT_EQ(button->redraw_count(), redraws + 1);
}

TEST(StaticTextTest, TextLongerThanTheLabelEndsWithAnEllipsisOnOneLine) {
  const QFont font = UiFont(14);
  const QString text = QStringLiteral("一个非常非常长的电视名称 Living Room Television Extra Long Name");
  const QString shown = ElideText(text, font, 120);
  // The cut text ends with U+2026, the ellipsis, and still fits within 120 px.
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_LE(QFontMetricsF(font).horizontalAdvance(shown), 120);
  EXPECT_EQ(ElideText(QStringLiteral("短"), font, 120), QStringLiteral("短"));
  // Trailing spaces count: a text that fits only without them is cut.
  const QString spaced = QStringLiteral("abc") + QString(40, QLatin1Char(' '));
  // "abc" followed by 40 spaces is measured with its spaces, which exceed 60 px, so it gets cut.
  EXPECT_NE(ElideText(spaced, font, 60), spaced);
}

TEST(StaticTextTest, TimedTextClearsItselfAfterItsTime) {
  TestDialog dialog([](TestDialog& d) {
    d.AddControl<CTimerStaticText>(ControlList::kMain, CTimerStaticText::kDefaultId, QRect(0, 0, 200, 20));
  });
  testing::Show(dialog);
  auto* text = dialog.GetControlAs<CTimerStaticText>(CTimerStaticText::kDefaultId);
  // A 100 ms text starts the dialog timer under the control's own kDefaultId; afterwards both the
  // text and the timer are gone.
  text->ShowText(QStringLiteral("投屏成功!"), 100);
  EXPECT_EQ(text->GetText(), QStringLiteral("投屏成功!"));
  EXPECT_TRUE(dialog.IsTimerActive(CTimerStaticText::kDefaultId));
  ASSERT_TRUE(WaitFor([&] { return text->GetText().isEmpty(); }));
  EXPECT_FALSE(dialog.IsTimerActive(CTimerStaticText::kDefaultId));
}

// Three radios 20 px wide sit at x 10, 50 and 90. A click at x 60 hits id 11 and a click at x 100
// hits id 12, and the group keeps only the last one checked.
TEST(CheckButtonTest, ARadioGroupKeepsExactlyOneChecked) {
  auto group = std::make_shared<RadioGroup>();
  TestDialog dialog([group](TestDialog& d) {
    for (int i = 0; i < 3; ++i) {
      const auto [off, on] = CPngCheckButton::CheckStripImages(art::kRadio);
      d.AddControl<CPngCheckButton>(ControlList::kMain, 10 + i, QRect(10 + i * 40, 10, 20, 20), off, on)->JoinGroup(group);
    }
  });
  testing::Show(dialog);
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(60, 20));
  EXPECT_EQ(group->Checked(), dialog.GetControl(11));
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(100, 20));
  EXPECT_EQ(group->Checked(), dialog.GetControl(12));
  EXPECT_FALSE(dialog.GetControlAs<CPngCheckButton>(11)->checked());
  // The click is still reported as one.
  ASSERT_TRUE(WaitFor([&] { return dialog.received.size() == 4; }));
  EXPECT_EQ(dialog.received.back().id, 12);
}

TEST(ComboBoxTest, AClickOpensTheListUnderTheBoxAndAChoiceIsReportedWithIndexAnd257) {
  TestDialog dialog(
      [](TestDialog& d) {
        auto* combo = d.AddControl<CMyComboBox>(ControlList::kMain, 2581, QRect(20, 20, 260, 36), art::kCombo,
                                                QStringLiteral("请选择"));
        for (const char* item : {"甲", "乙", "丙"}) combo->AddItem(QString::fromUtf8(item));
      },
      QSize(300, 300));
  testing::Show(dialog);
  auto* combo = dialog.GetControlAs<CMyComboBox>(2581);
  EXPECT_EQ(combo->CurrentText(), QString());
  // (100, 38) is inside the box, which spans y 20..56. The click opens the drop list and checks
  // the box.
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(100, 38));
  CDropDlg* list = dialog.drop_list();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(combo->checked());
  EXPECT_EQ(list->item_count(), 3);
  // Under the box and as wide as it.
  EXPECT_GE(list->geometry().top(), dialog.mapToGlobal(combo->rect().bottomLeft()).y() - CDropDlg::kMargin);
  EXPECT_NEAR(list->width(), combo->rect().width(), 2 * CDropDlg::kMargin);
  QTest::mouseClick(list, Qt::LeftButton, {}, list->Item(1)->rect().center());
  // A choice is recognised by its 8-byte payload, read as two ints: the index (1) and then 257.
  ASSERT_TRUE(WaitFor([&] { return !dialog.received.empty() && dialog.received.back().data.size() == 8; }));
  EXPECT_EQ(combo->selected(), 1);
  EXPECT_EQ(combo->CurrentText(), QStringLiteral("乙"));
  EXPECT_FALSE(combo->checked());
  const Received& choice = dialog.received.back();
  EXPECT_EQ(choice.id, 2581);
  EXPECT_EQ(choice.code, kCodeClicked);
  EXPECT_EQ(PayloadInt(choice.data, 0), 1);
  EXPECT_EQ(PayloadInt(choice.data, 1), 257);
  EXPECT_EQ(dialog.drop_list(), nullptr);
}

TEST(ComboBoxTest, AppBoxTellsItsOwnerBeforeTheListOpens) {
  TestDialog dialog([](TestDialog& d) {
    d.AddControl<CAppSelBox>(ControlList::kMain, 2507, QRect(20, 20, 260, 36), art::kCombo, QStringLiteral("窗口"), 5119);
  });
  testing::Show(dialog);
  // 5119 is the owner id given to the box. The first notice carries it and is present as soon as
  // the click returns, before the list is shown.
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(100, 38));
  // The open notice is direct, so the owner can fill the entries in time.
  ASSERT_FALSE(dialog.received.empty());
  EXPECT_EQ(dialog.received.front().id, 5119);
  ASSERT_NE(dialog.drop_list(), nullptr);
  // Escape closes the list and unchecks the box; the closing arrives later, hence WaitFor.
  QTest::keyClick(dialog.drop_list(), Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return dialog.drop_list() == nullptr; }));
  EXPECT_FALSE(dialog.GetControlAs<CAppSelBox>(2507)->checked());
}

TEST(MediaBoxTest, ChoosingAFileKeepsItsPathFolderAndNameAndCancelKeepsTheOldOne) {
  TestDialog dialog([](TestDialog& d) {
    d.AddControl<CMediaSelBox>(ControlList::kMain, 2510, QRect(10, 10, 280, 36), art::kMediaBox, art::kRemoveFile);
  });
  testing::Show(dialog);
  auto* box = dialog.GetControlAs<CMediaSelBox>(2510);
  QString filter_seen;
  // The chooser is injected so no real dialog opens. It records the filter it was given and
  // returns a path containing a space and CJK text.
  box->SetFileChooser([&filter_seen](QWidget*, const QString& filter) {
    filter_seen = filter;
    return QStringLiteral("/home/me/视频/假日 travel.mkv");
  });
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(100, 28));
  // The click goes straight to the container as 5123, code 1.
  ASSERT_FALSE(dialog.received.empty());
  EXPECT_EQ(dialog.received.back().id, kMediaChooseNoticeId);
  EXPECT_EQ(dialog.received.back().code, kCodePressed);
  // ChooseFile splits the returned path into the folder and the file name. The filter arrives in
  // Qt form, ending with an all-files entry.
  EXPECT_TRUE(box->ChooseFile());
  EXPECT_EQ(box->file_name(), QStringLiteral("假日 travel.mkv"));
  EXPECT_EQ(box->folder(), QStringLiteral("/home/me/视频"));
  EXPECT_TRUE(filter_seen.startsWith(QStringLiteral("常见媒体格式 (*.avi *.wmv")));
  EXPECT_TRUE(filter_seen.endsWith(QStringLiteral(";;所有文件 (*.*)")));
  // An empty answer counts as cancel: ChooseFile returns false and the earlier file is kept until
  // Reset.
  box->SetFileChooser([](QWidget*, const QString&) { return QString(); });
  EXPECT_FALSE(box->ChooseFile());
  EXPECT_EQ(box->file_name(), QStringLiteral("假日 travel.mkv"));
  box->Reset();
  EXPECT_FALSE(box->has_file());
}

// Windows filters are read as label|patterns| pairs. The patterns, split on ';', are written in
// parentheses separated by spaces, and the pairs are joined with ";;". In the first case the
// label's own "(...)" is dropped and rebuilt from the patterns, and a label without patterns gives
// nothing.
TEST(MediaBoxTest, FilterConversionTable) {
  const struct {
    const char* windows;
    const char* qt;
  } cases[] = {
      {"图片(*.png;*.jpg)|*.png;*.jpg|", "图片 (*.png *.jpg)"},
      {"A|*.a|B|*.b;*.c|", "A (*.a);;B (*.b *.c)"},
      {"", ""},
      {"dangling|", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToQtFileFilter(QString::fromUtf8(c.windows)), QString::fromUtf8(c.qt)) << c.windows;
}

TEST(EditBoxTest, InputRulesRewriteWhatIsTypedAndAClickStartsEditing) {
  TestDialog dialog([](TestDialog& d) {
    auto* box = d.AddControl<CEditNormal>(ControlList::kMain, 2580, QRect(10, 10, 280, 36),
                                          EditStyle{false, 16, QFont::Normal, art::kEditFrame, 8, art::kHintContact});
    // The rule keeps only digits, so typing "13a8b00" leaves "13800".
    box->SetInputRule([](const QString& typed) {
      QString digits;
      for (const QChar c : typed) {
        if (c.isDigit()) digits += c;
      }
      return digits;
    });
  });
  testing::Show(dialog);
  auto* box = dialog.GetControlAs<CEditNormal>(2580);
  EXPECT_FALSE(box->editing());
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(100, 28));
  EXPECT_TRUE(box->editing());
  EXPECT_TRUE(box->edit_window()->isVisible());
  QTest::keyClicks(box->edit_window(), QStringLiteral("13a8b00"));
  EXPECT_EQ(box->GetText(), QStringLiteral("13800"));
  // A single line ends editing on Enter and shows its text itself.
  QTest::keyClick(box->edit_window(), Qt::Key_Return);
  EXPECT_FALSE(box->editing());
  EXPECT_FALSE(box->edit_window()->isVisible());
  EXPECT_EQ(box->GetText(), QStringLiteral("13800"));
  // Disabled: a click does not open it.
  dialog.SetControlDisabled(box, true);
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(100, 28));
  EXPECT_FALSE(box->editing());
}

TEST(ImageOpsTest, AverageColourAndHsl) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixelColor(0, 0, QColor(200, 0, 100));
  image.setPixelColor(1, 0, QColor(0, 100, 50));
  // The average is taken per channel: (200 + 0) / 2 = 100, (0 + 100) / 2 = 50 and (100 + 50) / 2 =
  // 75.
  EXPECT_EQ(AverageColour(image), QColor(100, 50, 75));
  const struct {
    QColor colour;
    Hsl hsl;
  } cases[] = {{QColor(255, 0, 0), {0, 100, 50}},    {QColor(0, 255, 0), {120, 100, 50}},
               {QColor(0, 0, 255), {240, 100, 50}},  {QColor(255, 255, 255), {0, 0, 100}},
               {QColor(0, 0, 0), {0, 0, 0}},         {QColor(0xBA, 0xE2, 0xEF), {195, 62, 83}}};
  for (const auto& c : cases) EXPECT_EQ(RgbToHsl(c.colour), c.hsl) << c.colour.name().toStdString();
}

TEST(ImageOpsTest, NineSliceKeepsCornersUnscaled) {
  QImage source(9, 9, QImage::Format_ARGB32_Premultiplied);
  source.fill(Qt::blue);
  source.setPixelColor(0, 0, Qt::red);  // the top-left corner's outer pixel
  QImage target(60, 40, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::transparent);
  QPainter painter(&target);
  // The 3-pixel corners of the 9 × 9 source are drawn at their own size, so the red pixel covers
  // only (0, 0); a stretched corner would spread red to (1, 1).
  DrawNineSlice(painter, target.rect(), source, 3);
  painter.end();
  EXPECT_EQ(target.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(target.pixelColor(1, 1), QColor(Qt::blue));
  EXPECT_EQ(target.pixelColor(30, 20), QColor(Qt::blue));
}

TEST(FontTest, TahomaResolvesToAFaceWithTheChineseGlyphs) {
  const QFont font = UiFont(14);
  // UiFont must resolve to kCjkFontFace, and its raw font must contain every character of the UI
  // strings listed below.
  EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(kCjkFontFace));
  const QRawFont raw = QRawFont::fromFont(font);
  const QString texts = QStringLiteral(
      "Qinlu投屏投屏幕投窗口投文件选择要投屏的电视正在搜索…切换成功!投屏失败,请重试请选择需要投屏的设备"
      "此功能尚未开放，敬请留意等待手机连接手机已连接打开退出设置关于我们最大帧率()请选择找不到投屏电视？"
      "经常投屏失败？投屏会自己断开？投屏出现花屏、卡顿？经常切换设备失败？其它问题？下次更新立即更新0123456789");
  for (const QChar c : texts) EXPECT_TRUE(raw.supportsCharacter(c)) << QString(c).toStdString();
}

TEST(AccessibilityTest, MainWindowControlsAreFoundByNameWithRoleAndState) {
  CvantrelDlg window;
  testing::Show(window);
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
  ASSERT_NE(root, nullptr);
  QAccessibleInterface* cast = nullptr;
  QStringList names;
  // Only the root's direct children are searched, so the cast control has to sit directly under
  // the window; its index must match its place in `names`.
  for (int i = 0; i < root->childCount(); ++i) {
    QAccessibleInterface* child = root->child(i);
    names << child->text(QAccessible::Name);
    if (child->text(QAccessible::Name) == QStringLiteral("投屏")) cast = child;
  }
  ASSERT_NE(cast, nullptr) << names.join(QLatin1Char(',')).toStdString();
  EXPECT_EQ(cast->role(), QAccessible::CheckBox);
  EXPECT_TRUE(cast->state().checkable);
  EXPECT_FALSE(cast->state().checked);
  EXPECT_EQ(cast->parent(), root);
  EXPECT_EQ(root->indexOfChild(cast), names.indexOf(QStringLiteral("投屏")));
  EXPECT_EQ(cast->rect().size(), window.GetControlRect(main_control::kCast).size());
  // A press through the accessibility tree is a click.
  QSignalSpy spy(&window, &CvantrelDlg::controlEvent);
  cast->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // The accessible press raises at least two controlEvent signals, and the second is the click on
  // kCast.
  ASSERT_TRUE(WaitFor([&] { return spy.count() >= 2; }));
  EXPECT_EQ(spy.at(1).at(0).toInt(), main_control::kCast);
  EXPECT_EQ(spy.at(1).at(1).toInt(), kCodeClicked);
  window.SetCastChecked(true);
  // The checked state shown in the accessibility tree follows SetCastChecked.
  EXPECT_TRUE(cast->state().checked);
  // Hidden controls say so.
  QAccessibleInterface* media = nullptr;
  for (int i = 0; i < root->childCount(); ++i) {
    if (root->child(i)->text(QAccessible::Name) == QStringLiteral("选择影音文件")) media = root->child(i);
  }
  ASSERT_NE(media, nullptr);
  EXPECT_TRUE(media->state().invisible);
}

}  // namespace
}  // namespace vantrel::ui
