// Fakes of the platform adapters the engine works with, and a capture device
// opener that plays FFmpeg's test pattern instead of grabbing a screen: with
// them a whole engine runs without an X server or a sound server.
#pragma once

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_endpoints.h"
#include "platform/capture_devices.h"
#include "platform/displays.h"

namespace testing_support {

// Sound outputs and the PC's mute switch.
class FakeAudio : public platform::AudioEndpoints {
 public:
  int outputs = 1;  // negative: the sound server cannot be asked
  std::optional<bool> muted = false;
  int set_calls = 0;
  int end_capture_calls = 0;
  std::optional<std::vector<platform::OutputEndpoint>> ListActiveOutputs() override {
    if (outputs < 0) return std::nullopt;
    return std::vector<platform::OutputEndpoint>(static_cast<size_t>(outputs));
  }
  std::optional<bool> IsMuted() override { return muted; }
  bool SetMuted(bool value) override {
    ++set_calls;
    if (muted) muted = value;
    return true;
  }
  void EndCapture() override { ++end_capture_calls; }
};

// Monitors follow the display mode: "extend" adds one right of the primary.
class FakeDisplays : public platform::Displays {
 public:
  int count = 1;
  bool extend_works = true;
  std::vector<platform::DisplayMode> switches;
  std::vector<platform::Monitor> ListMonitors() override {
    std::vector<platform::Monitor> monitors(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      monitors[static_cast<size_t>(i)] = {"M" + std::to_string(i), 1920 * i, 0, 1920, 1080, i == 0};
    return monitors;
  }
  platform::Monitor PrimaryMonitor() override { return {"M0", 0, 0, 1920, 1080, true}; }
  bool Switch(platform::DisplayMode mode) override {
    switches.push_back(mode);
    if (mode == platform::DisplayMode::kExtend && extend_works) count = 2;
    if (mode == platform::DisplayMode::kInternal) count = 1;
    return true;
  }
};

// An FFmpeg filter graph as an input, at real-time pace.
inline platform::OpenedCaptureDevice OpenFilterGraph(const std::string& graph) {
  static std::once_flag registered;
  std::call_once(registered, [] { avdevice_register_all(); });
  platform::OpenedCaptureDevice opened;
  AVFormatContext* context = nullptr;
  opened.error = avformat_open_input(&context, graph.c_str(), av_find_input_format("lavfi"), nullptr);
  if (opened.error >= 0) {
    // One frame tells all: a slow pattern must not hold the set-up for seconds.
    context->fps_probe_size = 1;
    context->max_analyze_duration = 1;
    opened.input.reset(context);
  }
  opened.description = "lavfi " + graph;
  return opened;
}

// The screen device as FFmpeg's moving test pattern (frames a second as
// given); the sound device as a 440 Hz tone in s16 stereo at 44100 Hz when
// with_sound is set.
inline auto TestPattern(int frames_per_second = 25, bool with_sound = false) {
  return [=](std::string_view device, platform::AudioEndpoints*) {
    if (device == platform::kScreenCaptureDevice)
      return OpenFilterGraph("testsrc2=size=320x240:rate=" + std::to_string(frames_per_second) + ",realtime");
    if (with_sound && device == platform::kAudioCaptureDevice)
      return OpenFilterGraph(
          "sine=frequency=440:sample_rate=44100,aformat=sample_fmts=s16:channel_layouts=stereo,"
          "asetnsamples=n=480,arealtime");
    platform::OpenedCaptureDevice none;
    none.error = AVERROR(ENODEV);
    return none;
  };
}

}  // namespace testing_support
