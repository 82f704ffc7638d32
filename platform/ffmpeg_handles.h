// One owner type per FFmpeg handle: each releases its handle exactly once,
// with the call FFmpeg pairs with its allocation.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace platform {

struct InputFormatCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// An opened input (avformat_open_input).
using InputContextPtr = std::unique_ptr<AVFormatContext, InputFormatCloser>;

struct OutputFormatFreer {
  void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
// An output description (avformat_alloc_output_context2), never opened for writing.
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputFormatFreer>;

struct CodecContextFreer {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;

struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

struct AvFreer {
  void operator()(void* memory) const { av_free(memory); }
};
using AvBufferPtr = std::unique_ptr<uint8_t, AvFreer>;

struct ScalerFreer {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFreer>;

struct DictionaryFreer {
  void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

}  // namespace platform
