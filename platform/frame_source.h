// Where the pictures of the screen device come from: one interface for the
// X11 damage source, the Wayland ScreenCast portal's PipeWire stream and the
// x11grab input, so the capture loop does not care which one it reads.
//
// A source is used from one thread only (the capture thread that opened or
// received it). It delivers a picture only when something changed; the
// caller paces and repeats.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace platform {

// Rows [top, bottom) of a picture.
struct RowBand {
  int top = 0;
  int bottom = 0;
  bool operator==(const RowBand&) const = default;
};

// Adds a band to a sorted list of disjoint bands, merging bands that overlap
// or lie closer than `merge_gap` rows (one larger read beats many small ones).
void AddRowBand(std::vector<RowBand>& bands, RowBand band, int merge_gap = 32);

// The pixel layouts a FrameView carries: packed 32-bit, one plane.
inline bool IsPacked32(AVPixelFormat format) {
  return format == AV_PIX_FMT_BGR0 || format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_RGB0 ||
         format == AV_PIX_FMT_RGBA;
}

// One captured picture, in memory the source owns; valid until the next
// Wait on the source.
struct FrameView {
  const uint8_t* data = nullptr;
  int stride = 0;  // bytes per row
  int width = 0;
  int height = 0;
  AVPixelFormat format = AV_PIX_FMT_NONE;  // packed 32-bit: BGR0, BGRA, RGB0 or RGBA
  // Rows that differ from the previous picture delivered; the whole picture
  // for the first one, after a size change, or when the source cannot tell.
  std::vector<RowBand> changed;
};

enum class FrameWait {
  kFrame,      // a new picture: see Frame()
  kUnchanged,  // the deadline passed and nothing changed
  kPaused,     // nothing to capture for now (a withdrawn window); try again
  kFailed,     // the source is gone for good (see Error())
};

// What a source did, for tests and benchmarks.
struct FrameSourceCounters {
  uint64_t grabs = 0;          // pictures read from the display server or stream
  uint64_t grabbed_rows = 0;   // rows those reads covered
  uint64_t change_events = 0;  // change notices received (damage events, stream buffers)
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Waits until the picture has changed, at the latest until `deadline`.
  virtual FrameWait Wait(std::chrono::steady_clock::time_point deadline) = 0;
  // The picture of the last kFrame.
  virtual const FrameView& Frame() const = 0;
  // Size of the pictures delivered next (0x0 while unknown).
  virtual int width() const = 0;
  virtual int height() const = 0;
  // What is captured, for the log.
  virtual std::string Describe() const = 0;
  // Why the source failed, for the log.
  virtual std::string Error() const { return {}; }
  virtual FrameSourceCounters Counters() const = 0;
};

}  // namespace platform
