/*
 * Maps the two named capture devices onto FFmpeg inputs and opens them. For the screen device, the
 * per-user key's values are read first, because hwnd_to_track decides which window
 * ReadScreenLayout asks the X server about. The settings and the screen layout then pass through
 * ResolveScreenTarget into MapScreenCapture's x11grab options. The sound device becomes a pulse
 * input on the source AudioEndpoints prepares. OpenCaptureDevice turns the resulting spec into an
 * option dictionary for avformat_open_input, and MappedWindowSize lets the capture recheck a
 * tracked window later on its own connection.
 */
#include "platform/capture_devices.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/dict.h>
}

#include "platform/audio_endpoints.h"
#include "platform/registry.h"
#include "platform/x_connection.h"

namespace platform {
namespace {

// An unset or empty DISPLAY falls back to ":0".
std::string DisplayNameOrDefault() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0' ? display : ":0";
}

// Framebuffer size and whether `window` is a mapped window, on one short connection.
void QueryScreen(ScreenLayout& layout, std::optional<uint32_t> window) {
  // Each call opens its own connection. When it fails, the layout keeps its zero sizes and
  // tracked_window_exists stays false.
  const XConnection x;
  if (!x.ok()) return;
  layout.screen_width = x.screen()->width_in_pixels;
  layout.screen_height = x.screen()->height_in_pixels;
  if (window && *window != 0) {
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), *window), nullptr));
    // Only XCB_MAP_STATE_VIEWABLE counts; a failed reply or an unmapped or unviewable window both
    // give false.
    layout.tracked_window_exists = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  }
}

const AVInputFormat* FindFormat(std::string_view device_name) {
  // The static local runs avdevice_register_all once, on the first call, however many devices are
  // probed or opened.
  static const bool registered = [] {
    avdevice_register_all();
    return true;
  }();
  (void)registered;
  // Any other name gives nullptr, which CaptureDeviceAvailable reports as false and
  // OpenCaptureDevice turns into ENODEV.
  if (device_name == kScreenCaptureDevice) return av_find_input_format("x11grab");
  if (device_name == kAudioCaptureDevice) return av_find_input_format("pulse");
  return nullptr;
}

std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

ScreenCaptureSettings ReadScreenCaptureSettings() {
  ScreenCaptureSettings settings;
  const std::optional<RegistryKey> key = RegistryKey::Open(kScreenCaptureKey);
  if (!key) return settings;
  settings.start_x = key->ReadDword("start_x");
  settings.start_y = key->ReadDword("start_y");
  settings.capture_width = key->ReadDword("capture_width");
  settings.capture_height = key->ReadDword("capture_height");
  settings.hwnd_to_track = key->ReadDword("hwnd_to_track");
  settings.default_max_fps = key->ReadDword("default_max_fps");
  return settings;
}

int CaptureFrameRate(const ScreenCaptureSettings& settings) {
  const uint32_t fps = settings.default_max_fps.value_or(0);
  // The clamp happens in uint32_t before the cast, so a huge DWORD cannot turn negative. Missing
  // or 0 gives 30, 60 stays 60, and 500 becomes 240.
  return fps == 0 ? kDefaultCaptureFps : static_cast<int>(std::min<uint32_t>(fps, kMaxCaptureFps));
}

ScreenTarget ResolveScreenTarget(const ScreenCaptureSettings& settings, const ScreenLayout& layout) {
  ScreenTarget target;
  // A window id of 0 counts as unset and falls through to the region rules.
  if (settings.hwnd_to_track && *settings.hwnd_to_track != 0) {
    target.window = settings.hwnd_to_track;
    target.window_viewable = layout.tracked_window_exists;
    target.description =
        "window " + std::to_string(*settings.hwnd_to_track) + (target.window_viewable ? "" : " not viewable");
    return target;
  }

  // Region values as 64-bit so that sums of large DWORDs cannot wrap.
  const int64_t screen_w = layout.screen_width;
  const int64_t screen_h = layout.screen_height;
  int64_t x = 0, y = 0, w = 0, h = 0;
  // One set value is enough to make a region. For example, with only start_x=1000 on a 1920x1080
  // screen, the region is x=1000, y=0, w=920, h=1080.
  const bool has_region = settings.start_x || settings.start_y || settings.capture_width || settings.capture_height;
  if (has_region) {
    x = settings.start_x.value_or(0);
    y = settings.start_y.value_or(0);
    w = settings.capture_width ? int64_t{*settings.capture_width} : screen_w - x;
    h = settings.capture_height ? int64_t{*settings.capture_height} : screen_h - y;
    target.description = "region";
    target.region = true;
  }
  // A start at or past the framebuffer edge, such as start_x=2000 on a 1920-wide screen, discards
  // the region for the primary monitor. The same happens to a size that works out to zero or less.
  if (!has_region || w <= 0 || h <= 0 || x >= screen_w || y >= screen_h) {
    x = layout.primary.x;
    y = layout.primary.y;
    w = layout.primary.width > 0 ? layout.primary.width : screen_w;
    h = layout.primary.height > 0 ? layout.primary.height : screen_h;
    target.description = has_region ? "primary monitor (region off screen)" : "primary monitor";
    target.region = false;
  }
  // Grabs cannot leave the framebuffer.
  if (screen_w > 0 && screen_h > 0) {
    x = std::clamp<int64_t>(x, 0, screen_w - 1);
    y = std::clamp<int64_t>(y, 0, screen_h - 1);
    // For example, capture_width=4000 at x=100 on a 1920-wide screen is cut to 1820.
    w = std::min(w, screen_w - x);
    h = std::min(h, screen_h - y);
  }
  // This is reached when X could not be asked: the screen and the primary are then all zero, so w
  // is 0.
  if (w <= 0 || h <= 0) {
    // The screen could not be asked: the whole screen, size unknown.
    target.description = "screen";
    return target;
  }
  target.x = static_cast<int>(x);
  target.y = static_cast<int>(y);
  target.width = static_cast<int>(w);
  target.height = static_cast<int>(h);
  // For example, the description becomes "primary monitor 1920x1080+0+0".
  target.description += " " + Size(target.width, target.height) + "+" + std::to_string(x) + "+" + std::to_string(y);
  return target;
}

FfmpegInputSpec MapScreenCapture(const ScreenCaptureSettings& settings, const ScreenLayout& layout,
                                 std::string_view display) {
  FfmpegInputSpec spec;
  spec.format = "x11grab";
  spec.url = std::string(display);
  spec.options.emplace_back("framerate", std::to_string(CaptureFrameRate(settings)));
  const ScreenTarget target = ResolveScreenTarget(settings, layout);
  spec.description = target.description;
  if (target.window) {
    spec.window = target.window;
    // No window_id is added here, so OpenCaptureDevice reports EAGAIN instead of grabbing a region
    // or the screen in the window's place.
    if (!target.window_viewable) {
      spec.window_not_viewable = true;
      return spec;
    }
    spec.options.emplace_back("window_id", std::to_string(*target.window));
    return spec;
  }
  // With no video_size or grab offsets, x11grab falls back to its own default of the whole screen.
  if (target.width <= 0 || target.height <= 0) return spec;  // x11grab takes the whole screen
  spec.options.emplace_back("video_size", Size(target.width, target.height));
  spec.options.emplace_back("grab_x", std::to_string(target.x));
  spec.options.emplace_back("grab_y", std::to_string(target.y));
  return spec;
}

FfmpegInputSpec MapAudioCapture(const std::string& source) {
  FfmpegInputSpec spec;
  spec.format = "pulse";
  // PulseAudio resolves this name to the monitor source of the default sink.
  spec.url = source.empty() ? "@DEFAULT_MONITOR@" : source;
  // fragment_size: two 480-sample frames, so sound is delivered as it plays.
  spec.options = {{"sample_rate", "44100"}, {"channels", "2"}, {"fragment_size", "3840"}};
  spec.description = spec.url + ", s16 44100 Hz stereo";
  return spec;
}

ScreenLayout ReadScreenLayout(std::optional<uint32_t> tracked_window) {
  ScreenLayout layout;
  QueryScreen(layout, tracked_window);
  // PrimaryMonitor opens a second connection and returns an all-zero Monitor when the display
  // cannot be reached.
  layout.primary = MakeRandrDisplays()->PrimaryMonitor();
  return layout;
}

bool CaptureDeviceAvailable(std::string_view device_name) { return FindFormat(device_name) != nullptr; }

OpenedCaptureDevice OpenCaptureDevice(std::string_view device_name, AudioEndpoints* sound) {
  OpenedCaptureDevice opened;
  const AVInputFormat* format = FindFormat(device_name);
  FfmpegInputSpec spec;
  // The key is read on every open, so changed values take effect at the next open.
  if (device_name == kScreenCaptureDevice) {
    const ScreenCaptureSettings settings = ReadScreenCaptureSettings();
    const ScreenLayout layout = ReadScreenLayout(settings.hwnd_to_track);
    spec = MapScreenCapture(settings, layout, DisplayNameOrDefault());
  } else if (device_name == kAudioCaptureDevice) {
    // The cast sink's monitor keeps hearing the desktop while the PC is muted
    // (see audio_endpoints.h).
    spec = MapAudioCapture(sound != nullptr ? sound->PrepareCaptureSource().value_or("") : "");
  }
  // The description is built before any failure check, so every outcome can log what the device
  // was mapped to.
  opened.description = spec.format + " " + spec.url + " " + spec.description;
  // A window that cannot be viewed is reported before the format check, with the window id, so the
  // caller can wait and retry.
  if (spec.window_not_viewable) {
    opened.error = AVERROR(EAGAIN);
    opened.tracked_window = spec.window;
    opened.window_not_viewable = true;
    return opened;
  }
  if (format == nullptr) {
    opened.error = AVERROR(ENODEV);
    return opened;
  }
  AVDictionary* raw_options = nullptr;
  for (const auto& [name, value] : spec.options) av_dict_set(&raw_options, name.c_str(), value.c_str(), 0);
  std::unique_ptr<AVDictionary, DictionaryFreer> options(raw_options);
  AVFormatContext* context = nullptr;
  // avformat_open_input may replace the dictionary with the entries it did not consume. Resetting
  // afterwards hands those back to the deleter on both success and failure.
  AVDictionary* pass = options.release();
  const int result = avformat_open_input(&context, spec.url.c_str(), format, &pass);
  options.reset(pass);  // what the input did not consume
  if (result < 0) {
    opened.error = result;  // avformat_open_input frees the context on failure
    return opened;
  }
  // The context is owned here only on success; on failure it stays null.
  opened.input.reset(context);
  opened.tracked_window = spec.window;
  return opened;
}

std::optional<WindowSize> MappedWindowSize(uint32_t window) {
  const XConnection x;
  if (!x.ok()) return std::nullopt;
  // Both requests are sent before either reply is awaited, so one round trip answers both.
  const xcb_get_window_attributes_cookie_t attributes_cookie = xcb_get_window_attributes(x.get(), window);
  const xcb_get_geometry_cookie_t geometry_cookie = xcb_get_geometry(x.get(), window);
  const XcbReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(x.get(), attributes_cookie, nullptr));
  const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x.get(), geometry_cookie, nullptr));
  // The geometry reply is checked together with the map state, so a hidden window yields nullopt
  // even when its geometry is known.
  if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry) return std::nullopt;
  return WindowSize{geometry->width, geometry->height};
}

}  // namespace platform
