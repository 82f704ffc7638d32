// One log line of the online services. Lines go through the casting library's
// DebugOutput, shaped like its own: "---[function][line]------text".
#pragma once

#include "sender/api/tarnels.h"

#define SERVICE_LOG(format, ...) \
  ::DebugOutput("---[%s][%d]------" format, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace vantrel::services {

// Logs `text` under `topic` only the first time this topic is logged in the
// process (for example that a service is switched off).
void LogOnce(const char* topic, const char* text);

}  // namespace vantrel::services
