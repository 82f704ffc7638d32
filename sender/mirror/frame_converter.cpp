/*
 * Converts packed 32-bit captured frames into a set of I420 picture slots, converting only the row
 * bands that changed. Convert notices size or format changes. When the capture size differs from
 * the slots' size, it converts into a captured-size picture and then scales that whole picture
 * into the slot. Without scaling, each slot keeps a stale_ list of the bands that changed while
 * other slots were written, so a reused slot catches up on them. changed_ gives the caller the
 * bands of the last Convert.
 */
#include "sender/mirror/frame_converter.h"

#include <libyuv/convert.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace tarnels::mirror {
namespace {

// Chroma rows pair luma rows: a band starts and ends on an even row.
platform::RowBand EvenBand(platform::RowBand band, int height) {
  // The top rounds down and the bottom rounds up to even, then the bottom is clamped to height.
  // With height 10, {3, 6} becomes {2, 6} and {3, 7} becomes {2, 8}.
  return platform::RowBand{band.top & ~1, std::min(height, (band.bottom + 1) & ~1)};
}

}  // namespace

std::unique_ptr<I420Picture> I420Picture::Allocate(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto picture = std::make_unique<I420Picture>();
  // Rows are aligned to 32 bytes, so a stride can exceed the width; that is why the fills below
  // multiply by stride, not by width.
  const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 32);
  if (size <= 0) return nullptr;
  picture->buffer_.reset(static_cast<uint8_t*>(av_malloc(static_cast<size_t>(size))));
  if (!picture->buffer_) return nullptr;
  if (av_image_fill_arrays(picture->planes_, picture->strides_, picture->buffer_.get(), AV_PIX_FMT_YUV420P, width,
                           height, 32) < 0)
    return nullptr;
  // Black until the first picture arrives.
  std::memset(picture->planes_[0], 16, static_cast<size_t>(picture->strides_[0]) * height);
  // Chroma rows round up, so a 5-row picture has 3. Chroma 128 with luma 16 gives black.
  const int chroma_rows = (height + 1) / 2;
  std::memset(picture->planes_[1], 128, static_cast<size_t>(picture->strides_[1]) * chroma_rows);
  std::memset(picture->planes_[2], 128, static_cast<size_t>(picture->strides_[2]) * chroma_rows);
  picture->width_ = width;
  picture->height_ = height;
  return picture;
}

std::unique_ptr<FrameConverter> FrameConverter::Create(int width, int height, int slots) {
  std::unique_ptr<FrameConverter> converter(new FrameConverter());
  // There is at least one slot even when slots <= 0. Any failed allocation discards the whole
  // converter.
  for (int i = 0; i < std::max(1, slots); ++i) {
    converter->pictures_.push_back(I420Picture::Allocate(width, height));
    if (!converter->pictures_.back()) return nullptr;
  }
  // Every stale list starts empty. The first valid Convert still counts as reshaped, because
  // last_format_ starts as AV_PIX_FMT_NONE, which IsPacked32 never accepts.
  converter->stale_.resize(converter->pictures_.size());
  return converter;
}

bool FrameConverter::Convert(const platform::FrameView& frame, int slot) {
  // This is cleared first, so a rejected frame leaves no bands from the previous call.
  changed_.clear();
  if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0 || slot < 0 || slot >= slots()) return false;
  if (!platform::IsPacked32(frame.format)) return false;
  const bool reshaped = frame.width != last_width_ || frame.height != last_height_ || frame.format != last_format_;
  last_width_ = frame.width;
  last_height_ = frame.height;
  last_format_ = frame.format;
  // On a change, every slot is marked wholly stale. captured_ is rebuilt only when the frame size
  // differs from the slot's, so same-size frames convert straight into the slot.
  if (reshaped) {
    captured_.reset();
    if (frame.width != pictures_[slot]->width() || frame.height != pictures_[slot]->height()) {
      captured_ = I420Picture::Allocate(frame.width, frame.height);
      if (!captured_) return false;
    }
    for (auto& stale : stale_) stale = {platform::RowBand{0, frame.height}};
  }
  return ConvertPacked(frame, slot, reshaped);
}

bool FrameConverter::ConvertPacked(const platform::FrameView& frame, int slot, bool whole) {
  std::vector<platform::RowBand> bands;
  // A whole conversion covers every row once. The frame's own changed bands are still clamped to
  // the frame, made even and merged in.
  if (whole) bands = {platform::RowBand{0, frame.height}};
  for (const platform::RowBand& band : frame.changed)
    platform::AddRowBand(bands, EvenBand({std::max(0, band.top), std::min(frame.height, band.bottom)}, frame.height),
                         0);
  // A scaled picture is made whole from the captured-size one, which gets
  // every change. An unscaled slot gets its own backlog plus what changed
  // now, and the other slots note what changed.
  std::vector<platform::RowBand> rows = bands;
  if (!captured_) {
    for (const platform::RowBand& band : stale_[slot]) platform::AddRowBand(rows, band, 0);
    stale_[slot].clear();
    // For example, with 3 slots, rows 0-10 written into slot 0 are queued on slots 1 and 2 until
    // each of them is next converted.
    for (size_t other = 0; other < stale_.size(); ++other)
      if (static_cast<int>(other) != slot)
        for (const platform::RowBand& band : bands) platform::AddRowBand(stale_[other], band, 0);
  }
  I420Picture& target = captured_ ? *captured_ : *pictures_[slot];
  // RGB0/RGBA keep R first in memory and go through ABGRToI420; BGR0/BGRA go through ARGBToI420.
  const bool rgb_order = frame.format == AV_PIX_FMT_RGB0 || frame.format == AV_PIX_FMT_RGBA;
  for (const platform::RowBand& band : rows) {
    const int count = band.bottom - band.top;
    if (count <= 0) continue;
    const uint8_t* source = frame.data + static_cast<ptrdiff_t>(band.top) * frame.stride;
    uint8_t* y = target.plane(0) + static_cast<ptrdiff_t>(band.top) * target.stride(0);
    // Chroma starts at band.top / 2, which is exact because every band begins on an even row.
    uint8_t* u = target.plane(1) + static_cast<ptrdiff_t>(band.top / 2) * target.stride(1);
    uint8_t* v = target.plane(2) + static_cast<ptrdiff_t>(band.top / 2) * target.stride(2);
    // libyuv names formats by their 32-bit word: "ARGB" is B,G,R,A in memory.
    const int result = rgb_order ? libyuv::ABGRToI420(source, frame.stride, y, target.stride(0), u, target.stride(1),
                                                      v, target.stride(2), frame.width, count)
                                 : libyuv::ARGBToI420(source, frame.stride, y, target.stride(0), u, target.stride(1),
                                                      v, target.stride(2), frame.width, count);
    // A failed band stops the conversion. The bands before it stay converted, and changed_ stays
    // empty.
    if (result != 0) return false;
  }
  if (!captured_) {
    changed_ = std::move(bands);
    return true;
  }
  const I420Picture& from = *captured_;
  I420Picture& picture = *pictures_[slot];
  // The whole slot is rescaled from captured_, so changed_ reports every row, however few rows
  // changed.
  const int scaled = libyuv::I420Scale(from.plane(0), from.stride(0), from.plane(1), from.stride(1), from.plane(2),
                                       from.stride(2), from.width(), from.height(), picture.plane(0),
                                       picture.stride(0), picture.plane(1), picture.stride(1), picture.plane(2),
                                       picture.stride(2), picture.width(), picture.height(), libyuv::kFilterBilinear);
  changed_ = {platform::RowBand{0, picture.height()}};
  return scaled == 0;
}

}  // namespace tarnels::mirror
