/*
 * Adapters that forward usage events to the process-wide reporter and run the update check on a
 * thread this object owns.
 */
#include "app/controller/services_adapters.h"

#include "app/services/analytics/usage_reporter.h"

namespace vantrel {

void ReporterUsageEvents::StartEvent(const std::string& id, const std::string& param) {
  services::StartEvent(id, param);
}

void ReporterUsageEvents::EndEvent(const std::string& id) { services::EndEvent(id); }

void ReporterUsageEvents::StartReportUpload() {
  // Without a reporter the upload request is dropped.
  if (auto reporter = services::UsageReporter()) reporter->StartReportUpload();
}

void ThreadUpdateService::Start() { thread_.Start(services::ProgramUpdaterSettings(), prompt_, launcher_); }

}  // namespace vantrel
