// The program's online services as the main window uses them: usage events
// and their upload, and the update check.
#pragma once

#include <string>

namespace vantrel {

// Usage events (names in app/services/analytics/usage_reporter.h). Any thread.
class UsageEvents {
 public:
  virtual ~UsageEvents() = default;
  virtual void StartEvent(const std::string& id, const std::string& param) = 0;
  virtual void EndEvent(const std::string& id) = 0;
  // Uploads what earlier runs recorded, on a thread of its own.
  virtual void StartReportUpload() = 0;
};

class UpdateService {
 public:
  virtual ~UpdateService() = default;
  // Starts the update check on its own thread; it ends by itself.
  virtual void Start() = 0;
};

}  // namespace vantrel
