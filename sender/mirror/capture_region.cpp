/*
 * Stores the capture region and the tracked window as values under platform::kScreenCaptureKey,
 * and finds the extended desktop's size from the monitor list. Each function opens the key afresh
 * on every call; of those shown, only WriteExtendedRegion creates the key when it is absent.
 * ExtendedScreen::SetUp skips duplicate monitor names, takes the size of the last distinct one
 * into width_/height_, and writes it through SetExScreenInfo. A start that finds no usable monitor
 * therefore reuses the previous size.
 */
#include "sender/mirror/capture_region.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/capture_devices.h"
#include "platform/registry.h"
#include "sender/core/log.h"
#include "sender/core/start_result.h"

namespace tarnels::mirror {
namespace {

// The order matches `values` in WriteExtendedRegion: index i of one names index i of the other, so
// the two arrays must be reordered together.
constexpr const char* kRegionValues[] = {"start_x", "start_y", "capture_width", "capture_height"};

}  // namespace

void ResetCaptureRegion() {
  std::optional<platform::RegistryKey> key = platform::RegistryKey::Open(platform::kScreenCaptureKey);
  if (!key) return;
  for (const char* name : kRegionValues) key->Delete(name);
}

int WriteExtendedRegion(int start_x, int width, int height) {
  std::optional<platform::RegistryKey> key = platform::RegistryKey::Open(platform::kScreenCaptureKey);
  if (!key) {
    Log("[%s][%d]error:open fail...!", "SetExScreenInfo", __LINE__);
    key = platform::RegistryKey::Create(platform::kScreenCaptureKey);
    if (!key) return kStartRegionKeyFailed;
  }
  // start_y is fixed at 0. For example, a primary_width of 1920 and a 1280 x 720 monitor write
  // 1920, 0, 1280, 720.
  const int values[] = {start_x, 0, width, height};
  for (size_t i = 0; i < std::size(kRegionValues); ++i) {
    // A negative int is stored as its uint32_t bit pattern. The loop stops at the first failed
    // write, and the values before it stay written.
    if (!key->Write(kRegionValues[i], static_cast<uint32_t>(values[i]))) {
      Log("[%s][%d]error:reg %s fail...!", "SetExScreenInfo", __LINE__, kRegionValues[i]);
      return kStartRegionValueFailed;
    }
  }
  return 0;
}

void TrackWindow(int window) {
  std::optional<platform::RegistryKey> key = platform::RegistryKey::Open(platform::kScreenCaptureKey);
  if (key) key->Write("hwnd_to_track", static_cast<uint32_t>(window));
}

void ClearTrackedWindow() {
  std::optional<platform::RegistryKey> key = platform::RegistryKey::Open(platform::kScreenCaptureKey);
  if (key) key->Delete("hwnd_to_track");
}

std::vector<std::string> EnumerateMonitors(platform::Displays& displays) {
  std::vector<std::string> names;
  for (const platform::Monitor& monitor : displays.ListMonitors())
    if (std::find(names.begin(), names.end(), monitor.name) == names.end()) names.push_back(monitor.name);
  return names;
}

int ExtendedScreen::SetExScreenInfo(int primary_width) const {
  return WriteExtendedRegion(primary_width, width_, height_);
}

int ExtendedScreen::SetUp(platform::Displays& displays, int primary_width, int& width, int& height) {
  const std::vector<platform::Monitor> monitors = displays.ListMonitors();
  std::vector<std::string> names;
  const platform::Monitor* last = nullptr;
  for (const platform::Monitor& monitor : monitors) {
    // A name seen before is skipped, so `last` ends on the first entry carrying the final distinct
    // name.
    if (std::find(names.begin(), names.end(), monitor.name) != names.end()) continue;
    names.push_back(monitor.name);
    last = &monitor;
  }
  LogAt("startCast", __LINE__, "--bExScreen--vecMointorListInfo.size()=[%d].", static_cast<int>(names.size()));
  // With no monitor, or a size of zero or less, width_/height_ keep their values from the previous
  // start (1280 x 720 at first).
  if (last != nullptr && last->width > 0 && last->height > 0) {
    LogAt("startCast", __LINE__, "--bExScreen--dmPelsWidth=[%d], dmPelsHeight=[%d].", last->width, last->height);
    width_ = last->width;
    height_ = last->height;
  }
  // The out parameters always get the size that is about to be written, whether or not it was
  // updated.
  width = width_;
  height = height_;
  return SetExScreenInfo(primary_width);
}

}  // namespace tarnels::mirror
