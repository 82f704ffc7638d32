/*
 * Turns packets from the shared sound input into 44100 Hz s16 interleaved stereo PCM.
 * AudioReader::Create checks the reported format with NeedsConversion and, when it differs, builds
 * a PcmConverter around a libswresample context. Read then pulls one packet with av_read_frame and
 * either returns its bytes as they are or passes them through Convert. Both the packet and the
 * converter's output buffer are reused, so each returned span lives only until the next Read.
 */
#include "sender/audio/audio_input.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "sender/core/log.h"

namespace tarnels::audio {
namespace {
constexpr int kOutputRate = 44100;
}

std::unique_ptr<PcmConverter> PcmConverter::Create(int sample_rate, int channels, int sample_format) {
  const auto format = static_cast<AVSampleFormat>(sample_format);
  // The value is range-checked before it is used, because a number outside the enum would
  // otherwise reach av_get_bytes_per_sample.
  if (sample_format < 0 || sample_format >= AV_SAMPLE_FMT_NB) return nullptr;
  const int bytes_per_sample = av_get_bytes_per_sample(format);
  // Planar formats are refused because Convert hands swr_convert a single input plane.
  if (sample_rate <= 0 || channels <= 0 || channels > 8 || bytes_per_sample <= 0 || av_sample_fmt_is_planar(format))
    return nullptr;
  std::unique_ptr<PcmConverter> converter(new PcmConverter());
  AVChannelLayout input_layout{};
  av_channel_layout_default(&input_layout, channels);
  AVChannelLayout output_layout{};
  av_channel_layout_default(&output_layout, 2);
  const int result = swr_alloc_set_opts2(&converter->context_, &output_layout, AV_SAMPLE_FMT_S16, kOutputRate,
                                         &input_layout, format, sample_rate, 0, nullptr);
  av_channel_layout_uninit(&input_layout);
  av_channel_layout_uninit(&output_layout);
  // On failure the half-built converter is destroyed here, and its destructor frees the context.
  if (result < 0 || swr_init(converter->context_) < 0) return nullptr;
  // Bytes of one input sample frame: for example, 32-bit samples in 2 channels give 8.
  converter->input_frame_bytes_ = bytes_per_sample * channels;
  return converter;
}

PcmConverter::~PcmConverter() { swr_free(&context_); }

std::span<const uint8_t> PcmConverter::Convert(std::span<const uint8_t> input) {
  // Trailing bytes that do not fill a whole sample frame are ignored, not kept for the next call.
  const int input_samples = static_cast<int>(input.size() / static_cast<size_t>(input_frame_bytes_));
  const int capacity = swr_get_out_samples(context_, input_samples);
  if (capacity <= 0) return {};
  // Each output sample frame takes four bytes (2 channels × 2 bytes), so a capacity of 1024 needs
  // 4096 bytes; the buffer only grows.
  if (output_.size() < static_cast<size_t>(capacity) * 4) output_.resize(static_cast<size_t>(capacity) * 4);
  uint8_t* output_planes[1] = {output_.data()};
  const uint8_t* input_planes[1] = {input.data()};
  const int converted = swr_convert(context_, output_planes, capacity, input_planes, input_samples);
  if (converted <= 0) return {};
  return {output_.data(), static_cast<size_t>(converted) * 4};
}

bool NeedsConversion(const SoundFormat& format) {
  return format.sample_rate != kOutputRate || format.channels != 2 || format.sample_format != AV_SAMPLE_FMT_S16;
}

std::unique_ptr<AudioReader> AudioReader::Create(std::shared_ptr<AVFormatContext> input, const SoundFormat& format) {
  if (!input) return nullptr;
  std::unique_ptr<AudioReader> reader(new AudioReader());
  reader->input_ = std::move(input);
  reader->packet_ = av_packet_alloc();
  if (reader->packet_ == nullptr) return nullptr;
  if (NeedsConversion(format)) {
    reader->converter_ = PcmConverter::Create(format.sample_rate, format.channels, format.sample_format);
    if (!reader->converter_) {
      LogAt("CaptureAudio", __LINE__, "---error---cannot convert %d Hz, %d channels, format %d.", format.sample_rate,
            format.channels, format.sample_format);
      return nullptr;
    }
    LogAt("CaptureAudio", __LINE__, "------resampling %d Hz, %d channels, format %d to 44100 Hz s16 stereo.",
          format.sample_rate, format.channels, format.sample_format);
  }
  return reader;
}

AudioReader::~AudioReader() { av_packet_free(&packet_); }

std::span<const uint8_t> AudioReader::Read() {
  av_packet_unref(packet_);
  // A failed read and an empty packet both give an empty span.
  if (av_read_frame(input_.get(), packet_) < 0 || packet_->size <= 0) return {};
  const std::span<const uint8_t> data(packet_->data, static_cast<size_t>(packet_->size));
  return converter_ ? converter_->Convert(data) : data;
}

}  // namespace tarnels::audio
