// The update check's questions, answered by the skinned dialogs. The check
// runs on its own worker thread; each question is carried to the UI thread
// (the widgets live there), and the worker waits for the answer. Close()
// (before the update thread is joined at exit) answers every waiting and
// future question at once: "later", "no".
#pragma once

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "app/services/update/update_prompt.h"

namespace vantrel::ui {

class CDlgBase;

class QtUpdatePrompt : public QObject, public services::UpdatePrompt {
  Q_OBJECT

 public:
  explicit QtUpdatePrompt(QObject* parent = nullptr);
  ~QtUpdatePrompt() override;

  services::UpgradeAnswer AskToUpgrade(const std::string& version, const std::string& notes) override;
  void ShowDownloadProgress(int64_t received_bytes, int64_t total_bytes) override;
  bool ConfirmInstall(const std::string& title, const std::string& text) override;
  // Ends the program through `quit` (on the UI thread) when one is set, else
  // ends the application's event loop.
  void QuitProgram() override;
  void ShowInstallFailed(const std::string& text) override;

  // How the program ends once the installer runs (its exit sequence).
  void SetQuit(std::function<void()> quit) { quit_ = std::move(quit); }

  // Ends every question now and from now on.
  void Close();

 signals:
  // The installer download's progress (total -1 while unknown), on the UI thread.
  void downloadProgress(qint64 received_bytes, qint64 total_bytes);
  // A dialog of the prompt was opened (tests drive it).
  void dialogShown(QWidget* dialog);

 private:
  // Runs a dialog modally as the open one (Close ends it); its result. UI thread.
  int RunDialog(CDlgBase& dialog);
  // Runs `ask` on the UI thread and waits for its answer; `fallback` once closed.
  int AskOnUiThread(const std::function<int()>& ask, int fallback);

  std::mutex mutex_;
  std::condition_variable answered_;
  bool closed_ = false;
  QPointer<QWidget> open_dialog_;  // UI thread only
  std::function<void()> quit_;     // UI thread only
};

}  // namespace vantrel::ui
