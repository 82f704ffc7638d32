// The online services (app/services) behind the interfaces the main window
// uses: usage events go to the process-wide usage reporter, the update check
// runs on its UpdateThread.
#pragma once

#include "app/controller/program_services.h"
#include "app/services/update/update_prompt.h"
#include "app/services/update/update_thread.h"

namespace vantrel {

class ReporterUsageEvents : public UsageEvents {
 public:
  void StartEvent(const std::string& id, const std::string& param) override;
  void EndEvent(const std::string& id) override;
  void StartReportUpload() override;
};

class ThreadUpdateService : public UpdateService {
 public:
  ThreadUpdateService(services::UpdatePrompt& prompt, services::InstallerLauncher& launcher)
      : prompt_(prompt), launcher_(launcher) {}
  void Start() override;
  // Stops a running check and joins it.
  void Stop() { thread_.Stop(); }

 private:
  services::UpdatePrompt& prompt_;
  services::InstallerLauncher& launcher_;
  services::UpdateThread thread_;
};

}  // namespace vantrel
