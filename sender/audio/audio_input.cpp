#include "sender/audio/audio_input.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cinttypes>
#include <mutex>

#include "sender/api/log.h"

namespace tarnels::audio {
namespace {

constexpr int kOutputRate = 44100;

// Sample format of a raw PCM input stream: the demuxer names a PCM codec.
int SampleFormatOf(const AVCodecParameters& parameters) {
  switch (parameters.codec_id) {
    case AV_CODEC_ID_PCM_U8: return AV_SAMPLE_FMT_U8;
    case AV_CODEC_ID_PCM_S16LE: return AV_SAMPLE_FMT_S16;
    case AV_CODEC_ID_PCM_S32LE: return AV_SAMPLE_FMT_S32;
    case AV_CODEC_ID_PCM_F32LE: return AV_SAMPLE_FMT_FLT;
    case AV_CODEC_ID_PCM_F64LE: return AV_SAMPLE_FMT_DBL;
    default: return parameters.format;
  }
}

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// Describes the input in the manner of FFmpeg's format dump and records the
// capture format while describing the audio stream.
void DescribeInput(const AVFormatContext& context, CaptureFormat& format) {
  DebugPrint(nullptr, 0, "%s #%d, %s, %s '%s':\n", "Input", 0, context.iformat->name, "from", kAudioDeviceName);
  DebugPrint(nullptr, 0, "  Duration: N/A, start: %s%d.%06d, bitrate: N/A\n",
             context.start_time < 0 ? "-" : "", static_cast<int>(llabs(context.start_time) / AV_TIME_BASE),
             static_cast<int>(llabs(context.start_time) % AV_TIME_BASE));
  DebugPrint(nullptr, 0, "  No Program\n");
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    const AVCodecParameters& parameters = *context.streams[i]->codecpar;
    if (parameters.codec_type != AVMEDIA_TYPE_AUDIO) continue;
    format.sample_rate = parameters.sample_rate;
    format.channels = parameters.ch_layout.nb_channels;
    format.sample_format = SampleFormatOf(parameters);
    const char* format_name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format.sample_format));
    DebugPrint(nullptr, 0, "    Stream #0:%u: Audio: %s, %d Hz, %d channels\n", i,
               avcodec_get_name(parameters.codec_id), format.sample_rate, format.channels);
    DebugPrint(nullptr, 0, "==>sample_rate=%d<==", format.sample_rate);
    DebugPrint(nullptr, 0, "==>channels=%d<==", format.channels);
    DebugPrint(nullptr, 0, "==>sample_fmt=%s : %d<==", format_name != nullptr ? format_name : "none",
               format.sample_format);
  }
}

}  // namespace

std::unique_ptr<PcmConverter> PcmConverter::Create(int sample_rate, int channels, int sample_format) {
  const auto format = static_cast<AVSampleFormat>(sample_format);
  const int bytes_per_sample = av_get_bytes_per_sample(format);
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
  if (result < 0 || swr_init(converter->context_) < 0) return nullptr;
  converter->input_rate_ = sample_rate;
  converter->input_frame_bytes_ = bytes_per_sample * channels;
  return converter;
}

PcmConverter::~PcmConverter() { swr_free(&context_); }

std::span<const uint8_t> PcmConverter::Convert(std::span<const uint8_t> input) {
  const int input_samples = static_cast<int>(input.size() / static_cast<size_t>(input_frame_bytes_));
  const int capacity = swr_get_out_samples(context_, input_samples);
  if (capacity <= 0) return {};
  output_.resize(static_cast<size_t>(capacity) * 4);
  uint8_t* output_planes[1] = {output_.data()};
  const uint8_t* input_planes[1] = {input.data()};
  const int converted = swr_convert(context_, output_planes, capacity, input_planes, input_samples);
  if (converted <= 0) return {};
  return {output_.data(), static_cast<size_t>(converted) * 4};
}

std::unique_ptr<AudioInput> AudioInput::Open(const std::string& source, int& error) {
  static std::once_flag registered;
  std::call_once(registered, [] { avdevice_register_all(); });
  const AVInputFormat* input_format = av_find_input_format("pulse");
  if (input_format == nullptr) {
    DebugOutput("---[%s][%d]--------pInputFormatA is null----.", "initFFmpeg", __LINE__);
    error = AVERROR_DEMUXER_NOT_FOUND;
    return nullptr;
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "sample_rate", "44100", 0);
  av_dict_set(&options, "channels", "2", 0);
  av_dict_set(&options, "fragment_size", "3840", 0);  // two frames: keeps the capture latency low
  std::unique_ptr<AudioInput> input(new AudioInput());
  const std::string name = source.empty() ? "default" : source;
  error = avformat_open_input(&input->format_context_, name.c_str(), input_format, &options);
  av_dict_free(&options);
  if (error < 0) {
    DebugOutput("---[%s][%d]-------fail-----ret=%d...buf=%s.", "initFFmpeg", __LINE__, error,
                ErrorText(error).c_str());
    input->format_context_ = nullptr;
    return nullptr;
  }
  DescribeInput(*input->format_context_, input->format_);
  input->stream_index_ = av_find_best_stream(input->format_context_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  input->packet_ = av_packet_alloc();
  if (input->stream_index_ < 0 || input->packet_ == nullptr) {
    error = input->stream_index_ < 0 ? input->stream_index_ : AVERROR(ENOMEM);
    return nullptr;
  }
  const CaptureFormat& format = input->format_;
  if (format.sample_rate != kOutputRate || format.channels != 2 || format.sample_format != AV_SAMPLE_FMT_S16) {
    input->converter_ = PcmConverter::Create(format.sample_rate, format.channels, format.sample_format);
    if (!input->converter_) {
      DebugOutput("---[%s][%d]---error---cannot convert %d Hz, %d channels, format %d.", "initFFmpeg", __LINE__,
                  format.sample_rate, format.channels, format.sample_format);
      error = AVERROR(EINVAL);
      return nullptr;
    }
  }
  error = 0;
  return input;
}

AudioInput::~AudioInput() {
  av_packet_free(&packet_);
  if (format_context_ != nullptr) avformat_close_input(&format_context_);
}

std::span<const uint8_t> AudioInput::Read() {
  av_packet_unref(packet_);
  if (av_read_frame(format_context_, packet_) < 0) return {};
  if (packet_->stream_index != stream_index_ || packet_->size <= 0) return {};
  const std::span<const uint8_t> data(packet_->data, static_cast<size_t>(packet_->size));
  return converter_ ? converter_->Convert(data) : data;
}

}  // namespace tarnels::audio
