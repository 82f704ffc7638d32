/*
 * Answers the window catalogue export by logging the call as unavailable and returning an empty
 * list.
 */
#include "sender/api/unavailable.h"

extern "C" TARNELS_API std::vector<WindowsAppInfo> getWindowsAppInfo(void) {
  TARNELS_LOG_UNAVAILABLE("getWindowsAppInfo");
  return {};
}
