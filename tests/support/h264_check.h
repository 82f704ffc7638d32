// Test helpers: decode what the encoder produced with FFmpeg's H.264 decoder,
// list its NAL unit types, and compare pictures with a known pattern.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/ffmpeg_handles.h"

namespace testsupport {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

// Blocks of `block` pixels with colours from a hash of the block position:
// a picture in which any offset or scale error shows at the block edges.
inline Rgb BlockPattern(int x, int y, int block, uint32_t seed) {
  uint32_t h =
      static_cast<uint32_t>(x / block) * 73856093u ^ static_cast<uint32_t>(y / block) * 19349663u ^ seed * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return Rgb{static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16)};
}

// Luma as FFmpeg's RGB to YUV conversion gives it (BT.601, limited range).
inline double LumaOf(Rgb c) { return 16.0 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255.0; }

struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> luma;  // width * height
};

// Decodes access units (Annex B, one per chunk) in order; flushes at the end.
inline std::vector<DecodedPicture> DecodeH264(const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<DecodedPicture> pictures;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  platform::CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_open2(decoder.get(), codec, nullptr) < 0) return pictures;
  platform::PacketPtr packet(av_packet_alloc());
  platform::FramePtr frame(av_frame_alloc());
  auto drain = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      DecodedPicture picture;
      picture.width = frame->width;
      picture.height = frame->height;
      picture.luma.resize(static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height));
      for (int row = 0; row < frame->height; ++row)
        std::copy_n(frame->data[0] + static_cast<ptrdiff_t>(row) * frame->linesize[0], frame->width,
                    picture.luma.begin() + static_cast<ptrdiff_t>(row) * frame->width);
      pictures.push_back(std::move(picture));
      av_frame_unref(frame.get());
    }
  };
  for (const std::vector<uint8_t>& chunk : chunks) {
    if (av_new_packet(packet.get(), static_cast<int>(chunk.size())) < 0) break;
    std::copy(chunk.begin(), chunk.end(), packet->data);
    avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
    drain();
  }
  avcodec_send_packet(decoder.get(), nullptr);
  drain();
  return pictures;
}

// NAL unit types in Annex B data, in order.
inline std::vector<int> NalTypes(std::span<const uint8_t> data) {
  std::vector<int> types;
  for (size_t i = 0; i + 3 < data.size(); ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      types.push_back(data[i + 3] & 0x1f);
      i += 2;
    }
  }
  return types;
}

// PSNR of the decoded luma against expected(x, y) in picture coordinates.
inline double LumaPsnr(const DecodedPicture& picture, const std::function<double(int, int)>& expected) {
  double squared = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const double d = picture.luma[static_cast<size_t>(y) * picture.width + x] - expected(x, y);
      squared += d * d;
    }
  const double mse = squared / (static_cast<double>(picture.width) * picture.height);
  return mse <= 1e-9 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace testsupport
