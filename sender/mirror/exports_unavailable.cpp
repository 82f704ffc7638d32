/*
 * C exports for window tracking that only log unavailability and return 0.
 */
#include "sender/api/unavailable.h"

extern "C" {
TARNELS_API int SetAPPHwndToTrack(int) {
  TARNELS_LOG_UNAVAILABLE("SetAPPHwndToTrack");
  return 0;
}
TARNELS_API int ClearAPPHwndToTrack(void) {
  TARNELS_LOG_UNAVAILABLE("ClearAPPHwndToTrack");
  return 0;
}
}
