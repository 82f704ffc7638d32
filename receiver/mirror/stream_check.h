// Strict reading of the mirroring packet stream: the 128-byte header, the
// codec data record and the length-prefixed video payload. Pure functions
// over byte spans; every length is checked before use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace receiver::mirror {

inline constexpr size_t kHeaderSize = 128;
// Larger payloads are treated as a broken stream.
inline constexpr uint32_t kMaxPayload = 16 * 1024 * 1024;

struct PacketHeader {
  uint32_t payload_size = 0;
  uint16_t type = 0;
  uint16_t subtype = 0;
  uint32_t fraction = 0;
  uint32_t seconds = 0;
  uint64_t time() const { return (static_cast<uint64_t>(seconds) << 32) | fraction; }
};

PacketHeader ParsePacketHeader(std::span<const uint8_t, kHeaderSize> bytes);

// Height of the inner rectangle as the sender computes it: int(W / (W / H)) in float.
int InnerHeight(int width, int height);

// Every way the header differs from the layout for a picture of width x
// height; previous_time is the time stamp of the packet before (non-decreasing).
std::vector<std::string> CheckPacketHeader(std::span<const uint8_t, kHeaderSize> bytes, int width, int height,
                                           std::optional<uint64_t> previous_time);

struct CodecRecord {
  std::vector<uint8_t> sps;
  std::vector<uint8_t> pps;
};
struct CodecRecordResult {
  std::optional<CodecRecord> record;
  std::string error;
};
CodecRecordResult ParseCodecRecord(std::span<const uint8_t> payload);

struct VideoPayloadResult {
  std::vector<std::vector<uint8_t>> units;  // without length prefixes
  std::string error;                        // empty when well formed
};
// Units behind 4-byte big-endian lengths, exactly covering the payload; each
// must be a slice (NAL header 0x41 or 0x65).
VideoPayloadResult ParseVideoPayload(std::span<const uint8_t> payload);

// Units behind four-byte start codes.
std::vector<uint8_t> ToAnnexB(const std::vector<std::vector<uint8_t>>& units);

}  // namespace receiver::mirror
