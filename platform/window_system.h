// Top-level windows of the desktop and the processes that own them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct TopLevelWindow {
  unsigned long id = 0;  // X window id: the window handle callers pass around
  std::string title;     // UTF-8; empty when the window has none
  bool visible = false;  // managed and not withdrawn (a minimised window counts as visible)
  bool enabled = true;
  bool minimized = false;
  uint32_t pid = 0;      // 0 when the window does not name its process
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Managed top-level windows, top of the stacking order first. Windows that
  // vanish while being read are left out.
  virtual std::vector<TopLevelWindow> TopLevelWindows() = 0;
};

// EWMH (_NET_CLIENT_LIST_STACKING) on $DISPLAY.
std::unique_ptr<WindowSystem> MakeX11WindowSystem();

enum class ProcessAccess { kOk, kGone, kDenied };

struct ProcessImage {
  ProcessAccess access = ProcessAccess::kGone;
  std::filesystem::path executable;  // set when access is kOk
};

class ProcessInspector {
 public:
  virtual ~ProcessInspector() = default;
  virtual ProcessImage Executable(uint32_t pid) = 0;
  // The application's product name for an executable: the Name of the desktop
  // entry that runs it, else the executable's file name. Empty when unknown.
  virtual std::string ProductName(const std::filesystem::path& executable) = 0;
};

// /proc for executables; desktop entries from $XDG_DATA_HOME and $XDG_DATA_DIRS.
std::unique_ptr<ProcessInspector> MakeLinuxProcessInspector();

// Desktop-entry parsing, exposed for tests: the entry's Name when its Exec or
// TryExec names `executable` (by path or file name), else nullopt.
std::optional<std::string> DesktopEntryNameFor(const std::string& entry_text, const std::filesystem::path& executable);

}  // namespace platform
