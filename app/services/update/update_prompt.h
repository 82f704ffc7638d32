// What the update check asks of the user interface. The check runs on its own
// worker thread and calls these from there; an implementation shows its
// dialogs for that thread (or marshals to the UI thread and waits), and must
// answer promptly when the program is exiting.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::services {

enum class UpgradeAnswer {
  kUpdateNow = 1,   // the right button, 立即更新
  kUpdateLater = 2  // the left button, 下次更新, or the close button
};

class UpdatePrompt {
 public:
  virtual ~UpdatePrompt() = default;

  // The upgrade dialog (CUpgradeDlg) with the new version number and the release notes (UTF-8).
  virtual UpgradeAnswer AskToUpgrade(const std::string& version, const std::string& notes) = 0;
  // Progress of the installer download; total is -1 while unknown.
  virtual void ShowDownloadProgress(int64_t received_bytes, int64_t total_bytes) = 0;
  // The last confirmation (a yes/no question box, topmost); true for Yes.
  virtual bool ConfirmInstall(const std::string& title, const std::string& text) = 0;
  // The installer has started: end the program (its event loop ends with exit code 0).
  virtual void QuitProgram() = 0;
};

// Starts the downloaded installer ("open" on the file). True when it started.
class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  virtual bool Launch(const std::string& path) = 0;
};

// Opens the file with the desktop's handler (xdg-open), detached from the program.
class DesktopInstallerLauncher : public InstallerLauncher {
 public:
  bool Launch(const std::string& path) override;
};

}  // namespace vantrel::services
