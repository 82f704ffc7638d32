// Logging for exports whose feature this build does not contain yet.
#pragma once

#include "sender/api/log.h"

#define TARNELS_LOG_UNAVAILABLE(name) \
  DebugOutput("---[%s][%d]---error---%s is not available in this build.", name, __LINE__, name)
