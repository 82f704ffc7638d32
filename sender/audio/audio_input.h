// Reading the sound input that the capture set-up opened
// ("audio=virtual-audio-capturer"), as 44100 Hz s16 interleaved stereo.
//
// The input is asked for that format; when the source still reports another
// one, each packet is converted with libswresample so the encoder never gets
// PCM it was not configured for.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sender/core/sound_format.h"

struct AVFormatContext;
struct AVPacket;
struct SwrContext;

namespace tarnels::audio {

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
  int input_frame_bytes_ = 0;
  std::vector<uint8_t> output_;
};

// Whether PCM of this format needs converting before the encoder.
bool NeedsConversion(const SoundFormat& format);

class AudioReader {
 public:
  // Shares ownership of the input: it stays open while this reader reads,
  // whatever the capture clean-up does meanwhile. Null when the format can be
  // neither used nor converted.
  static std::unique_ptr<AudioReader> Create(std::shared_ptr<AVFormatContext> input, const SoundFormat& format);
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  // Reads one packet; returns its PCM as 44100 Hz s16 stereo, empty when the
  // read failed or gave nothing. Valid until the next Read.
  std::span<const uint8_t> Read();
  bool Converting() const { return converter_ != nullptr; }

 private:
  AudioReader() = default;
  std::shared_ptr<AVFormatContext> input_;
  AVPacket* packet_ = nullptr;
  std::unique_ptr<PcmConverter> converter_;
};

}  // namespace tarnels::audio
