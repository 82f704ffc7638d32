#include "sender/audio/rtp_packet.h"

namespace tarnels::audio {

std::array<uint8_t, kRtpHeaderBytes> BuildRtpHeader(uint16_t sequence, uint32_t timestamp) {
  return {0x80,
          kRtpPayloadType,
          static_cast<uint8_t>(sequence >> 8),
          static_cast<uint8_t>(sequence),
          static_cast<uint8_t>(timestamp >> 24),
          static_cast<uint8_t>(timestamp >> 16),
          static_cast<uint8_t>(timestamp >> 8),
          static_cast<uint8_t>(timestamp),
          0,
          0,
          0,
          0};
}

RtpClock::Stamp RtpClock::Advance() {
  // Only the audio capture thread advances the clock while it runs; the
  // atomics keep the hand-over between sessions well defined.
  const uint32_t sequence = packed_sequence_.fetch_add(1) + 1;
  const uint32_t timestamp = timestamp_.fetch_add(kSamplesPerFrame) + kSamplesPerFrame;
  return {static_cast<uint16_t>(sequence), timestamp};
}

void RtpClock::Reset(uint16_t sequence, uint32_t timestamp) {
  packed_sequence_ = sequence;
  timestamp_ = timestamp;
}

}  // namespace tarnels::audio
