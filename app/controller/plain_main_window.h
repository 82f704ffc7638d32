// The main window until the skinned window exists: a plain Qt window that
// implements MainView with standard widgets (a receiver list, the three mode
// buttons with the window box and the file box, the cast button with a busy
// bar, the message line, the phone receive row) plus the tray icon and real
// Qt dialogs. It decides nothing itself: every event goes to the controller.
//
// Each control carries the object name "control_<id>" (ids in main_view.h),
// so tests can find and drive the real widgets.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <map>
#include <memory>

#include "app/controller/main_view.h"

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTimer;

namespace vantrel {

inline constexpr char kProductName[] = "Qinlu投屏";

// A filter of the form "description|patterns|..." ("*.a;*.b" patterns) as
// Qt name filters ("description (*.a *.b)"); "*.*" becomes "*".
QStringList QtNameFilters(const std::string& filter);

class PlainMainWindow : public QMainWindow, public MainView {
  Q_OBJECT

 public:
  explicit PlainMainWindow(QWidget* parent = nullptr);
  ~PlainMainWindow() override;

  // The controller that handles this window's events; set once after both exist.
  void SetEvents(MainWindowEvents* events) { events_ = events; }

  // The widget of a control id (nullptr for ids this window does not show).
  QWidget* Control(int control_id) const;
  bool ended() const { return ended_; }
  bool busy() const;
  QString message() const;

  // MainView
  WindowRect ScreenRect() const override;
  void MoveWindow(const WindowRect& rect) override;
  void SetVisible(int control_id, bool visible) override;
  void SetChecked(int control_id, bool checked) override;
  void SetLabelUnavailable(int label_id, bool unavailable) override;
  void SetText(int control_id, const std::string& text) override;
  void SetCastBusy(bool busy) override;
  void ShowTimedText(const std::string& text, int milliseconds) override;
  void ShowReceivers(const std::vector<ReceiverRow>& rows, int selected) override;
  void SetWindowBoxEntries(const std::vector<std::string>& entries) override;
  void SetWindowBoxSelection(int index) override;
  void SetMediaBoxFile(const std::string& path) override;
  bool Confirm(const std::string& text) override;
  ExitChoice AskExit(bool casting) override;
  std::optional<int> PopupList(PopupPlace place, const std::vector<std::string>& items, int item_width,
                               int item_height) override;
  std::optional<std::string> RunOpenFileDialog(const std::string& filter) override;
  void RunAboutDialog(SettingsPageKind page) override;
  void RaiseAboutDialog() override;
  void RunHelpPages() override;
  void ShowErrorBox(const std::string& text) override;
  void SetTimer(int id, int milliseconds) override;
  void KillTimer(int id) override;
  void AddTrayIcon(const std::string& tip) override;
  void RemoveTrayIcon() override;
  void RestoreAndRaise() override;
  void HideWindow() override;
  void MinimiseWindow() override;
  void ShowWindowNormal() override;
  void Redraw() override;
  void EndMainWindow(int result) override;

 signals:
  // A text was put on the message line (for observers such as tests and
  // accessibility tools; the line clears itself later).
  void messageShown(const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  QPushButton* AddButton(int control_id, const QString& text, bool checkable);
  void Report(int control_id, ControlEvent event);
  void ShowCastChecked(bool checked);
  void ShowMediaFile(const QString& path);

  MainWindowEvents* events_ = nullptr;
  bool ended_ = false;
  std::map<int, QWidget*> controls_;
  std::map<int, QPushButton*> mode_buttons_;  // by button and by label id
  QListWidget* receiver_list_ = nullptr;
  QComboBox* window_box_ = nullptr;
  QLabel* media_file_ = nullptr;
  QPushButton* cast_button_ = nullptr;
  QProgressBar* busy_bar_ = nullptr;
  QLabel* message_line_ = nullptr;
  QTimer* message_clear_ = nullptr;
  std::map<int, std::unique_ptr<QTimer>> timers_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  QWidget* about_dialog_ = nullptr;  // while one runs
};

}  // namespace vantrel
