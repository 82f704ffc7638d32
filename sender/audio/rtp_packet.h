// RTP framing of the AAC-ELD access units: 12-byte header, payload type 96,
// SSRC 0, no marker, and the library-wide sequence number and timestamp.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tarnels::audio {

inline constexpr size_t kRtpHeaderBytes = 12;
inline constexpr uint8_t kRtpPayloadType = 96;
inline constexpr uint32_t kSamplesPerFrame = 480;

std::array<uint8_t, kRtpHeaderBytes> BuildRtpHeader(uint16_t sequence, uint32_t timestamp);

// Sequence number and timestamp that carry over from one session to the next
// for the life of the engine: 0 and 480 at first, so the first packet carries
// sequence 1 and timestamp 960.
class RtpClock {
 public:
  struct Stamp {
    uint16_t sequence;
    uint32_t timestamp;
  };
  // Advances both (sequence by 1, timestamp by 480) and returns the new values.
  Stamp Advance();
  void Reset(uint16_t sequence, uint32_t timestamp);  // tests only

 private:
  std::atomic<uint32_t> packed_sequence_{0};
  std::atomic<uint32_t> timestamp_{kSamplesPerFrame};
};

}  // namespace tarnels::audio
