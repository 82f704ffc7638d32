/*
 * VantrelMainView adapts the skinned CvantrelDlg to the controller's MainView interface. Control
 * and notification traffic runs both ways: the window's controlEvent, popupChosen and
 * closeRequested signals are connected in the constructor and turned into calls on events_, while
 * the controller's setters are forwarded to the window. Dialogs run through RunDialog, which emits
 * dialogShown before exec. PopupList waits in a nested QEventLoop that OnPopupChosen, the list's
 * destruction or EndMainWindow ends. Every path to the controller checks events_ first, so nothing
 * reaches it until SetEvents has been called.
 */
#include "app/ui/main/vantrel_main_view.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/ui/art/art_catalog.h"
#include "app/ui/controls/combo_box.h"
#include "app/ui/controls/media_sel_box.h"
#include "app/ui/dialogs/about_dialog.h"
#include "app/ui/dialogs/confirm_dlg.h"
#include "app/ui/dialogs/splash_dlg.h"
#include "app/ui/dialogs/sure_dlg.h"
#include "app/ui/host/drop_dlg.h"
#include "app/ui/main/vantrel_dlg.h"

namespace vantrel::ui {
namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The mode (0 screen, 1 window, 2 file) of a mode button or label id; -1 for others.
int ModeOf(int control_id) {
  // A mode's button and its label give the same index, so SetChecked and SetLabelUnavailable can
  // share this lookup. For example, kLabelAppWindow gives 1.
  switch (control_id) {
    case control::kModePcScreen: case control::kLabelPcScreen: return 0;
    case control::kModeAppWindow: case control::kLabelAppWindow: return 1;
    case control::kModeMediaFile: case control::kLabelMediaFile: return 2;
    default: return -1;
  }
}

}  // namespace

VantrelMainView::VantrelMainView(services::FeedbackSubmitter::SubmitFunction feedback)
    : window_(std::make_unique<CvantrelDlg>()), feedback_(std::move(feedback)) {
  // The window is initialised here rather than in Show, so setters the controller calls before the
  // first show already work on a built window.
  window_->EnsureInitialised();
  connect(window_.get(), &CvantrelDlg::controlEvent, this, &VantrelMainView::OnWindowEvent);
  connect(window_.get(), &CvantrelDlg::popupChosen, this, &VantrelMainView::OnPopupChosen);
  connect(window_.get(), &CvantrelDlg::closeRequested, this, [this] {
    // A close request reaches the controller as a click on the close button, and the controller
    // decides what follows. Before SetEvents it is dropped.
    if (events_ != nullptr) events_->OnControlEvent(control::kCloseButton, ControlEvent::kClicked);
  });
}

VantrelMainView::~VantrelMainView() {
  // Timers and the tray icon go before the window they report to.
  timers_.clear();
  tray_.reset();
}

void VantrelMainView::Show() {
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void VantrelMainView::OnWindowEvent(int control_id, int code, const QByteArray& data) {
  // Only pressed and clicked codes go on; every other notification code is dropped here.
  if (events_ == nullptr || (code != kCodePressed && code != kCodeClicked)) return;
  const bool clicked = code == kCodeClicked;
  // List choices carry the chosen index.
  if (clicked && control_id == control::kReceiverList) {
    // The row is the first int of the payload. A negative row, meaning no row, is swallowed rather
    // than forwarded. A pressed event on the list falls through to OnControlEvent as kPressed.
    if (const int row = PayloadInt(data, 0); row >= 0) events_->OnReceiverRowClicked(row);
    return;
  }
  if (clicked && control_id == control::kAppWindowBox) {
    if (const int index = PayloadInt(data, 0); index >= 0) events_->OnWindowEntryPicked(index);
    return;
  }
  // Any other control, including the mode buttons and the cast button, is reported only by its id
  // and the event kind.
  events_->OnControlEvent(control_id, clicked ? ControlEvent::kClicked : ControlEvent::kPressed);
}

void VantrelMainView::OnPopupChosen(int /*popup_id*/, int index) {
  if (popup_loop_ == nullptr) return;
  // An index of -1 leaves popup_choice_ empty, so PopupList returns nullopt. A choice arriving
  // while no loop waits is ignored.
  if (index >= 0) popup_choice_ = index;
  popup_loop_->quit();
}

WindowRect VantrelMainView::ScreenRect() const {
  // Borderless: the window's geometry is all there is of it on the screen.
  const QRect rect = window_->geometry();
  // Right and bottom are exclusive edges. For example, the position (100,50) with size 380x680
  // gives right 480 and bottom 730, where QRect::right() would give 479.
  return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

void VantrelMainView::MoveWindow(const WindowRect& rect) {
  window_->move(rect.left, rect.top);
  // A saved rectangle without area keeps the current size.
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // A rectangle such as {10,20,10,20} only moves the window.
  if (width > 0 && height > 0) window_->resize(width, height);
  window_->update();
}

void VantrelMainView::SetVisible(int control_id, bool visible) {
  // The receiver view and the no-receiver view always change together; the
  // window switches each view as a whole (its list included).
  if (control_id == control::kReceiverViewIds[0]) {
    window_->ShowReceiverView(visible);
  } else if (control_id == control::kNoReceiverViewIds[0]) {
    window_->ShowReceiverView(!visible);
  } else if (control_id == control::kAppWindowBox || control_id == control::kMediaFileBox) {
    window_->SetBoxVisible(control_id, visible);
  }
}

void VantrelMainView::SetChecked(int control_id, bool checked) {
  if (control_id == control::kCastButton) {
    window_->SetCastChecked(checked);
  } else if (control_id == control::kPhoneReceiveToggle) {
    window_->SetPhoneToggle(checked);
  } else if (ModeOf(control_id) >= 0) {
    window_->SetModeChecked(ModeOf(control_id), checked);
  }
}

void VantrelMainView::SetLabelUnavailable(int label_id, bool unavailable) {
  // The window takes availability, so the flag is inverted.
  if (const int mode = ModeOf(label_id); mode >= 0) window_->SetModeLabelAvailable(mode, !unavailable);
}

void VantrelMainView::SetText(int control_id, const std::string& text) {
  // Only the phone status line takes text; other ids are ignored.
  if (control_id == control::kPhoneReceiveStatus) window_->SetPhoneStatus(Q(text));
}

void VantrelMainView::SetCastBusy(bool busy) {
  // The flag is kept here so busy() answers without asking the window.
  busy_ = busy;
  window_->SetCastBusy(busy);
}

void VantrelMainView::ShowTimedText(const std::string& text, int milliseconds) {
  window_->ShowMessage(Q(text), milliseconds);
  emit messageShown(Q(text));
}

void VantrelMainView::ShowReceivers(const std::vector<ReceiverRow>& rows, int selected) {
  std::vector<ListRow> list;
  list.reserve(rows.size());
  // The second column shows the IP address.
  for (const ReceiverRow& row : rows) list.push_back({Q(row.display_name), Q(row.ip), 0});
  window_->SetReceivers(list, selected);
}

void VantrelMainView::SetWindowBoxEntries(const std::vector<std::string>& entries) {
  CAppSelBox* box = window_->app_box();
  box->ClearItems();
  for (const std::string& entry : entries) box->AddItem(Q(entry));
  // A refilled box starts with nothing selected.
  box->SetSelected(-1);
}

void VantrelMainView::SetWindowBoxSelection(int index) {
  CAppSelBox* box = window_->app_box();
  // An index past the end clears the selection. For example, with 3 entries, index 3 gives -1.
  // Negative indices pass through unchanged.
  box->SetSelected(index < static_cast<int>(box->items().size()) ? index : -1);
}

void VantrelMainView::SetMediaBoxFile(const std::string& path) {
  // An empty path resets the box instead of showing a file.
  if (path.empty()) {
    window_->media_box()->Reset();
  } else {
    window_->media_box()->SetFile(Q(path));
  }
}

int VantrelMainView::RunDialog(QWidget* dialog) {
  // Skinned dialogs are built before dialogShown, so a listener that answers the dialog finds its
  // controls. The return value is the one from exec.
  if (auto* skinned = qobject_cast<CDlgBase*>(dialog)) skinned->EnsureInitialised();
  emit dialogShown(dialog);
  return static_cast<QDialog*>(dialog)->exec();
}

bool VantrelMainView::Confirm(const std::string& text) {
  CConfirmDlg dialog(window_.get(), Q(text));
  // Any other result, closing the dialog included, counts as no.
  return RunDialog(&dialog) == kResultOk;
}

ExitChoice VantrelMainView::AskExit(bool casting) {
  CSureDlg dialog(window_.get(), casting ? art::kSureExitCasting : art::kSureExit);
  // Hiding only makes sense where the tray icon can bring the window back.
  dialog.SetHideAvailable(tray_ != nullptr);
  switch (RunDialog(&dialog)) {
    case kSureHideId: return ExitChoice::kHideToTray;
    case kSureExitId: return ExitChoice::kExit;
    // Closing the dialog or any unknown button counts as cancel.
    default: return ExitChoice::kCancel;
  }
}

std::optional<int> VantrelMainView::PopupList(PopupPlace place, const std::vector<std::string>& items,
                                              int item_width, int item_height) {
  // A second call made while a list is open, for example from inside the nested loop, returns at
  // once without a choice.
  if (popup_loop_ != nullptr) return std::nullopt;  // one pop-up list at a time
  QStringList texts;
  for (const std::string& item : items) texts << Q(item);
  const bool main_menu = place == PopupPlace::kUnderMainMenuButton;
  // The main menu opens at the bottom-left corner of its button in screen coordinates; the tray
  // menu opens at the cursor.
  const QPoint at = main_menu ? window_->mapToGlobal(window_->GetControlRect(control::kMainMenuButton).bottomLeft())
                              : QCursor::pos();
  window_->OpenPopupMenu(main_menu ? main_control::kMainMenuPopup : main_control::kTrayMenuPopup, at, item_width,
                         item_height, texts);
  CDropDlg* list = window_->drop_list();
  // If the window made no drop list, the call returns without waiting.
  if (list == nullptr) return std::nullopt;
  QEventLoop loop;
  // The choice is reset before popup_loop_ is set, so a choice left over from an earlier list is
  // never returned.
  popup_choice_.reset();
  popup_loop_ = &loop;
  // A list replaced or torn down without a report ends the wait too.
  connect(list, &QObject::destroyed, &loop, &QEventLoop::quit);
  emit dialogShown(list);
  // This blocks in a nested loop, which OnPopupChosen, the list's destruction or EndMainWindow
  // ends.
  loop.exec();
  // Clearing the pointer makes later popupChosen signals no-ops and lets the next PopupList run.
  popup_loop_ = nullptr;
  return popup_choice_;
}

std::optional<std::string> VantrelMainView::RunOpenFileDialog(const std::string& filter) {
  QFileDialog dialog(window_.get(), QStringLiteral("选择影音文件"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(ToQtFileFilter(Q(filter)));
  // A cancelled dialog or an empty selection gives nullopt. Only the first selected file is used.
  if (RunDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

void VantrelMainView::RunAboutDialog(SettingsPageKind page) {
  if (events_ == nullptr) return;
  SettingsPage& settings = events_->settings_page();
  // The page kind is written into the controller's settings object before the dialog reads it.
  settings.kind = page;
  AboutDialog dialog(window_.get(), settings, feedback_, [this] { events_->OnSettingsApplied(); });
  // about_ is set only while exec runs, so RaiseAboutDialog acts only during that time. The
  // QPointer also turns null if the dialog is destroyed.
  about_ = &dialog;
  RunDialog(&dialog);
  about_ = nullptr;
}

void VantrelMainView::RaiseAboutDialog() {
  if (about_ == nullptr) return;
  about_->showNormal();
  about_->raise();
  about_->activateWindow();
}

void VantrelMainView::RunHelpPages() {
  ServiceUsageEvents usage;
  CSplashDlg dialog(window_.get(), &usage);
  // The guide shrinks into the button that brings it back.
  dialog.SetCloseTarget(window_->mapToGlobal(window_->GetControlRect(control::kHelpButton).center()));
  RunDialog(&dialog);
}

void VantrelMainView::ShowErrorBox(const std::string& text) {
  // Unlike the other dialogs, this box is modeless, deletes itself when closed, returns at once
  // and does not pass through RunDialog, so no dialogShown is emitted.
  auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("错误码"), Q(text), QMessageBox::Ok, window_.get());
  box->setObjectName(QStringLiteral("error_box"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowFlag(Qt::WindowStaysOnTopHint);
  box->setModal(false);
  box->show();
}

void VantrelMainView::SetTimer(int id, int milliseconds) {
  // operator[] makes an empty slot for a new id. Each id's timer is created once and reused on
  // later calls.
  std::unique_ptr<QTimer>& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    connect(timer.get(), &QTimer::timeout, this, [this, id] {
      if (events_ != nullptr) events_->OnTimer(id);
    });
  }
  // Starting a running timer restarts it with the new interval.
  timer->start(milliseconds);
}

void VantrelMainView::KillTimer(int id) {
  // An unknown id is ignored. A stopped timer stays in the map for reuse.
  if (auto it = timers_.find(id); it != timers_.end()) it->second->stop();
}

void VantrelMainView::AddTrayIcon(const std::string& tip) {
  // Without a system tray, tray_ stays null and AskExit offers no hiding.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = std::make_unique<QSystemTrayIcon>(ProgramIcon());
  tray_->setToolTip(Q(tip));
  connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (events_ == nullptr) return;
    switch (reason) {
      // Qt's activation reasons are mapped to the controller's tray codes; other reasons, such as
      // a middle click, are dropped.
      case QSystemTrayIcon::Trigger: events_->OnTrayMessage(kTrayLeftButtonDown); break;
      case QSystemTrayIcon::DoubleClick: events_->OnTrayMessage(kTrayLeftDoubleClick); break;
      case QSystemTrayIcon::Context: events_->OnTrayMessage(kTrayRightButtonDown); break;
      default: break;
    }
  });
  tray_->show();
}

// Once the icon is removed, exit questions stop offering to hide.
void VantrelMainView::RemoveTrayIcon() { tray_.reset(); }

void VantrelMainView::RestoreAndRaise() {
  // The minimised flag is cleared while the other state flags are kept.
  window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window_->showNormal();
  window_->raise();
  window_->activateWindow();
}

void VantrelMainView::HideWindow() { window_->hide(); }

void VantrelMainView::MinimiseWindow() { window_->showMinimized(); }

void VantrelMainView::ShowWindowNormal() { window_->showNormal(); }

// repaint paints synchronously, where update would only schedule a paint.
void VantrelMainView::Redraw() { window_->repaint(); }

void VantrelMainView::EndMainWindow(int /*result*/) {
  // ended_ is set first, so ended() is already true when the nested loops unwind.
  ended_ = true;
  if (popup_loop_ != nullptr) popup_loop_->quit();
  // Close is allowed before hiding, so the window's closing ends it instead of raising
  // closeRequested again. The result argument is not used.
  window_->AllowClose();
  window_->hide();
  QApplication::quit();
}

}  // namespace vantrel::ui
