// Acting on one top-level window of the desktop: whether it still exists, and
// bringing it back from minimised to the front (what a user does by clicking
// it in a task bar).
#pragma once

#include <chrono>
#include <memory>

namespace platform {

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // The window exists (mapped or not: a minimised window exists).
  virtual bool Exists(unsigned long window) = 0;
  // Asks the window manager to restore the window if it is minimised, raise
  // it and give it the focus; when it was minimised, waits up to `wait` for
  // it to be shown. False when the window does not exist.
  virtual bool RestoreAndActivate(unsigned long window, std::chrono::milliseconds wait) = 0;
};

// EWMH (_NET_ACTIVE_WINDOW, _NET_WM_STATE) on $DISPLAY.
std::unique_ptr<WindowControl> MakeX11WindowControl();

}  // namespace platform
