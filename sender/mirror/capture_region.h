// What the screen device grabs: the region of the extended desktop and the
// one tracked window, kept in the key "Software\\screen-capture-recorder",
// and the monitor list the extended desktop is found in.
#pragma once

#include <string>
#include <vector>

#include "platform/displays.h"

namespace tarnels::mirror {

inline constexpr int kRegionKeyFailed = 113;    // the key can neither be opened nor created
inline constexpr int kRegionValueFailed = 114;  // a region value could not be written

// Removes start_x, start_y, capture_width and capture_height; nothing when
// the key is missing.
void ResetCaptureRegion();

// Writes the region right of the primary screen: start_x = start_x,
// start_y = 0, capture_width/height = width/height, in that order, creating
// the key when it is missing. 0, 113 or 114.
int WriteExtendedRegion(int start_x, int width, int height);

// The same with the primary width of this start (iscreenwidth) and the
// extended size found by SetUpExtendedCapture.
int SetExScreenInfo();

// Monitor names in enumeration order, each once (vecMointorListInfo).
std::vector<std::string> EnumerateMonitors(platform::Displays& displays);

// Extended-screen set-up of a start: enumerates the monitors, takes the last
// one's size as the extended size (keeping the previous size, 1280x720 at
// load, when there is none), writes the region. width/height receive the
// extended size. Returns SetExScreenInfo's result.
int SetUpExtendedCapture(platform::Displays& displays, int& width, int& height);

}  // namespace tarnels::mirror
