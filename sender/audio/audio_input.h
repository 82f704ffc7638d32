// The capture input "audio=virtual-audio-capturer": FFmpeg's pulse input on
// the capture source of the platform layer (the cast sink's monitor), asked
// for 44100 Hz s16 stereo. When the source delivers another format, each
// packet is converted to 44100 Hz s16 stereo with libswresample so the
// encoder never gets PCM it was not configured for.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sender/audio/raop_requests.h"

struct AVFormatContext;
struct AVPacket;
struct SwrContext;

namespace tarnels::audio {

inline constexpr const char* kAudioDeviceName = "audio=virtual-audio-capturer";

// Converts interleaved PCM of one format to 44100 Hz s16 interleaved stereo.
class PcmConverter {
 public:
  // sample_format is FFmpeg's AVSampleFormat number of interleaved input.
  static std::unique_ptr<PcmConverter> Create(int sample_rate, int channels, int sample_format);
  ~PcmConverter();
  PcmConverter(const PcmConverter&) = delete;
  PcmConverter& operator=(const PcmConverter&) = delete;
  // Converts whole input sample frames; the result is valid until the next call.
  std::span<const uint8_t> Convert(std::span<const uint8_t> input);

 private:
  PcmConverter() = default;
  SwrContext* context_ = nullptr;
  int input_rate_ = 0;
  int input_frame_bytes_ = 0;
  std::vector<uint8_t> output_;
};

class AudioInput {
 public:
  // Opens the pulse source by name ("" or "default" = the default source).
  // On failure returns null and sets error to FFmpeg's code.
  static std::unique_ptr<AudioInput> Open(const std::string& source, int& error);
  ~AudioInput();
  AudioInput(const AudioInput&) = delete;
  AudioInput& operator=(const AudioInput&) = delete;

  // What the input reports: announced in the audio SETUP.
  const CaptureFormat& Format() const { return format_; }
  bool Converting() const { return converter_ != nullptr; }

  // Reads one packet. Returns its PCM as 44100 Hz s16 interleaved stereo
  // (empty when the read failed or produced nothing); valid until the next Read.
  std::span<const uint8_t> Read();

 private:
  AudioInput() = default;
  AVFormatContext* format_context_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::unique_ptr<PcmConverter> converter_;
  int stream_index_ = 0;
  CaptureFormat format_;
};

}  // namespace tarnels::audio
