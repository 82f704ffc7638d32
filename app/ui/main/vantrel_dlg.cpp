/*
 * Builds and drives the main window's windowless controls: an accent header with title, caption
 * buttons and three mode buttons, a receiver list that swaps with a no-receiver picture, a message
 * line, a cast button and a phone bar. State is shown through setters that look controls up by id
 * after InitUI has created them. Input goes outwards as Qt signals: control notifications as
 * controlEvent, pop-up menu results as popupChosen, and close clicks or close attempts as
 * closeRequested.
 */
#include "app/ui/main/vantrel_dlg.h"

#include <QCloseEvent>

#include "app/ui/art/art_catalog.h"
#include "app/ui/art/palette.h"
#include "app/ui/controls/combo_box.h"
#include "app/ui/controls/image_button.h"
#include "app/ui/controls/media_sel_box.h"
#include "app/ui/controls/picture.h"
#include "app/ui/controls/png_button.h"
#include "app/ui/controls/static_text.h"
#include "app/ui/host/dlg_popup.h"

namespace vantrel::ui {
namespace {

using namespace main_control;

// Ids for controls private to this file; the rest come from main_control.
constexpr int kHeaderBand = 2900, kTitle = 2901, kPhoneBar = 2902, kPhoneLabel = 2903, kPhoneRule = 2904,
              kScreenHint = 2905;
// Three parallel tables indexed by mode: 0 screen, 1 window, 2 media.
constexpr int kModeIds[3] = {kModeScreen, kModeWindow, kModeMedia};
constexpr int kLabelIds[3] = {kLabelScreen, kLabelWindow, kLabelMedia};
constexpr int kModeArt[3] = {art::kModeScreen, art::kModeWindow, art::kModeMedia};

// Applies font, colour and alignment, always vertically centred, and returns the same text so
// calls can chain.
CStaticText* StyleText(CStaticText* text, int pixel_size, QColor colour, HAlign align, bool bold = false) {
  text->SetFont(QStringLiteral("Tahoma"), pixel_size, bold);
  text->SetTextColor(colour);
  text->SetAlignment(align, VAlign::kCentre);
  return text;
}

}  // namespace

CvantrelDlg::CvantrelDlg(QWidget* owner)
    : CDlgBase(owner, kMainWindowSize, DialogFlags{false, true, true}) {
  SetBackgroundColour(palette::kPage);
  SetBorderColour(palette::kLine);
}

void CvantrelDlg::InitUI(const QRect& client) {
  const int width = client.width();
  AddControl<CArea>(ControlList::kMain, kHeaderBand, QRect(0, 0, width, 198), palette::kAccent, 255, 235, true);
  StyleText(AddControl<CStaticText>(ControlList::kMain, kTitle, QRect(18, 10, 200, 30), QString::fromUtf8(kWindowTitle)),
            17, palette::kOnAccent, HAlign::kNear, true)
      ->set_mouse_enabled(false);

  // Caption buttons, right to left.
  const struct {
    int id;
    int art;
    const char* name;
  } caption[] = {{kCloseButtonId, art::kCaptionClose, "关闭"},
                 {kMinimizeButtonId, art::kCaptionMin, "最小化"},
                 {kMainMenu, art::kCaptionMenu, "主菜单"},
                 {kHelp, art::kCaptionHelp, "新手指引"}};
  // Caption buttons are 28 square, 10 from the top and 32 apart, starting 38 from the right: in a
  // 380-wide client close sits at x=342, minimise 310, menu 278 and help 246.
  int x = width - 38;
  for (const auto& button : caption) {
    auto* control = AddControl<CPngButton>(ControlList::kBase, button.id, QRect(x, 10, 28, 28), StripImages(button.art));
    control->SetAccessibleName(QString::fromUtf8(button.name));
    control->SetHoverFade(true);
    x -= 32;
  }

  // The three modes.
  modes_ = std::make_shared<RadioGroup>();
  const QString mode_names[3] = {QStringLiteral("投屏幕"), QStringLiteral("投窗口"), QStringLiteral("投文件")};
  // The three mode buttons join the shared modes_ group; later checks go through the group rather
  // than the buttons.
  for (int mode = 0; mode < 3; ++mode) {
    // Buttons sit at x=42, 158 and 274; each label starts 20 further left and is 104 wide, so its
    // centre matches the 64-wide button's (74 for the first).
    const int left = 42 + mode * 116;
    const auto [unchecked, checked] = CPngCheckButton::CheckStripImages(kModeArt[mode]);
    auto* button = AddControl<CPngCheckButton>(ControlList::kMain, kModeIds[mode], QRect(left, 50, 64, 64), unchecked, checked);
    button->JoinGroup(modes_);
    button->SetAccessibleName(mode_names[mode]);
    button->SetHoverFade(true);
    auto* label = StyleText(AddControl<CStaticText>(ControlList::kMain, kLabelIds[mode], QRect(left - 20, 118, 104, 22),
                                                    mode_names[mode]),
                            14, palette::kOnAccent, HAlign::kCentre);
    label->SetClickable(true);
  }
  // Screen mode starts checked, matching the hint, which is the only one of the three mode views
  // visible at start.
  modes_->Check(GetControlAs<CPngCheckButton>(kModeScreen));

  // The hint, the app box and the media box share one rectangle at y=150; ShowMode shows exactly
  // one of them, and SetBoxVisible shows the hint only when neither box is visible.
  StyleText(AddControl<CStaticText>(ControlList::kMain, kScreenHint, QRect(20, 150, width - 40, 36),
                                    QStringLiteral("整个电脑屏幕和声音都会投到电视上")),
            13, QColor(255, 255, 255, 210), HAlign::kCentre)
      ->set_mouse_enabled(false);
  auto* app_box = AddControl<CAppSelBox>(ControlList::kMain, kAppBox, QRect(20, 150, width - 40, 36), art::kCombo,
                                         QStringLiteral("请选择要投屏的应用窗口"), kAppBoxOpens);
  app_box->SetAccessibleName(QStringLiteral("应用窗口"));
  app_box->SetVisible(false);
  AddControl<CMediaSelBox>(ControlList::kMain, kMediaBox, QRect(20, 150, width - 40, 36), art::kMediaBox,
                           art::kRemoveFile)
      ->SetVisible(false);

  // The receiver view.
  AddControl<CPicture>(ControlList::kMain, kSearching, QRect(20, 212, 24, 26), art::kSearching);
  StyleText(AddControl<CStaticText>(ControlList::kMain, kReceiverTitle, QRect(50, 210, 200, 30),
                                    QStringLiteral("选择要投屏的电视")),
            15, palette::kInk, HAlign::kNear, true)
      ->set_mouse_enabled(false);
  StyleText(AddControl<CStaticText>(ControlList::kMain, kReceiverHint, QRect(200, 210, width - 220, 30),
                                    QStringLiteral("正在搜索…")),
            12, palette::kInkQuiet, HAlign::kFar)
      ->set_mouse_enabled(false);
  // Drawn as a nine-slice with 12-pixel corners around the list that sits inside it; 54-pixel rows
  // in 278 pixels show five full rows.
  auto* frame = AddControl<CPicture>(ControlList::kMain, kReceiverFrame, QRect(16, 244, width - 32, 290), art::kCardFrame);
  frame->SetMode(PictureMode::kNineSlice, 12);
  auto* list = AddControl<CListEx>(ControlList::kMain, kReceiverList, QRect(20, 250, width - 40, 278), 54, art::kTvRow,
                                   art::kRowCheck);
  list->SetAccessibleName(QStringLiteral("电视列表"));
  // The no-receiver view.
  AddControl<CPicture>(ControlList::kMain, kNoReceiverPicture, QRect(80, 272, 220, 150), art::kNoReceiver)
      ->SetAccessibleName(QStringLiteral("没有找到电视"));
  AddControl<CPicture>(ControlList::kMain, kNoReceiverText, QRect(40, 432, 300, 56), art::kNoReceiverText)
      ->SetAccessibleName(QStringLiteral("没有找到可投屏的电视，请确认电视和电脑连接的是同一个网络"));

  auto* message = AddControl<CTimerStaticText>(ControlList::kMain, kMessageLine, QRect(20, 540, width - 40, 24));
  StyleText(message, 13, palette::kInk, HAlign::kCentre);
  const auto [cast_unchecked, cast_checked] = CPngCheckButton::CheckStripImages(art::kCastButton);
  auto* cast = AddControl<CPngCheckButton>(ControlList::kMain, kCast, QRect((width - 300) / 2, 568, 300, 48),
                                           cast_unchecked, cast_checked);
  cast->SetAccessibleName(QStringLiteral("投屏"));

  // The phone bar.
  AddControl<CArea>(ControlList::kMain, kPhoneBar, QRect(0, 630, width, 50), palette::kSurface, 255, 255);
  // A one-pixel rule along the top of the phone bar, both at y=630.
  AddControl<CArea>(ControlList::kMain, kPhoneRule, QRect(0, 630, width, 1), palette::kLine, 255, 255);
  StyleText(AddControl<CStaticText>(ControlList::kMain, kPhoneLabel, QRect(20, 631, 84, 49), QStringLiteral("手机投电脑")),
            13, palette::kInk, HAlign::kNear)
      ->set_mouse_enabled(false);
  const auto [toggle_off, toggle_on] = CPngCheckButton::CheckStripImages(art::kToggle);
  AddControl<CPngCheckButton>(ControlList::kMain, kPhoneToggle, QRect(106, 645, 40, 22), toggle_off, toggle_on)
      ->SetAccessibleName(QStringLiteral("手机投电脑"));
  StyleText(AddControl<CStaticText>(ControlList::kMain, kPhoneStatus, QRect(154, 631, 140, 49)), 12, palette::kInkQuiet,
            HAlign::kNear)
      ->set_mouse_enabled(false);
  auto* settings = AddControl<CImageButton>(ControlList::kMain, kPhoneSettings, QRect(width - 84, 641, 64, 30),
                                            art::kButtonSecondary, QStringLiteral("设置"));
  settings->SetFont(QStringLiteral("Tahoma"), 13);
  settings->SetTextColor(palette::kInk);
  settings->SetAlignment(HAlign::kCentre, VAlign::kCentre);
  settings->SetAccessibleName(QStringLiteral("手机投电脑设置"));

  // Starts with the receiver list shown and the no-receiver picture hidden.
  ShowReceiverView(true);
}

void CvantrelDlg::ShowReceiverView(bool show) {
  receiver_view_shown_ = show;
  // The two sets are complementary: showing the list hides the no-receiver picture and text, and
  // the reverse.
  for (const int id : {kReceiverFrame, kSearching, kReceiverTitle, kReceiverHint, kReceiverList}) SetControlVisibleById(id, show);
  for (const int id : {kNoReceiverPicture, kNoReceiverText}) SetControlVisibleById(id, !show);
}

CListEx* CvantrelDlg::receiver_list() const { return GetControlAs<CListEx>(kReceiverList); }

void CvantrelDlg::SetReceivers(const std::vector<ListRow>& rows, int selected) {
  CListEx* list = receiver_list();
  // The list is rebuilt from scratch on every call, then `selected` is applied.
  list->ClearRows();
  for (const ListRow& row : rows) list->AddRow(row);
  list->SetSelected(selected);
}

void CvantrelDlg::SetReceiverHint(const QString& hint) {
  if (auto* text = GetControlAs<CStaticText>(kReceiverHint)) text->SetText(hint);
}

void CvantrelDlg::ShowMessage(const QString& text, int milliseconds) {
  if (auto* line = GetControlAs<CTimerStaticText>(kMessageLine)) line->ShowText(text, milliseconds);
}

QString CvantrelDlg::message() const {
  const auto* line = GetControlAs<CTimerStaticText>(kMessageLine);
  return line != nullptr ? line->GetText() : QString();
}

void CvantrelDlg::SetCastChecked(bool checked) {
  if (auto* cast = GetControlAs<CPngCheckButton>(kCast)) {
    cast->SetCheck(checked);
    cast->SetAccessibleName(checked ? QStringLiteral("停止投屏") : QStringLiteral("投屏"));
  }
}

bool CvantrelDlg::cast_checked() const {
  const auto* cast = GetControlAs<CPngCheckButton>(kCast);
  return cast != nullptr && cast->checked();
}

void CvantrelDlg::SetCastBusy(bool busy) {
  auto* cast = GetControlAs<CPngCheckButton>(kCast);
  if (cast == nullptr) return;
  if (busy) {
    std::vector<int> frames;
    // Eight frame images with consecutive ids from art::kCastBusy; the window timer numbered with
    // the cast button's id paces them every kBusyFrameMs.
    for (int frame = 0; frame < 8; ++frame) frames.push_back(art::kCastBusy + frame);
    cast->SetCycleImages(frames);
    SetTimer(kCast, kBusyFrameMs);
  } else {
    KillTimer(kCast);
    // Stopping kills that timer and hands the button an empty frame list.
    cast->SetCycleImages({});
  }
}

void CvantrelDlg::ShowMode(int mode) {
  // Modes outside 0..2 are ignored; in range, the mode button is checked through the group and
  // only the matching view among hint, app box and media box is left visible.
  if (mode < 0 || mode > 2) return;
  shown_mode_ = mode;
  modes_->Check(GetControlAs<CPngCheckButton>(kModeIds[mode]));
  SetControlVisibleById(kScreenHint, mode == 0);
  SetControlVisibleById(kAppBox, mode == 1);
  SetControlVisibleById(kMediaBox, mode == 2);
}

void CvantrelDlg::SetModeChecked(int mode, bool checked) {
  if (mode < 0 || mode > 2) return;
  auto* button = GetControlAs<CPngCheckButton>(kModeIds[mode]);
  if (button == nullptr) return;
  // Unlike ShowMode this leaves the hint and boxes alone; checking goes through the group,
  // unchecking touches only this button.
  if (checked) {
    shown_mode_ = mode;
    modes_->Check(button);
  } else {
    button->SetCheck(false);
  }
}

void CvantrelDlg::SetBoxVisible(int box_id, bool visible) {
  if (box_id != kAppBox && box_id != kMediaBox) return;
  SetControlVisibleById(box_id, visible);
  const auto shown = [this](int id) {
    const CControlBase* box = GetControl(id);
    return box != nullptr && box->visible();
  };
  // The hint returns only when both boxes are hidden: showing the app box hides it, and hiding the
  // app box again while the media box is hidden restores it.
  SetControlVisibleById(kScreenHint, !shown(kAppBox) && !shown(kMediaBox));
}

void CvantrelDlg::SetModeLabelAvailable(int mode, bool available) {
  if (mode < 0 || mode > 2) return;
  if (auto* label = GetControlAs<CStaticText>(kLabelIds[mode])) {
    QColor colour = palette::kOnAccent;
    // An unavailable label keeps the accent text colour at alpha 120 of 255.
    if (!available) colour.setAlpha(120);
    label->SetTextColor(colour);
  }
}

void CvantrelDlg::SetPhoneStatus(const QString& text) {
  if (auto* status = GetControlAs<CStaticText>(kPhoneStatus)) status->SetText(text);
}

QString CvantrelDlg::phone_status() const {
  const auto* status = GetControlAs<CStaticText>(kPhoneStatus);
  return status != nullptr ? status->GetText() : QString();
}

void CvantrelDlg::SetPhoneToggle(bool on) {
  if (auto* toggle = GetControlAs<CPngCheckButton>(kPhoneToggle)) toggle->SetCheck(on);
}

bool CvantrelDlg::phone_toggle_on() const {
  const auto* toggle = GetControlAs<CPngCheckButton>(kPhoneToggle);
  return toggle != nullptr && toggle->checked();
}

CAppSelBox* CvantrelDlg::app_box() const { return GetControlAs<CAppSelBox>(kAppBox); }

CMediaSelBox* CvantrelDlg::media_box() const { return GetControlAs<CMediaSelBox>(kMediaBox); }

void CvantrelDlg::OpenMainMenu() {
  const QRect button = GetControlRect(kMainMenu);
  // Drops the menu 4 pixels below the menu button's bottom-left corner, in screen coordinates, 114
  // wide with 40-pixel rows; the choice returns through OnChildMessage.
  OpenPopupMenu(kMainMenuPopup, mapToGlobal(button.bottomLeft() + QPoint(0, 4)), 114, 40,
                {QStringLiteral("设置"), QStringLiteral("关于我们")});
}

void CvantrelDlg::OpenTrayMenu(const QPoint& screen_pos) {
  // The tray menu opens wherever the caller puts it, 154 wide with 30-pixel rows.
  OpenPopupMenu(kTrayMenuPopup, screen_pos, 154, 30, {QStringLiteral("打开Qinlu投屏"), QStringLiteral("退出")});
}

int CvantrelDlg::OnMessage(int control_id, int code, const QByteArray& data) {
  // Every control notification is passed on unchanged; the return value is always 0.
  emit controlEvent(control_id, code, data);
  return 0;
}

void CvantrelDlg::OnChildMessage(int popup_id, int code, const QByteArray& data) {
  // A clicked entry sends its index, read as the first integer of the payload; a dismissal sends
  // -1.
  if (code == kCodeClicked) emit popupChosen(popup_id, PayloadInt(data, 0));
  if (code == kCodePopupDismissed) emit popupChosen(popup_id, -1);
}

void CvantrelDlg::OnCloseClicked(int code) {
  // Only a click asks to close; other codes from the close button are dropped.
  if (code == kCodeClicked) emit closeRequested();
}

// Every code from the minimise button goes out as a controlEvent under kMinimizeButtonId.
void CvantrelDlg::OnMinimizeClicked(int code) { emit controlEvent(kMinimizeButtonId, code, {}); }

void CvantrelDlg::closeEvent(QCloseEvent* event) {
  // Once close_allowed_ is set the base handles the close; before that every close, including one
  // from the window manager, is refused and turned into closeRequested.
  if (close_allowed_) {
    CDlgBase::closeEvent(event);
    return;
  }
  // Whether the window hides, exits or stays is decided by whoever hears the request.
  event->ignore();
  emit closeRequested();
}

}  // namespace vantrel::ui
