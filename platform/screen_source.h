// The screen device "video=screen-capture-recorder" as a frame source,
// chosen at run time from the session it runs in:
//   - an X session ($DISPLAY, no Wayland): the X11 damage source, or FFmpeg's
//     x11grab when the X server lacks DAMAGE or MIT-SHM;
//   - a Wayland session ($WAYLAND_DISPLAY or XDG_SESSION_TYPE=wayland): the
//     ScreenCast portal and PipeWire. X11 capture would see only the X11
//     windows there, so it is not used as a fallback.
// VANTREL_SCREEN_CAPTURE=x11|x11grab|portal overrides the choice.
//
// The key "Software\\screen-capture-recorder" keeps its meaning: the region
// values (the extended desktop) ask the portal for a virtual screen where it
// offers one and for a screen otherwise; hwnd_to_track asks it for one
// window (the desktop's picker chooses which); default_max_fps caps the rate.
// The portal's restore tokens are kept in the same key (REG_SZ
// "portal_restore_token_screen", "..._window", "..._virtual"), so the user
// is asked once per kind of source.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/capture_devices.h"
#include "platform/frame_source.h"
#include "platform/screencast_portal.h"

namespace platform {

enum class ScreenBackend { kX11, kX11Grab, kPortal, kNone };

const char* ScreenBackendName(ScreenBackend backend);

// What the environment says about the desktop session.
struct SessionEnvironment {
  std::string display;          // $DISPLAY
  std::string wayland_display;  // $WAYLAND_DISPLAY
  std::string session_type;     // $XDG_SESSION_TYPE
  std::string forced;           // $VANTREL_SCREEN_CAPTURE
};
SessionEnvironment ReadSessionEnvironment();

// The backend for a session; kNone with the reason in *why when there is
// nothing to capture (no X display and no Wayland session, or an unknown
// forced value).
ScreenBackend ChooseScreenBackend(const SessionEnvironment& environment, std::string* why);

// The portal source type and restore-token value name for the settings.
PortalSource PortalSourceFor(const ScreenCaptureSettings& settings, uint32_t available_sources);
std::string RestoreTokenValueName(PortalSource source);

struct OpenedScreenSource {
  std::unique_ptr<FrameSource> source;  // null: see use_x11grab and error
  bool use_x11grab = false;             // open the x11grab input (OpenCaptureDevice) instead
  ScreenBackend backend = ScreenBackend::kNone;
  int frame_rate = kDefaultCaptureFps;
  std::optional<uint32_t> tracked_window;  // for x11grab: the window it follows
  std::string description;                 // what is captured, for the log
  std::string error;                       // why nothing could be opened
};

// Reads the capture key, chooses the backend and opens the source.
OpenedScreenSource OpenScreenSource();

}  // namespace platform
