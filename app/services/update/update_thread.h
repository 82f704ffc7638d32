// The update check's worker thread: started once per program start by the
// main window's initialisation; it runs one check and ends. Destroying the
// UpdateThread asks a running check to stop (downloads end at once) and joins.
#pragma once

#include <atomic>
#include <optional>
#include <thread>

#include "app/services/update/online_updater.h"

namespace vantrel::services {

// Settings of the running program: the configured update server (empty when
// none), its own file version, and its writable folder for the installer.
UpdaterSettings ProgramUpdaterSettings();

class UpdateThread {
 public:
  UpdateThread() = default;
  UpdateThread(const UpdateThread&) = delete;
  UpdateThread& operator=(const UpdateThread&) = delete;
  ~UpdateThread() { Stop(); }

  // Starts the check with the configured update server (UpdateBaseUrl). With
  // no server configured nothing starts and false is returned.
  bool Start(UpdaterSettings settings, UpdatePrompt& prompt, InstallerLauncher& launcher);
  // Asks the check to stop and waits for the thread.
  void Stop();

  // The check's result once it ended.
  std::optional<UpdateCheckResult> Result() const;

 private:
  std::atomic<int> result_{-1};
  std::jthread thread_;
};

}  // namespace vantrel::services
