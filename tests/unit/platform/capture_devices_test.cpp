/*
 * Checks the translation of screen capture settings and the screen layout into an ffmpeg x11grab
 * input spec, of an audio source name into a PulseAudio input, and that an unknown device name
 * fails to open. The expected options are ordered lists, so both the option names and their order
 * must match.
 */
#include "platform/capture_devices.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace platform {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// Builds the screen or region options in the order the mapper emits them: frame rate, size, then
// the grab origin.
Options Grab(const char* fps, const char* size, int x, int y) {
  return {{"framerate", fps}, {"video_size", size}, {"grab_x", std::to_string(x)}, {"grab_y", std::to_string(y)}};
}

TEST(MapScreenCapture, RegistryValuesToX11grabOptions) {
  // Settings fields are positional: start x, start y, width, height, window to track, frame rate;
  // none leaves one unset.
  constexpr std::optional<uint32_t> none;
  ScreenLayout wide;  // the test screen: 3840x1080, primary on the left half
  wide.screen_width = 3840;
  wide.screen_height = 1080;
  wide.primary = Monitor{"PRIMARY", 0, 0, 1920, 1080, true};
  ScreenLayout right_primary = wide;
  right_primary.primary = Monitor{"RIGHT", 1920, 0, 1920, 1080, true};
  ScreenLayout with_window = wide;
  with_window.tracked_window_exists = true;

  struct Case {
    const char* what;
    ScreenCaptureSettings settings;
    const ScreenLayout& layout;
    Options options;
  };
  // Regions are clipped to the 3840x1080 screen: 3000 + 1920 leaves 840 columns and 1000 + 500
  // leaves 80 rows, while a huge size from (10, 10) gives 3830x1070. A start beyond the screen or
  // an empty size falls back to the primary monitor. Rate 0 means 30 and rates are capped at 240.
  // The window id 0x400007 is written in decimal, 4194311, and a window replaces every region
  // option.
  const Case cases[] = {
      {"nothing set: primary at 30 fps", {}, wide, Grab("30", "1920x1080", 0, 0)},
      {"primary elsewhere", {}, right_primary, Grab("30", "1920x1080", 1920, 0)},
      {"frame rate", {none, none, none, none, none, 60}, wide, Grab("60", "1920x1080", 0, 0)},
      {"frame rate 0 means default", {none, none, none, none, none, 0}, wide, Grab("30", "1920x1080", 0, 0)},
      {"frame rate capped", {none, none, none, none, none, 100000}, wide, Grab("240", "1920x1080", 0, 0)},
      {"extended region", {1920, 0, 1280, 720}, wide, Grab("30", "1280x720", 1920, 0)},
      {"inner region", {100, 50, 640, 360}, wide, Grab("30", "640x360", 100, 50)},
      {"start only: rest of the screen", {1920}, wide, Grab("30", "1920x1080", 1920, 0)},
      {"region clipped at the right edge", {3000, 0, 1920, 1080}, wide, Grab("30", "840x1080", 3000, 0)},
      {"region clipped at the bottom", {0, 1000, 100, 500}, wide, Grab("30", "100x80", 0, 1000)},
      {"region right of the screen: primary", {5000, 0, 1280, 720}, wide, Grab("30", "1920x1080", 0, 0)},
      {"huge start cannot wrap: primary", {0xffffffffu, 0, 1280, 720}, wide, Grab("30", "1920x1080", 0, 0)},
      {"huge size is clipped", {10, 10, 0xffffffffu, 0xffffffffu}, wide, Grab("30", "3830x1070", 10, 10)},
      {"empty region: primary", {100, 100, 0, 0}, wide, Grab("30", "1920x1080", 0, 0)},
      {"tracked window",
       {none, none, none, none, 0x400007},
       with_window,
       {{"framerate", "30"}, {"window_id", "4194311"}}},
      {"tracked window wins over region",
       {1920, 0, 1280, 720, 0x400007, 25},
       with_window,
       {{"framerate", "25"}, {"window_id", "4194311"}}},
      {"window 0 is no window", {none, none, none, none, 0}, with_window, Grab("30", "1920x1080", 0, 0)},
  };
  for (const Case& c : cases) {
    // The display string passes through as the url, and the format is x11grab in every case.
    const FfmpegInputSpec spec = MapScreenCapture(c.settings, c.layout, ":91");
    EXPECT_EQ(spec.format, "x11grab") << c.what;
    EXPECT_EQ(spec.url, ":91") << c.what;
    EXPECT_EQ(spec.options, c.options) << c.what;
    // The spec names the window it grabs, so the capture can follow that window.
    const bool grabs_window = std::any_of(c.options.begin(), c.options.end(),
                                          [](const auto& option) { return option.first == "window_id"; });
    // spec.window is set exactly when a window_id option was emitted, and then equals the
    // requested window.
    EXPECT_EQ(spec.window, grabs_window ? c.settings.hwnd_to_track : std::nullopt) << c.what;
  }
}

// A tracked window that is not viewable (minimised, on another desktop, gone)
// is never replaced by the region or the screen: nothing is grabbed.
TEST(MapScreenCapture, TrackedWindowThatIsNotViewableGrabsNothingElse) {
  constexpr std::optional<uint32_t> none;
  // This layout leaves tracked_window_exists as constructed, unlike with_window above, which sets
  // it, so the requested window counts as not viewable.
  ScreenLayout wide;
  wide.screen_width = 3840;
  wide.screen_height = 1080;
  wide.primary = Monitor{"PRIMARY", 0, 0, 1920, 1080, true};
  for (const ScreenCaptureSettings& settings :
       {ScreenCaptureSettings{none, none, none, none, 0x400007}, ScreenCaptureSettings{1920, 0, 1280, 720, 0x400007}}) {
    const FfmpegInputSpec spec = MapScreenCapture(settings, wide, ":91");
    EXPECT_TRUE(spec.window_not_viewable);
    EXPECT_EQ(spec.window, std::optional<uint32_t>(0x400007));
    EXPECT_TRUE(std::none_of(spec.options.begin(), spec.options.end(), [](const auto& option) {
      return option.first == "video_size" || option.first == "grab_x";
    })) << "no region or screen instead of the window";
  }
}

TEST(MapAudioCapture, PulseMonitorAsS16Stereo44100) {
  // An empty source name falls back to the default monitor source.
  EXPECT_EQ(MapAudioCapture("").url, "@DEFAULT_MONITOR@");
  const FfmpegInputSpec spec = MapAudioCapture("tarnel_cast.monitor");
  EXPECT_EQ(spec.format, "pulse");
  EXPECT_EQ(spec.url, "tarnel_cast.monitor");
  const auto has = [&](const char* name, const char* value) {
    return std::find(spec.options.begin(), spec.options.end(), std::pair<std::string, std::string>(name, value)) !=
           spec.options.end();
  };
  EXPECT_TRUE(has("sample_rate", "44100"));
  EXPECT_TRUE(has("channels", "2"));
}

TEST(OpenCaptureDevice, UnknownNameFails) {
  // A name the code does not recognise is reported unavailable, and opening it gives a null input
  // with a negative error code.
  EXPECT_FALSE(CaptureDeviceAvailable("video=some-other-filter"));
  const OpenedCaptureDevice opened = OpenCaptureDevice("video=some-other-filter");
  EXPECT_EQ(opened.input, nullptr);
  EXPECT_LT(opened.error, 0);
}

}  // namespace
}  // namespace platform
