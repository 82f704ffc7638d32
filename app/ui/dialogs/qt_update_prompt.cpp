/*
 * Carries the update check's questions from its worker thread to the UI thread and blocks the
 * worker until each is answered. AskOnUiThread queues the question, runs it there, and waits on
 * the shared mutex and condition variable until the answer arrives or closed_ is set. Close flips
 * closed_, wakes every waiter with its fallback, and on the UI thread also ends the dialog
 * RunDialog holds open. Progress and quitting are only posted to the UI thread; no worker waits
 * for them.
 */
#include "app/ui/dialogs/qt_update_prompt.h"

#include <QCoreApplication>
#include <QDialog>
#include <QThread>
#include <memory>
#include <optional>

#include "app/ui/dialogs/confirm_dlg.h"
#include "app/ui/dialogs/upgrade_dlg.h"

namespace vantrel::ui {

QtUpdatePrompt::QtUpdatePrompt(QObject* parent) : QObject(parent) {}

QtUpdatePrompt::~QtUpdatePrompt() { Close(); }

// The flag is set under the lock before the notify, so a waiter woken here always sees closed_ and
// returns its fallback. The open dialog is ended only when Close runs on the UI thread; from
// another thread it is left open.
void QtUpdatePrompt::Close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  answered_.notify_all();
  if (QThread::currentThread() == thread() && open_dialog_) {
    if (auto* dialog = qobject_cast<QDialog*>(open_dialog_.data())) dialog->done(0);
  }
}

// Returns fallback at once if closed; called on the UI thread, it runs ask directly, since waiting
// there for a queued call would block the very thread that has to serve it.
int QtUpdatePrompt::AskOnUiThread(const std::function<int()>& ask, int fallback) {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return fallback;
  }
  if (QThread::currentThread() == thread()) return ask();
  // The answer outlives this call if the UI thread gets to it late.
  struct Pending {
    std::optional<int> answer;
  };
  auto pending = std::make_shared<Pending>();
  QMetaObject::invokeMethod(
      this,
      [this, pending, ask] {
        {
          const std::lock_guard lock(mutex_);
          // A question that was queued before Close but reached the UI thread afterwards is
          // dropped; the worker is already returning its fallback.
          if (closed_) return;
        }
        const int answer = ask();
        {
          const std::lock_guard lock(mutex_);
          pending->answer = answer;
        }
        answered_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  // Wakes on either an answer or Close; with no answer stored, value_or gives the fallback.
  answered_.wait(lock, [&] { return pending->answer.has_value() || closed_; });
  return pending->answer.value_or(fallback);
}

int QtUpdatePrompt::RunDialog(CDlgBase& dialog) {
  // open_dialog_ is a QPointer, so it reads null if the dialog is destroyed while Close is looking
  // at it.
  open_dialog_ = &dialog;
  dialog.EnsureInitialised();
  emit dialogShown(&dialog);
  const int result = dialog.DoModal();
  open_dialog_ = nullptr;
  return result;
}

services::UpgradeAnswer QtUpdatePrompt::AskToUpgrade(const std::string& version, const std::string& notes) {
  const int answer = AskOnUiThread(
      [this, version, notes] {
        CUpgradeDlg dialog;
        dialog.SetVersion(QString::fromStdString(version));
        dialog.SetNotes(QString::fromStdString(notes));
        return RunDialog(dialog);
      },
      kUpgradeLaterResult);
  // Anything but kUpgradeNowResult counts as later, including the fallback and the 0 from a dialog
  // Close ended.
  return answer == kUpgradeNowResult ? services::UpgradeAnswer::kUpdateNow : services::UpgradeAnswer::kUpdateLater;
}

void QtUpdatePrompt::ShowDownloadProgress(int64_t received_bytes, int64_t total_bytes) {
  QMetaObject::invokeMethod(
      this, [this, received_bytes, total_bytes] { emit downloadProgress(received_bytes, total_bytes); },
      Qt::QueuedConnection);
}

bool QtUpdatePrompt::ConfirmInstall(const std::string& title, const std::string& text) {
  const int answer = AskOnUiThread(
      [this, title, text] {
        CConfirmDlg box(nullptr, QString::fromStdString(text));
        box.setWindowTitle(QString::fromStdString(title));
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        // Reduced to 1 or 0 so that the fallback 0 and any dismissal other than OK both read as
        // no.
        return RunDialog(box) == kResultOk ? 1 : 0;
      },
      0);
  return answer == 1;
}

void QtUpdatePrompt::QuitProgram() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (quit_) {
          quit_();
        } else {
          QCoreApplication::exit(0);
        }
      },
      Qt::QueuedConnection);
}

void QtUpdatePrompt::ShowInstallFailed(const std::string& text) {
  AskOnUiThread(
      [this, text] {
        CConfirmDlg notice(nullptr, QString::fromStdString(text));
        notice.SetNoticeOnly();
        notice.setWindowFlag(Qt::WindowStaysOnTopHint);
        // The result is discarded; the call only holds the worker until the notice is dismissed or
        // Close runs.
        return RunDialog(notice);
      },
      0);
}

}  // namespace vantrel::ui
