/*
 * Logs a topic's line only the first time, keeping seen topics in a mutex-guarded, process-wide
 * set.
 */
#include "app/services/common/service_log.h"

#include <mutex>
#include <set>
#include <string>

namespace vantrel::services {

void LogOnce(const char* topic, const char* text) {
  static std::mutex mutex;
  static std::set<std::string> logged;
  {
    std::lock_guard lock(mutex);
    if (!logged.insert(topic).second) return;
  }
  SERVICE_LOG("%s: %s", topic, text);
}

}  // namespace vantrel::services
