// Captured pictures to the stream's planar YUV 4:2:0 picture.
//
// Pictures come as packed 32-bit pixels (what the X server and PipeWire
// deliver) and go through libyuv; only the rows that changed are converted,
// since the picture is kept between frames. When the captured size differs
// from the stream's, the converted picture is scaled (bilinear).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ffmpeg_handles.h"
#include "platform/frame_source.h"

namespace tarnels::mirror {

// One I420 picture in one aligned buffer.
class I420Picture {
 public:
  // Null when the size is invalid or memory runs out.
  static std::unique_ptr<I420Picture> Allocate(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  uint8_t* plane(int i) const { return planes_[i]; }
  int stride(int i) const { return strides_[i]; }
  uint8_t* const* planes() const { return planes_; }
  const int* strides() const { return strides_; }

 private:
  int width_ = 0;
  int height_ = 0;
  platform::AvBufferPtr buffer_;
  uint8_t* planes_[4] = {};  // av_image_fill_arrays fills four
  int strides_[4] = {};
};

// Keeps `slots` pictures, so that one can be encoded on another thread while
// the next is converted. Each slot is brought up to date with the rows that
// changed since it was last written, read from the captured picture (which
// always holds the whole current screen), so no picture is ever copied.
class FrameConverter {
 public:
  // For a stream picture of width x height, in `slots` pictures. Null when
  // memory runs out.
  static std::unique_ptr<FrameConverter> Create(int width, int height, int slots = 1);

  // Brings picture(slot) up to date with `frame` (the rows changed since
  // that slot was written, or all of it after a size or format change).
  // False for a format other than BGR0, BGRA, RGB0 or RGBA.
  bool Convert(const platform::FrameView& frame, int slot = 0);

  int slots() const { return static_cast<int>(pictures_.size()); }
  const I420Picture& picture(int slot = 0) const { return *pictures_[slot]; }
  // Rows of the picture that the last Convert found changed.
  const std::vector<platform::RowBand>& changed() const { return changed_; }

 private:
  FrameConverter() = default;
  bool ConvertPacked(const platform::FrameView& frame, int slot, bool whole);

  std::vector<std::unique_ptr<I420Picture>> pictures_;
  std::vector<std::vector<platform::RowBand>> stale_;  // per slot: rows changed since it was written
  std::unique_ptr<I420Picture> captured_;  // at the captured size, when it differs
  int last_width_ = 0;
  int last_height_ = 0;
  AVPixelFormat last_format_ = AV_PIX_FMT_NONE;
  std::vector<platform::RowBand> changed_;
};

}  // namespace tarnels::mirror
