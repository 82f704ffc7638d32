#include "app/services/update/update_thread.h"

#include "app/services/common/service_endpoints.h"
#include "app/services/common/service_log.h"

namespace vantrel::services {

bool UpdateThread::Start(UpdaterSettings settings, UpdatePrompt& prompt, InstallerLauncher& launcher) {
  if (thread_.joinable()) return false;
  if (settings.base_url.empty()) {
    const std::optional<std::string> base = UpdateBaseUrl();
    if (!base) return false;
    settings.base_url = *base;
  }
  result_ = -1;
  thread_ = std::jthread([this, settings = std::move(settings), &prompt, &launcher](std::stop_token stop) {
    COnlineUpdater updater(settings, prompt, launcher);
    const UpdateCheckResult result = updater.Check(stop);
    SERVICE_LOG("update check ended with %d", static_cast<int>(result));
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
