/*
 * Runs one update check on a jthread and keeps its outcome. ProgramUpdaterSettings gathers the
 * inputs, and Start moves them into the thread, which builds a COnlineUpdater with the caller's
 * prompt and launcher and passes it the thread's stop token. The finished check's code lands in
 * result_, which Result reads.
 */
#include "app/services/update/update_thread.h"

#include "app/services/common/service_endpoints.h"
#include "app/services/common/service_log.h"
#include "app/services/system/program_folder.h"
#include "app/services/system/system_info.h"

#include <unistd.h>

namespace vantrel::services {

UpdaterSettings ProgramUpdaterSettings() {
  UpdaterSettings settings;
  settings.base_url = UpdateBaseUrl().value_or("");
  char self[4096] = {};
  // readlink does not null-terminate, so the returned length bounds the path; on failure
  // own_version keeps its default.
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length > 0) settings.own_version = GetFileVersionText(std::string(self, static_cast<size_t>(length)));
  settings.download_folder = GetWritableFolder();
  return settings;
}

bool UpdateThread::Start(UpdaterSettings settings, UpdatePrompt& prompt, InstallerLauncher& launcher) {
  // A thread that has finished but has not been joined is still joinable, so a second Start fails
  // until Stop has run.
  if (thread_.joinable()) return false;
  if (settings.base_url.empty()) {
    const std::optional<std::string> base = UpdateBaseUrl();
    if (!base) return false;
    settings.base_url = *base;
  }
  result_ = -1;
  // prompt and launcher are held by reference, so they must outlive the thread; Stop or the
  // destructor joins it.
  thread_ = std::jthread([this, settings = std::move(settings), &prompt, &launcher](const std::stop_token& stop) {
    COnlineUpdater updater(settings, prompt, launcher);
    const UpdateCheckResult result = updater.Check(stop);
    DebugOutput("---[%s][%d]------update check ended with %d", "UpdateThread", __LINE__, static_cast<int>(result));
    result_ = static_cast<int>(result);
  });
  return true;
}

void UpdateThread::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

std::optional<UpdateCheckResult> UpdateThread::Result() const {
  const int value = result_.load();
  if (value < 0) return std::nullopt;
  return static_cast<UpdateCheckResult>(value);
}

}  // namespace vantrel::services
