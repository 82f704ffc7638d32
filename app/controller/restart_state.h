// The one-shot hint for the start that follows an automatic restart: the
// settings key's "openreceive" and the main window rectangle.
#pragma once

namespace vantrel {

class SenderLibrary;

struct WindowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The main window as far as the restart state needs it.
class RestartWindow {
 public:
  virtual ~RestartWindow() = default;
  virtual WindowRect ScreenRect() const = 0;
  // Moves and resizes the window to rect (screen coordinates) and repaints it.
  virtual void MoveWindow(const WindowRect& rect) = 0;
};

// What the restart state leaves for the rest of the run.
struct RestartFlags {
  bool reopen_receiver = false;  // reopen the phone receiver service soon
  bool window_placed = false;    // the window was moved to its saved place
};

// Writes "openreceive" = reopen and, when reopen is 1, the window's rectangle;
// otherwise 0 into all four rectangle values.
void WriteRestartState(int reopen, const RestartWindow& window);

// Reads the hint: sets reopen_receiver when "openreceive" is 1, and moves the
// window to the saved rectangle when its left and top are both nonzero and it
// was not placed before in this run.
void ReadRestartState(RestartWindow& window, RestartFlags& flags, SenderLibrary& library);

}  // namespace vantrel
