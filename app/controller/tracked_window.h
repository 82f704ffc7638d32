// The one window the screen capture follows: "hwnd_to_track" in the capture
// settings key ("Software\\screen-capture-recorder"), read when a cast opens
// its capture.
#pragma once

#include "app/controller/window_catalogue.h"

namespace vantrel {

// Writes "hwnd_to_track" = window (DWORD), creating the key when it is missing
// (a fresh user has none, and without the value the whole screen is cast).
void WriteTrackedWindow(WindowHandle window);
// Removes "hwnd_to_track"; nothing when the key does not exist.
void ClearTrackedWindow();

}  // namespace vantrel
