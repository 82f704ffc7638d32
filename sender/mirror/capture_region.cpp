#include "sender/mirror/capture_region.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/capture_devices.h"
#include "platform/registry.h"
#include "sender/api/log.h"
#include "sender/api/session_state.h"

namespace tarnels::mirror {
namespace {

constexpr const char* kRegionValues[] = {"start_x", "start_y", "capture_width", "capture_height"};

// Size of the extended monitor's display mode; kept across starts.
std::atomic<int> g_extended_width{1280};
std::atomic<int> g_extended_height{720};

}  // namespace

void ResetCaptureRegion() {
  std::optional<platform::RegistryKey> key = platform::RegistryKey::Open(platform::kScreenCaptureKey);
  if (!key) return;
  for (const char* name : kRegionValues) key->Delete(name);
}

int WriteExtendedRegion(int start_x, int width, int height) {
  std::optional<platform::RegistryKey> key = platform::RegistryKey::Open(platform::kScreenCaptureKey);
  if (!key) {
    DebugOutput("[%s][%d]error:open fail...!", "SetExScreenInfo", __LINE__);
    key = platform::RegistryKey::Create(platform::kScreenCaptureKey);
    if (!key) return kRegionKeyFailed;
  }
  const int values[] = {start_x, 0, width, height};
  for (size_t i = 0; i < std::size(kRegionValues); ++i) {
    if (!key->Write(kRegionValues[i], static_cast<uint32_t>(values[i]))) {
      DebugOutput("[%s][%d]error:reg %s fail...!", "SetExScreenInfo", __LINE__, kRegionValues[i]);
      return kRegionValueFailed;
    }
  }
  return 0;
}

int SetExScreenInfo() { return WriteExtendedRegion(Session().iscreenwidth, g_extended_width, g_extended_height); }

std::vector<std::string> EnumerateMonitors(platform::Displays& displays) {
  std::vector<std::string> names;
  for (const platform::Monitor& monitor : displays.ListMonitors())
    if (std::find(names.begin(), names.end(), monitor.name) == names.end()) names.push_back(monitor.name);
  return names;
}

int SetUpExtendedCapture(platform::Displays& displays, int& width, int& height) {
  const std::vector<platform::Monitor> monitors = displays.ListMonitors();
  std::vector<std::string> names;
  const platform::Monitor* last = nullptr;
  for (const platform::Monitor& monitor : monitors) {
    if (std::find(names.begin(), names.end(), monitor.name) != names.end()) continue;
    names.push_back(monitor.name);
    last = &monitor;
  }
  DebugOutput("---[%s][%d]--bExScreen--vecMointorListInfo.size()=[%d].", "startCast", __LINE__,
              static_cast<int>(names.size()));
  if (last != nullptr && last->width > 0 && last->height > 0) {
    DebugOutput("---[%s][%d]--bExScreen--dmPelsWidth=[%d], dmPelsHeight=[%d].", "startCast", __LINE__, last->width,
                last->height);
    g_extended_width = last->width;
    g_extended_height = last->height;
  }
  width = g_extended_width;
  height = g_extended_height;
  return SetExScreenInfo();
}

}  // namespace tarnels::mirror

extern "C" TARNELS_API int SetAPPHwndToTrack(int window) {
  std::optional<platform::RegistryKey> key = platform::RegistryKey::Open(platform::kScreenCaptureKey);
  if (key) key->Write("hwnd_to_track", static_cast<uint32_t>(window));
  return 0;
}

extern "C" TARNELS_API int ClearAPPHwndToTrack(void) {
  std::optional<platform::RegistryKey> key = platform::RegistryKey::Open(platform::kScreenCaptureKey);
  if (key) key->Delete("hwnd_to_track");
  return 0;
}
