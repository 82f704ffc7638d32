/*
 * Exports startMedia and stopMedia as stubs that call TARNELS_LOG_UNAVAILABLE and return fixed
 * results.
 */
#include "sender/api/unavailable.h"

extern "C" {
TARNELS_API int startMedia(const char*, const char*, const char*) {
  TARNELS_LOG_UNAVAILABLE("startMedia");
  return TARNELS_NOT_AVAILABLE;
}
TARNELS_API int stopMedia(void) {
  TARNELS_LOG_UNAVAILABLE("stopMedia");
  return 0;
}
}
