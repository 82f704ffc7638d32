#include <mutex>

#include "sender/windows/window_catalogue.h"

// Enumeration runs on the caller's thread; the lock keeps two callers from
// mixing their results.
extern "C" TARNELS_API std::vector<WindowsAppInfo> getWindowsAppInfo(void) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const auto windows = platform::MakeX11WindowSystem();
  const auto processes = platform::MakeLinuxProcessInspector();
  return tarnels::BuildWindowCatalogue(*windows, *processes);
}
