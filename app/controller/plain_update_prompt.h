// The update check's questions as plain Qt message boxes. The check runs on
// its own thread; each question is asked on the UI thread (UiThread::Invoke)
// and answered "later" once the window is going.
#pragma once

#include <functional>

#include "app/controller/ui_thread.h"
#include "app/services/update/update_prompt.h"

class QWidget;

namespace vantrel {

class PlainUpdatePrompt : public services::UpdatePrompt {
 public:
  // quit ends the program through its exit sequence (UI thread).
  PlainUpdatePrompt(UiThread& ui, QWidget* parent, std::function<void()> quit)
      : ui_(ui), parent_(parent), quit_(std::move(quit)) {}

  services::UpgradeAnswer AskToUpgrade(const std::string& version, const std::string& notes) override;
  void ShowDownloadProgress(int64_t received_bytes, int64_t total_bytes) override;
  bool ConfirmInstall(const std::string& title, const std::string& text) override;
  void QuitProgram() override;

 private:
  UiThread& ui_;
  QWidget* parent_;
  std::function<void()> quit_;
};

}  // namespace vantrel
