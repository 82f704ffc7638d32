// The two capture devices the sender opens by name.
//
//   "video=screen-capture-recorder"  the X screen through FFmpeg's x11grab on
//       $DISPLAY. What it grabs comes from the per-user key
//       "Software\\screen-capture-recorder" (all DWORD):
//         start_x, start_y, capture_width, capture_height  the region (desktop pixels)
//         hwnd_to_track    one X window to grab, followed wherever it moves
//         default_max_fps  the frame rate (30 when missing or 0)
//       With none of them set it grabs the primary RandR monitor.
//   "audio=virtual-audio-capturer"   the default sink's monitor through FFmpeg's
//       pulse input, 16-bit interleaved stereo at 44100 Hz.
//
// Callers use only the names; the mapping to FFmpeg inputs stays here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/displays.h"
#include "platform/ffmpeg_handles.h"

namespace platform {

class AudioEndpoints;

inline constexpr std::string_view kScreenCaptureDevice = "video=screen-capture-recorder";
inline constexpr std::string_view kAudioCaptureDevice = "audio=virtual-audio-capturer";
inline constexpr std::string_view kScreenCaptureKey = "Software\\screen-capture-recorder";

inline constexpr int kDefaultCaptureFps = 30;
inline constexpr int kMaxCaptureFps = 240;

// The values of kScreenCaptureKey that the screen device reads.
struct ScreenCaptureSettings {
  std::optional<uint32_t> start_x{};
  std::optional<uint32_t> start_y{};
  std::optional<uint32_t> capture_width{};
  std::optional<uint32_t> capture_height{};
  std::optional<uint32_t> hwnd_to_track{};
  std::optional<uint32_t> default_max_fps{};
};

// What the X server says about the screen and the tracked window.
struct ScreenLayout {
  int screen_width = 0;  // framebuffer size
  int screen_height = 0;
  Monitor primary;                     // primary monitor (the whole screen when there is no RandR monitor)
  bool tracked_window_exists = false;  // hwnd_to_track names a window that is mapped
};

// An FFmpeg input: format name, URL and options, in the order they are set.
struct FfmpegInputSpec {
  std::string format;
  std::string url;
  std::vector<std::pair<std::string, std::string>> options;
  std::string description;  // one line for the log: what is grabbed and why
  std::optional<uint32_t> window;  // the window grabbed, when the grab follows one
  // The tracked window is not viewable: there is nothing to grab, and no
  // region or screen is grabbed instead of it.
  bool window_not_viewable = false;
};

// Reads the screen device's values; all empty when the key is missing.
ScreenCaptureSettings ReadScreenCaptureSettings();

// What the screen device captures on an X screen.
struct ScreenTarget {
  std::optional<uint32_t> window;  // a tracked window, followed wherever it moves
  bool window_viewable = false;    // whether that window can be grabbed now
  bool region = false;             // the region values decided the rectangle
  int x = 0;                       // otherwise this rectangle of the root window;
  int y = 0;                       // 0x0 when the screen could not be asked
  int width = 0;
  int height = 0;
  std::string description;  // one line for the log: what is grabbed and why
};

// Pure mapping of the settings onto what is captured:
//  - hwnd_to_track: that window; the region is ignored. When that window is
//    not viewable (withdrawn, minimised, on another desktop, gone) the target
//    says so and still names only the window: one window was chosen, and
//    nothing more is ever shown.
//  - any region value: the region, missing start values 0, missing sizes to
//    the screen's edge; clipped to the framebuffer. An empty region after
//    clipping falls back to the primary.
//  - otherwise the primary monitor.
ScreenTarget ResolveScreenTarget(const ScreenCaptureSettings& settings, const ScreenLayout& layout);

// default_max_fps, or kDefaultCaptureFps when missing or 0; at most kMaxCaptureFps.
int CaptureFrameRate(const ScreenCaptureSettings& settings);

// The target as x11grab options: window_id for a window (x11grab grabs the
// window's own drawable, so the grab follows it as it moves), else
// video_size/grab_x/grab_y. display is the X display name ($DISPLAY);
// framerate from CaptureFrameRate.
FfmpegInputSpec MapScreenCapture(const ScreenCaptureSettings& settings, const ScreenLayout& layout,
                                 std::string_view display);

// The screen's size, primary monitor and whether tracked_window is mapped,
// asked of the X server on $DISPLAY (all zero when it cannot be reached).
ScreenLayout ReadScreenLayout(std::optional<uint32_t> tracked_window);

// The pulse input on source (the default sink's monitor when empty), s16
// stereo 44100 Hz.
FfmpegInputSpec MapAudioCapture(const std::string& source);

// Whether the FFmpeg input behind `device_name` is available (libavdevice
// registered and built with it).
bool CaptureDeviceAvailable(std::string_view device_name);

struct OpenedCaptureDevice {
  InputContextPtr input;    // null on failure
  int error = 0;            // FFmpeg error code on failure (AVERROR_*)
  std::string description;  // what the device was mapped to, for the log
  std::optional<uint32_t> tracked_window;  // the window the grab follows, if any
  bool window_not_viewable = false;        // the tracked window could not be grabbed for now
};

// Opens a capture device by name. Unknown names fail with AVERROR(ENODEV).
// The sound device captures from the source `sound` prepares for the cast
// (see AudioEndpoints::PrepareCaptureSource), or the default sink's monitor.
OpenedCaptureDevice OpenCaptureDevice(std::string_view device_name, AudioEndpoints* sound = nullptr);

// Size of a window while it is mapped; nullopt when it is gone or hidden, or
// the X server cannot be asked. The grab of a tracked window is fixed to its
// size when opened, so the capture compares this with what it grabs.
struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};
std::optional<WindowSize> MappedWindowSize(uint32_t window);

}  // namespace platform
