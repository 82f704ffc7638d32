// libtarnels.so: the exported C interface. Each export is a thin call into the
// process's one engine; the version script (tarnels.map) keeps every other
// symbol local.
#include <cstdarg>
#include <cstdint>

#include "sender/api/abi.h"
#include "sender/api/engine.h"
#include "sender/api/tarnels.h"
#include "sender/core/log.h"
#include "sender/mirror/capture_region.h"

namespace tarnels {
namespace {

// Built at the first call. It goes with the process's statics; its destructor
// ends every thread it started before anything it uses is gone.
Engine& TheEngine() {
  static Engine engine(LinuxPlatform());
  return engine;
}

}  // namespace
}  // namespace tarnels

using tarnels::TheEngine;

extern "C" {

TARNELS_API int startVantrel(char mode, const char* ip, const char* raopPort, const char* airplayPort) {
  return TheEngine().StartVantrel(mode, ip, raopPort, airplayPort);
}

TARNELS_API int stopVantrel(void) { return TheEngine().StopVantrel(); }

TARNELS_API int addVantrelCallback(StatusCallback callback) {
  // The interface hands the pointer back as an int; only its truthiness is meaningful on 64-bit.
  return static_cast<int>(reinterpret_cast<intptr_t>(TheEngine().SetStatusCallback(callback)));
}

TARNELS_API int DebugOutput(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = tarnels::VLog(format, args);
  va_end(args);
  return result;
}

TARNELS_API int SetAPPHwndToTrack(int window) {
  tarnels::mirror::TrackWindow(window);
  return 0;
}

TARNELS_API int ClearAPPHwndToTrack(void) {
  tarnels::mirror::ClearTrackedWindow();
  return 0;
}

TARNELS_API int startMDNSService(void) { return TheEngine().StartMdnsService() ? 1 : 0; }

TARNELS_API void stopMDNSService(void) { TheEngine().StopMdnsService(); }

TARNELS_API int serviceBrowse(void) { return TheEngine().ServiceBrowse() ? 1 : 0; }

TARNELS_API int getDeviceNum(void) { return TheEngine().DeviceCount(); }

TARNELS_API bool getCastDevice(int index, CastDevice* device) {
  if (device == nullptr) return false;
  tarnels::CastDevice found{};
  if (!TheEngine().CopyDevice(index, found)) return false;
  *device = tarnels::abi::Exported(found);
  return true;
}

// Browsing never fills a list of this kind, so the caller's array always comes back empty.
TARNELS_API void getDeviceInfo(std::vector<CastDevice>* devices) {
  if (devices != nullptr) devices->clear();
}

TARNELS_API void setVolume(float volume) { TheEngine().SetVolume(volume); }

TARNELS_API float getVolume(void) { return TheEngine().Volume(); }

TARNELS_API int startMedia(const char* ip, const char* quentaPort, const char* url) {
  return TheEngine().StartMedia(ip, quentaPort, url);
}

TARNELS_API int stopMedia(void) { return TheEngine().StopMedia(); }

TARNELS_API std::vector<WindowsAppInfo> getWindowsAppInfo(void) {
  return tarnels::abi::Exported(TheEngine().WindowCatalogue());
}

}  // extern "C"
