/*
 * Answers the discovery exports without doing any discovery: startMDNSService, serviceBrowse and
 * getCastDevice log through TARNELS_LOG_UNAVAILABLE and report failure, stopMDNSService only logs,
 * getDeviceNum returns 0 silently and getDeviceInfo only empties a non-null vector.
 */
#include "sender/api/unavailable.h"

extern "C" {
TARNELS_API int startMDNSService(void) {
  TARNELS_LOG_UNAVAILABLE("startMDNSService");
  return 0;
}
TARNELS_API void stopMDNSService(void) { TARNELS_LOG_UNAVAILABLE("stopMDNSService"); }
TARNELS_API int serviceBrowse(void) {
  TARNELS_LOG_UNAVAILABLE("serviceBrowse");
  return 0;
}
TARNELS_API int getDeviceNum(void) { return 0; }
TARNELS_API bool getCastDevice(int, CastDevice*) {
  TARNELS_LOG_UNAVAILABLE("getCastDevice");
  return false;
}
TARNELS_API void getDeviceInfo(std::vector<CastDevice>* devices) {
  if (devices != nullptr) devices->clear();
}
}
