// The seam between screen capture/encoding and the mirroring stream session.
//
// The capture side owns the capture device, decoder, scaler and x264 encoder
// and the "CaptureScreen" thread; the stream session owns the connections to
// the receiver and the packet framing. The capture side calls these hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace tarnels::mirror {

struct VideoOutput {
  // Frames and sends one encode call's output: Annex B H.264 (units behind
  // 3- or 4-byte start codes, as x264 returns them, contiguous). Returns false
  // when sending failed; the caller then clears bvideook.
  std::function<bool(std::span<const uint8_t> annexb)> send_encoded;
  // Closes the session's connections to the receiver; called once by the
  // capture thread's clean-up.
  std::function<void()> close_connections;
};

}  // namespace tarnels::mirror
