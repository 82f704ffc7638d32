// What the screen device grabs: the region of the extended desktop and the
// one tracked window, kept in the key "Software\\screen-capture-recorder",
// and the monitor list the extended desktop is found in.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/displays.h"

namespace tarnels::mirror {

// Removes start_x, start_y, capture_width and capture_height; nothing when
// the key is missing.
void ResetCaptureRegion();

// Writes the region right of the primary screen: start_x = start_x,
// start_y = 0, capture_width/height = width/height, in that order, creating
// the key when it is missing. 0, kStartRegionKeyFailed (113) or
// kStartRegionValueFailed (114).
int WriteExtendedRegion(int start_x, int width, int height);

// Names the one window to capture ("hwnd_to_track"), or removes it; nothing
// when the key is missing.
void TrackWindow(int window);
void ClearTrackedWindow();

// Monitor names in enumeration order, each once (vecMointorListInfo).
std::vector<std::string> EnumerateMonitors(platform::Displays& displays);

// The extended desktop: the size of its monitor's display mode, kept from
// one start to the next (1280 x 720 until a monitor was found).
class ExtendedScreen {
 public:
  // Extended-screen set-up of a start: enumerates the monitors, takes the
  // last one's size as the extended size (keeping the previous size when
  // there is none), writes the region right of the primary screen of
  // primary_width. width/height receive the extended size. Returns
  // SetExScreenInfo's result.
  int SetUp(platform::Displays& displays, int primary_width, int& width, int& height);

  // Writes the region for the extended desktop: 0, 113 or 114.
  int SetExScreenInfo(int primary_width) const;

 private:
  std::atomic<int> width_{1280};
  std::atomic<int> height_{720};
};

}  // namespace tarnels::mirror
