// What the update check asks of the user interface. The check runs on its own
// worker thread and calls these from there; an implementation shows its
// dialogs for that thread (or marshals to the UI thread and waits), and must
// answer promptly when the program is exiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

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
  // The downloaded package could not be opened for installing; `text` says
  // where it is, so the user can install it by hand. The program keeps running.
  virtual void ShowInstallFailed(const std::string& /*text*/) {}
};

// Starts the downloaded installer ("open" on the file). True when it started.
class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  virtual bool Launch(const std::string& path) = 0;
};

// Opens the Debian package with the desktop's package installer through its
// file opener ("xdg-open", which hands a .deb to GNOME Software, Discover,
// gdebi and the like). The opener's answer counts: exit status 0 is a start;
// any other status, or an opener that cannot be run, is a failure. An opener
// that is still running after `wait` runs the installer in the foreground:
// that counts as a start, and the opener is left to run on.
class DesktopInstallerLauncher : public InstallerLauncher {
 public:
  explicit DesktopInstallerLauncher(std::vector<std::string> opener = {"xdg-open"},
                                    std::chrono::milliseconds wait = std::chrono::seconds(20))
      : opener_(std::move(opener)), wait_(wait) {}
  bool Launch(const std::string& path) override;

 private:
  std::vector<std::string> opener_;
  std::chrono::milliseconds wait_;
};

}  // namespace vantrel::services
