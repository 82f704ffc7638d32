// CvantrelDlg: the skinned main window. It lays out, draws and routes every
// control of the main window (receiver list, cast button, the three mode
// buttons and their labels, the application window and media file boxes,
// the timed message line, the menu, help, minimise and close buttons and the
// phone bar) and offers what the window can show. What the controls mean is
// the controller's business: every control event leaves as controlEvent,
// every menu choice as popupChosen, the close button as closeRequested.
#pragma once

#include <vector>

#include "app/ui/controls/list_ex.h"
#include "app/ui/host/dlg_base.h"

namespace vantrel::ui {

class CAppSelBox;
class CMediaSelBox;
class CPngCheckButton;
class CTimerStaticText;
class RadioGroup;

namespace main_control {
inline constexpr int kReceiverList = 2016;
inline constexpr int kReceiverFrame = 2600, kSearching = 2603, kReceiverTitle = 2003, kReceiverHint = 1986;
inline constexpr int kNoReceiverPicture = 2601, kNoReceiverText = 2602;
inline constexpr int kCast = 1991;
inline constexpr int kModeScreen = 2501, kModeWindow = 2502, kModeMedia = 2503;
inline constexpr int kLabelScreen = 2504, kLabelWindow = 2505, kLabelMedia = 2506;
inline constexpr int kAppBox = 2507, kAppBoxOpens = 5119, kMediaBox = 2510;
inline constexpr int kMessageLine = 2000;
inline constexpr int kMainMenu = 2008, kHelp = 2546;
inline constexpr int kPhoneToggle = 2512, kPhoneStatus = 2523, kPhoneSettings = 2524;
// Pop-up lists: the main menu and the tray menu.
inline constexpr int kMainMenuPopup = 1032, kTrayMenuPopup = 1033;
}  // namespace main_control

inline constexpr QSize kMainWindowSize(380, 680);
// How long the message line shows a text unless told otherwise.
inline constexpr int kMessageMs = 3000;
// Frame period of the cast button's busy animation.
inline constexpr int kBusyFrameMs = 90;

class CvantrelDlg : public CDlgBase {
  Q_OBJECT

 public:
  explicit CvantrelDlg(QWidget* owner = nullptr);

  // The receiver view (list and its title) or the no-receiver view.
  void ShowReceiverView(bool show);
  bool receiver_view_shown() const { return receiver_view_shown_; }
  void SetReceivers(const std::vector<ListRow>& rows, int selected);
  CListEx* receiver_list() const;
  // The search hint next to the list's title.
  void SetReceiverHint(const QString& hint);
  // A text on the message line for `milliseconds`.
  void ShowMessage(const QString& text, int milliseconds = kMessageMs);
  QString message() const;
  void SetCastChecked(bool checked);
  bool cast_checked() const;
  // The busy animation on the cast button while a command runs.
  void SetCastBusy(bool busy);
  // Checks the mode's button and shows the box that belongs to it (0 screen, 1 window, 2 file).
  void ShowMode(int mode);
  // The check state of one mode's button (0 screen, 1 window, 2 file).
  void SetModeChecked(int mode, bool checked);
  // Shows or hides the application window box or the media file box; the
  // screen mode's hint shows where neither box does.
  void SetBoxVisible(int box_id, bool visible);
  int shown_mode() const { return shown_mode_; }
  // A mode label shown as unavailable while another mode casts.
  void SetModeLabelAvailable(int mode, bool available);
  void SetPhoneStatus(const QString& text);
  QString phone_status() const;
  void SetPhoneToggle(bool on);
  bool phone_toggle_on() const;
  CAppSelBox* app_box() const;
  CMediaSelBox* media_box() const;

  // The main menu under its button, and the tray menu at a screen point.
  void OpenMainMenu();
  void OpenTrayMenu(const QPoint& screen_pos);

  // From now on a close request closes the window instead of asking.
  void AllowClose() { close_allowed_ = true; }

  int OnMessage(int control_id, int code, const QByteArray& data) override;

 signals:
  void controlEvent(int control_id, int code, const QByteArray& data);
  // A pop-up list's choice; index -1 when it closed without one.
  void popupChosen(int popup_id, int index);
  // The close button or the window manager's close, until AllowClose.
  void closeRequested();

 protected:
  void InitUI(const QRect& client) override;
  void OnLayout(Qt::WindowStates /*state*/, const QRect& /*client*/) override {}
  void OnChildMessage(int popup_id, int code, const QByteArray& data) override;
  void OnCloseClicked(int code) override;
  // The minimise button is reported like every other button.
  void OnMinimizeClicked(int code) override;
  // Esc on the main window changes nothing.
  void OnCancelKey() override {}
  void closeEvent(QCloseEvent* event) override;

 private:
  std::shared_ptr<RadioGroup> modes_;
  bool receiver_view_shown_ = true;
  int shown_mode_ = 0;
  bool close_allowed_ = false;
};

}  // namespace vantrel::ui
