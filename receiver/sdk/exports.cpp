// The library's C calls over one ServiceHost for the process.
#include <algorithm>
#include <cstring>

#include "receiver/sdk/service_host.h"
#include "receiver/sdk/tarnelr_sdk.h"

namespace {

// A function-local static gives one ServiceHost, built on the first call and shared by every
// exported call.
receiver::sdk::ServiceHost& Host() {
  static receiver::sdk::ServiceHost host;
  return host;
}

}  // namespace

extern "C" {

int setKestra(int width, int height, const char* name, TarnelrStatusCallback callback, TarnelrOutput output,
              void* /*reserved*/) {
  return Host().Configure(width, height, name, callback, output);
}

int startVantrelService(void) { return Host().Start(); }

void stopVantrelService(void) { Host().Stop(); }

int getDeviceName(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const std::string name = Host().ConfiguredName();
  // At most size - 1 bytes are copied so the terminator fits. A longer name is cut, and the return
  // value is the copied length, not the name's full length.
  const size_t length = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

void setConfig(int item, int value) {
  // Only item 1 is acted on; every other item is ignored.
  if (item == 1) Host().SetSizeChoice(value);
}

}  // extern "C"
