// Screen pictures from an X server that reads only what changed: the DAMAGE
// extension reports every change on the screen, and the rows it touched are
// read through MIT-SHM straight into the picture. A screen where nothing
// changes costs one pointer query per frame interval and nothing else.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/frame_source.h"

namespace platform {

struct X11CaptureArea {
  // A window to follow (its client area wherever it is on the screen);
  // otherwise the rectangle below, in root coordinates.
  std::optional<uint32_t> window;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool draw_pointer = true;
  // How often the pointer position is checked (a moving pointer is a change).
  std::chrono::milliseconds pointer_interval{16};
};

// Opens the source on $DISPLAY. Null, with the reason in *error, when the
// server lacks DAMAGE, XFIXES or MIT-SHM, does not share memory with this
// process, or uses a pixel layout other than 32-bit BGRX.
std::unique_ptr<FrameSource> OpenX11DamageSource(const X11CaptureArea& area, std::string* error);

}  // namespace platform
