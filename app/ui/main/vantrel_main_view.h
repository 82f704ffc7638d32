// The skinned main window as the controller sees it: MainView over
// CvantrelDlg. It turns the window's control notifications into
// MainWindowEvents, shows what the controller tells it on the skinned
// controls, and runs the skinned dialogs (confirmation, exit question, about,
// first-run guide) and pop-up menus modally. The window itself only draws and
// routes; what is shown when is the controller's business.
//
// Timers of the controller are kept apart from the window's own timers (the
// controls' animations) so that their ids never meet.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <map>
#include <memory>

#include "app/controller/main_view.h"
#include "app/services/feedback/feedback_submitter.h"

class QEventLoop;
class QSystemTrayIcon;
class QTimer;

namespace vantrel::ui {

class AboutDialog;
class CvantrelDlg;

class VantrelMainView : public QObject, public MainView {
  Q_OBJECT

 public:
  // `feedback`: how the about dialog's question page sends (the configured
  // service when empty).
  explicit VantrelMainView(services::FeedbackSubmitter::SubmitFunction feedback = {});
  ~VantrelMainView() override;
  VantrelMainView(const VantrelMainView&) = delete;
  VantrelMainView& operator=(const VantrelMainView&) = delete;

  // The controller that handles this window's events; set once after both exist.
  void SetEvents(MainWindowEvents* events) { events_ = events; }
  CvantrelDlg& window() const { return *window_; }
  // Shows the window (laid out first).
  void Show();
  bool ended() const { return ended_; }
  bool busy() const { return busy_; }
  // Whether the notification area can hold the tray icon (an exit question
  // only offers hiding where the icon can bring the window back).
  bool tray_shown() const { return tray_ != nullptr; }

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
  // A text was put on the message line (it clears itself later).
  void messageShown(const QString& text);
  // A modal dialog of this window is about to run (tests and tools answer it).
  void dialogShown(QWidget* dialog);

 private:
  void OnWindowEvent(int control_id, int code, const QByteArray& data);
  void OnPopupChosen(int popup_id, int index);
  int RunDialog(QWidget* dialog);

  std::unique_ptr<CvantrelDlg> window_;
  services::FeedbackSubmitter::SubmitFunction feedback_;
  MainWindowEvents* events_ = nullptr;
  bool ended_ = false;
  bool busy_ = false;
  std::map<int, std::unique_ptr<QTimer>> timers_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  QPointer<AboutDialog> about_;  // while one runs
  // The pop-up list that PopupList waits for.
  QEventLoop* popup_loop_ = nullptr;
  std::optional<int> popup_choice_;
};

}  // namespace vantrel::ui
