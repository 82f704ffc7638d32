/*
 * Logs a description of an opened FFmpeg input through DebugPrint: a header naming the demuxer and
 * url, a timing line built by TimingLine, one line per chapter, a note when there are no programs,
 * and one line per stream. While walking the streams it copies the sample rate, channel count and
 * sample format of each audio stream into a SoundFormat. Printf formats each piece into a fixed
 * buffer.
 */
#include "sender/mirror/audio_input_description.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

#include "sender/core/log.h"

namespace tarnels::mirror {
namespace {

// Output longer than 255 characters is cut by snprintf, so each formatted piece is at most that
// long.
std::string Printf(const char* format, auto... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// "  Duration: ..., start: ..., bitrate: ..." as FFmpeg's dump writes it.
std::string TimingLine(const AVFormatContext& input) {
  std::string line = "  Duration: ";
  if (input.duration != AV_NOPTS_VALUE) {
    // Adds 5000 µs (half a hundredth of a second, since AV_TIME_BASE is 1000000) so the hundredths
    // round instead of truncating; skipped near INT64_MAX to avoid overflow. Example: 3723456789
    // becomes 3723461789, giving 01:02:03.46 rather than .45.
    const int64_t duration = input.duration + (input.duration <= INT64_MAX - 5000 ? 5000 : 0);
    int64_t secs = duration / AV_TIME_BASE;
    const int64_t us = duration % AV_TIME_BASE;
    int64_t mins = secs / 60;
    secs %= 60;
    const int64_t hours = mins / 60;
    mins %= 60;
    line += Printf("%02d:%02d:%02d.%02d", static_cast<int>(hours), static_cast<int>(mins), static_cast<int>(secs),
                   static_cast<int>((100 * us) / AV_TIME_BASE));
  } else {
    line += "N/A";
  }
  if (input.start_time != AV_NOPTS_VALUE) {
    // Both parts are made non-negative so the sign is printed once in front. Example: -1500000
    // gives secs 1 and us 500000, printed as "-1.500000".
    const int64_t secs = std::llabs(input.start_time / AV_TIME_BASE);
    const int64_t us = std::llabs(input.start_time % AV_TIME_BASE);
    line += ", start: ";
    line += Printf("%s%d.%06d", input.start_time >= 0 ? "" : "-", static_cast<int>(secs), static_cast<int>(us));
  }
  line += ", bitrate: ";
  // bit_rate is in bits per second and is shown as whole kb/s, truncated; zero prints N/A.
  line += input.bit_rate != 0 ? Printf("%ld kb/s", static_cast<long>(input.bit_rate / 1000)) : std::string("N/A");
  return line;
}

}  // namespace

SoundFormat DescribeAudioInput(const AVFormatContext& input, const char* url) {
  SoundFormat format;
  DebugPrint(nullptr, AV_LOG_INFO, "%s #%d, %s, %s '%s':\n", "Input", 0,
             input.iformat != nullptr ? input.iformat->name : "?", "from", url);
  DebugPrint(nullptr, AV_LOG_INFO, "%s", TimingLine(input).c_str());
  for (unsigned i = 0; i < input.nb_chapters; ++i) {
    const AVChapter* chapter = input.chapters[i];
    DebugPrint(nullptr, AV_LOG_INFO, "    Chapter #%d:%u: start %f, end %f", 0, i,
               static_cast<double>(chapter->start) * av_q2d(chapter->time_base),
               static_cast<double>(chapter->end) * av_q2d(chapter->time_base));
  }
  if (input.nb_programs == 0) DebugPrint(nullptr, AV_LOG_INFO, "  No Program\n");
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    const AVCodecParameters* parameters = input.streams[i]->codecpar;
    char description[256] = {};
    // avcodec_string describes a codec context, not parameters, so a temporary context is filled
    // and freed for each stream. If allocation or the copy fails, the description stays empty and
    // the stream line is still logged.
    if (AVCodecContext* codec = avcodec_alloc_context3(nullptr); codec != nullptr) {
      if (avcodec_parameters_to_context(codec, parameters) >= 0)
        avcodec_string(description, sizeof description, codec, 0);
      avcodec_free_context(&codec);
    }
    DebugPrint(nullptr, AV_LOG_INFO, "    Stream #%d:%u: %s", 0, i, description);
    // Only audio streams touch format, and each one overwrites the previous values, so with
    // several audio streams the last one decides.
    if (parameters->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    format.sample_rate = parameters->sample_rate;
    format.channels = parameters->ch_layout.nb_channels;
    // Raw PCM streams carry their sample format in the codec id, not in format.
    const AVSampleFormat sample_format =
        parameters->format >= 0 ? static_cast<AVSampleFormat>(parameters->format) : AV_SAMPLE_FMT_S16;
    format.sample_format = sample_format;
    // The name can be null for a value FFmpeg does not know, hence the "none" fallback.
    const char* name = av_get_sample_fmt_name(sample_format);
    DebugPrint(nullptr, AV_LOG_INFO, "==>sample_rate=%d<==", format.sample_rate);
    DebugPrint(nullptr, AV_LOG_INFO, "==>channels=%d<==", format.channels);
    DebugPrint(nullptr, AV_LOG_INFO, "==>sample_fmt=%s : %d<==", name != nullptr ? name : "none", format.sample_format);
  }
  return format;
}

}  // namespace tarnels::mirror
