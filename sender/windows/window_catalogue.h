// The catalogue of applications with open top-level windows, grouped by
// product name, for single-window casting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_system.h"

namespace tarnels {

// One application with its top-level windows (X window ids) and product
// name; the exports hand it out as the WindowsAppInfo of tarnels.h.
struct WindowsAppInfo {
  std::vector<std::string> titles;
  std::vector<unsigned long> windows;
  uint32_t processId = 0;
  char productName[256] = {};
};

// Titles the desktop shell uses for its own windows; never offered.
inline constexpr const char* kExcludedTitles[] = {"", "MindManager DesignPartner Application", "开始",
                                                  "Program Manager"};

// Product name of windows whose process cannot be inspected.
inline constexpr const char* kOtherProduct = "Other";

// Builds the catalogue from scratch: visible, enabled, titled windows in
// enumeration order; one entry per product name (first 256 bytes compared),
// titles and product names in the ANSI code page.
std::vector<WindowsAppInfo> BuildWindowCatalogue(platform::WindowSystem& windows, platform::ProcessInspector& processes);

}  // namespace tarnels
