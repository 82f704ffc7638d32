// The X screen's monitors and the switch between one and two desktops.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

struct Monitor {
  std::string name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool primary = false;
};

enum class DisplayMode { kInternal, kExtend };

class Displays {
 public:
  virtual ~Displays() = default;
  // Monitors in enumeration order, without repeats; empty when the display cannot be reached.
  virtual std::vector<Monitor> ListMonitors() = 0;
  // Size of the primary monitor (or the first, or the screen); {0,0} when unknown.
  virtual Monitor PrimaryMonitor() = 0;
  // "extend" adds a second monitor right of the primary (growing the screen
  // when it must); "internal" removes it and gives the screen back the size
  // it had before. True on success.
  virtual bool Switch(DisplayMode mode) = 0;
  int MonitorCount() { return static_cast<int>(ListMonitors().size()); }
};

// RandR implementation on $DISPLAY.
std::unique_ptr<Displays> MakeRandrDisplays();

}  // namespace platform
