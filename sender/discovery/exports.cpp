// The discovery exports of libtarnels.
#include "sender/api/log.h"
#include "sender/discovery/browser.h"
#include "sender/discovery/receiver_table.h"
#include "sender/discovery/responder.h"

using tarnels::discovery::TheBrowser;
using tarnels::discovery::TheReceiverTable;
using tarnels::discovery::TheResponder;

extern "C" {

TARNELS_API int startMDNSService(void) { return TheResponder().Start() ? 1 : 0; }

TARNELS_API void stopMDNSService(void) { TheBrowser().Stop(); }

TARNELS_API int serviceBrowse(void) { return TheBrowser().StartBrowsing() ? 1 : 0; }

TARNELS_API int getDeviceNum(void) { return TheReceiverTable().Count(); }

TARNELS_API bool getCastDevice(int index, CastDevice* device) {
  if (device == nullptr) return false;
  return TheReceiverTable().CopyAt(index, *device);
}

// Browsing never fills a list of this kind, so the caller's array always comes back empty.
TARNELS_API void getDeviceInfo(std::vector<CastDevice>* devices) {
  if (devices != nullptr) devices->clear();
}

}  // extern "C"
