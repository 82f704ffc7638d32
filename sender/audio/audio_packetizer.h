// processAudioPacket: captured PCM → 480-sample frames → AAC-ELD → RTP.
//
// Captured bytes wait in a fixed 16384-byte accumulator until a whole frame
// (1920 bytes: 480 samples × 2 channels × 2 bytes) is there; each frame is
// encoded and its access unit leaves at once as one RTP packet. No allocation
// on this path.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "sender/audio/aac_eld_encoder.h"
#include "sender/audio/rtp_packet.h"

namespace tarnels::audio {

class AudioPacketizer {
 public:
  static constexpr size_t kAccumulatorBytes = 16384;
  static constexpr size_t kOutputBytes = 2048;

  // Sends one datagram; true when it went out.
  using SendPacket = std::function<bool(std::span<const uint8_t> datagram)>;

  AudioPacketizer(FrameEncoder& encoder, RtpClock& clock, SendPacket send);

  struct Outcome {
    int packets_sent = 0;
    bool send_failed = false;  // some send of this call failed
    bool dropped = false;      // the packet did not fit and was dropped whole
  };
  Outcome Process(std::span<const uint8_t> pcm);

  size_t Buffered() const { return fill_; }

 private:
  FrameEncoder& encoder_;
  RtpClock& clock_;
  SendPacket send_;
  size_t frame_bytes_;
  size_t fill_ = 0;
  std::array<uint8_t, kAccumulatorBytes> accumulator_{};
  std::array<uint8_t, kRtpHeaderBytes + kOutputBytes> datagram_{};
};

}  // namespace tarnels::audio
