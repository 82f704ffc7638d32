// Decodes the rebuilt Annex B stream with FFmpeg's H.264 decoder, keeps the
// last decoded picture and can write it as a PNG.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "platform/ffmpeg_handles.h"

namespace receiver::mirror {

class H264Sink {
 public:
  using FrameHook = std::function<void(const AVFrame& frame)>;
  explicit H264Sink(FrameHook on_frame = {});
  bool ok() const { return static_cast<bool>(decoder_); }

  // One access unit (or parameter sets) in Annex B form.
  void Feed(std::span<const uint8_t> annexb);
  // Drains frames the decoder still holds.
  void Flush();

  int frames_decoded() const { return frames_decoded_; }
  int decode_errors() const { return decode_errors_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool sizes_consistent() const { return sizes_consistent_; }

  // Mean and centre pixel of the last frame as RGB; nullopt before any frame.
  struct Colours {
    std::array<int, 3> mean;
    std::array<int, 3> centre;
  };
  std::optional<Colours> LastFrameColours() const;
  bool WriteLastFramePng(const std::filesystem::path& file) const;

 private:
  void Drain();
  platform::FramePtr LastFrameRgb() const;

  FrameHook on_frame_;
  platform::CodecContextPtr decoder_;
  platform::PacketPtr packet_;
  platform::FramePtr frame_;
  platform::FramePtr last_;
  int frames_decoded_ = 0;
  int decode_errors_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool sizes_consistent_ = true;
};

}  // namespace receiver::mirror
