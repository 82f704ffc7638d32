// The main window as the controller sees it: controls by id and role, the
// message line, dialogs, pop-up lists, timers and the tray icon. The
// controller (MainController) decides everything; a window implementation
// only shows what it is told and reports what the user did through
// MainWindowEvents. The skinned main window implements it (app/ui/main),
// tests implement it with fakes.
//
// Threads: every MainView method is called on the UI thread, and every
// MainWindowEvents method must be called there. Calls that run a dialog
// (Confirm, AskExit, PopupList, RunOpenFileDialog, RunAboutDialog,
// RunHelpPages) are modal: they return when the user has answered, and the
// window keeps processing its events meanwhile, so events may reach the
// controller while such a call runs. Nothing else may block.
//
// Texts are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/controller/restart_state.h"
#include "app/controller/settings_page.h"

namespace vantrel {

// Ids of the main window's controls, and of the events some of them send.
namespace control {
inline constexpr int kMinimiseButton = 1000;
inline constexpr int kCloseButton = 1002;
inline constexpr int kCastButton = 1991;     // checked while casting; shows a busy animation while a command runs
inline constexpr int kMessageLine = 2000;    // self-clearing text
inline constexpr int kMainMenuButton = 2008;
inline constexpr int kReceiverList = 2016;   // one row per receiver, one selected row
// Shown together with the receiver list (the receiver view) ...
inline constexpr int kReceiverViewIds[] = {2600, 2603, 2003, 1986};
// ... or instead of it (the no-receiver view).
inline constexpr int kNoReceiverViewIds[] = {2601, 2602};
// Mode buttons and their labels: PC screen, application window, media file.
inline constexpr int kModePcScreen = 2501;
inline constexpr int kModeAppWindow = 2502;
inline constexpr int kModeMediaFile = 2503;
inline constexpr int kLabelPcScreen = 2504;
inline constexpr int kLabelAppWindow = 2505;
inline constexpr int kLabelMediaFile = 2506;
inline constexpr int kAppWindowBox = 2507;   // list of application windows to cast
inline constexpr int kMediaFileBox = 2510;   // the chosen media file
inline constexpr int kPhoneReceiveToggle = 2512;
inline constexpr int kPhoneReceiveStatus = 2523;  // text
inline constexpr int kPhoneSettingsButton = 2524;
inline constexpr int kHelpButton = 2546;
// Events of the two boxes.
inline constexpr int kAppWindowBoxOpens = 5119;   // the application window box is about to open its list
inline constexpr int kMediaChooseButton = 5123;   // the media file box's choose button
inline constexpr int kMediaRemoveButton = 5124;   // the media file box's remove button
}  // namespace control

// What a button reports: pressed (the mouse went down on it) and clicked
// (released on it after a press). A window reports both, in that order.
enum class ControlEvent : int { kPressed = 1, kClicked = 2 };

// Where a pop-up list opens.
enum class PopupPlace {
  kAtCursor,            // the tray menu
  kUnderMainMenuButton  // the main menu: its top-left corner at the button's bottom-left corner
};

// Answer of the exit confirmation.
enum class ExitChoice { kHideToTray, kExit, kCancel };

// One row of the receiver list.
struct ReceiverRow {
  std::string display_name;  // the receiver's name
  std::string ip;            // its IPv4 address, dotted
  friend bool operator==(const ReceiverRow&, const ReceiverRow&) = default;
};

class MainView : public RestartWindow {
 public:
  // ---- Controls by id --------------------------------------------------
  // Shows or hides a control (receiver view and no-receiver view ids, the
  // two boxes) and redraws its area.
  virtual void SetVisible(int control_id, bool visible) = 0;
  // Check state of a check button: the cast button, the mode buttons, the
  // phone receive toggle. Buttons never change their own check state; a
  // click only reports the event and the controller sets the state.
  virtual void SetChecked(int control_id, bool checked) = 0;
  // A mode label shown as available (false) or unavailable (true). An
  // unavailable label still reports clicks.
  virtual void SetLabelUnavailable(int label_id, bool unavailable) = 0;
  // Text of a text control (the phone receive status).
  virtual void SetText(int control_id, const std::string& text) = 0;
  // The cast button's busy animation; it must keep moving while the
  // controller waits for the casting engine.
  virtual void SetCastBusy(bool busy) = 0;
  // The message line shows text for `milliseconds`, then clears itself. A
  // new text replaces the one shown.
  virtual void ShowTimedText(const std::string& text, int milliseconds) = 0;

  // ---- Lists and boxes ---------------------------------------------------
  // Replaces the receiver list's rows; `selected` is the selected row, -1 none.
  virtual void ShowReceivers(const std::vector<ReceiverRow>& rows, int selected) = 0;
  // Replaces the application window box's entries (already cut to their
  // display length) and lays the box out again.
  virtual void SetWindowBoxEntries(const std::vector<std::string>& entries) = 0;
  // The entry the box shows as chosen, -1 for none (the box shows its caption).
  virtual void SetWindowBoxSelection(int index) = 0;
  // The file the media file box shows (a full path); empty: the empty box.
  virtual void SetMediaBoxFile(const std::string& path) = 0;

  // ---- Dialogs and pop-ups (modal) --------------------------------------
  // The confirmation dialog with OK and Cancel; true for OK. The text may
  // hold "\n" line breaks.
  virtual bool Confirm(const std::string& text) = 0;
  // The exit confirmation; `casting` chooses the question "end casting and
  // exit" over "exit".
  virtual ExitChoice AskExit(bool casting) = 0;
  // A pop-up list of items, each item_width x item_height pixels; the chosen
  // item's index, nullopt when dismissed.
  virtual std::optional<int> PopupList(PopupPlace place, const std::vector<std::string>& items, int item_width,
                                       int item_height) = 0;
  // The open-file dialog with a filter in the form
  // "description|patterns|description|patterns|" (patterns separated by ";").
  // The chosen file's full path, nullopt when cancelled.
  virtual std::optional<std::string> RunOpenFileDialog(const std::string& filter) = 0;
  // The about dialog opened on a page (settings, question submit, about
  // us). Its settings pages show and choose on
  // MainWindowEvents::settings_page(); its apply button (2597) calls
  // MainWindowEvents::OnSettingsApplied() and then ends the dialog.
  virtual void RunAboutDialog(SettingsPageKind page) = 0;
  // The about dialog, when one is open, comes back from minimised and to the front.
  virtual void RaiseAboutDialog() = 0;
  // The help pages, centred on the help button.
  virtual void RunHelpPages() = 0;
  // A message box captioned "错误码" with a question icon, on top of other
  // windows. Does not block: it returns at once and the box stays until the
  // user closes it.
  virtual void ShowErrorBox(const std::string& text) = 0;

  // ---- Timers -------------------------------------------------------------
  // Starts (or restarts) timer `id`; it then calls MainWindowEvents::OnTimer(id)
  // every `milliseconds` until KillTimer(id).
  virtual void SetTimer(int id, int milliseconds) = 0;
  virtual void KillTimer(int id) = 0;

  // ---- Tray icon ----------------------------------------------------------
  // The notification-area icon with its tip; mouse events on it go to
  // MainWindowEvents::OnTrayMessage.
  virtual void AddTrayIcon(const std::string& tip) = 0;
  virtual void RemoveTrayIcon() = 0;

  // ---- The window itself ------------------------------------------------
  // Restores the window (from minimised or hidden) and brings it to the front.
  virtual void RestoreAndRaise() = 0;
  virtual void HideWindow() = 0;
  virtual void MinimiseWindow() = 0;
  virtual void ShowWindowNormal() = 0;
  // Redraws the whole window now.
  virtual void Redraw() = 0;
  // Ends the main window's run with `result`; start-up then continues with
  // the program's exit.
  virtual void EndMainWindow(int result) = 0;
};

// Tray mouse events (the values a second program start sends too).
inline constexpr int kTrayLeftButtonDown = 513;
inline constexpr int kTrayLeftDoubleClick = 515;
inline constexpr int kTrayRightButtonDown = 516;

// What the window reports to the controller; on the UI thread only.
class MainWindowEvents {
 public:
  virtual ~MainWindowEvents() = default;
  // A button or box event (ids in `control`). The close button's click
  // (1002) comes here too, as does the window manager's close request.
  virtual void OnControlEvent(int control_id, ControlEvent event) = 0;
  // A row of the receiver list was clicked; the row is selected already.
  virtual void OnReceiverRowClicked(int row) = 0;
  // An entry of the application window box's list was picked.
  virtual void OnWindowEntryPicked(int index) = 0;
  // A timer set with MainView::SetTimer fired.
  virtual void OnTimer(int id) = 0;
  // A mouse event on the tray icon (kTray... values).
  virtual void OnTrayMessage(int mouse_event) = 0;
  // The settings model behind the about dialog's settings pages.
  virtual SettingsPage& settings_page() = 0;
  // The about dialog's apply button: the controller stores the page's
  // pending choices and restarts the phone receiver service with them.
  virtual void OnSettingsApplied() = 0;
};

}  // namespace vantrel
