// The picture formats of TarnelrMedia records and the FFmpeg pixel formats
// they stand for: the service library writes records from decoded frames,
// the player reads them back into frames, both through this one table.
#pragma once

#include <array>
#include <utility>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "receiver/sdk/tarnelr_sdk.h"

namespace receiver::sdk {

inline constexpr std::array<std::pair<int, AVPixelFormat>, 6> kMediaFormats = {{
    {TARNELR_YUV420, AV_PIX_FMT_YUV420P},
    {TARNELR_YUV422, AV_PIX_FMT_YUV422P},
    {TARNELR_YUV444, AV_PIX_FMT_YUV444P},
    {TARNELR_YUV420_FULL, AV_PIX_FMT_YUVJ420P},
    {TARNELR_YUV422_FULL, AV_PIX_FMT_YUVJ422P},
    {TARNELR_YUV444_FULL, AV_PIX_FMT_YUVJ444P},
}};

// The record's format for an FFmpeg pixel format; -1 when it has none.
constexpr int MediaFormat(int av_pixel_format) {
  for (const auto& [media, av] : kMediaFormats)
    if (av == av_pixel_format) return media;
  return -1;
}

// The FFmpeg pixel format for a record's format; -1 for none.
constexpr int AvPixelFormat(int media_format) {
  for (const auto& [media, av] : kMediaFormats)
    if (media == media_format) return av;
  return -1;
}

}  // namespace receiver::sdk
