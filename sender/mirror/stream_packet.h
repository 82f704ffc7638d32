// Packets of the mirroring data connection: a 128-byte little-endian header
// followed by either the codec data record (SPS + PPS) or one frame's slices
// as 4-byte big-endian length + unit, and the framing that turns one encode
// call's Annex B output into those packets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace tarnels::mirror {

inline constexpr size_t kPacketHeaderSize = 128;
// Packet buffer allocated once per session; grows up to kMaxPacketSize for a
// rare huge frame, beyond which the frame is dropped with a log line.
inline constexpr size_t kPacketBufferSize = 2 * 1024 * 1024;
inline constexpr size_t kMaxPacketSize = 64 * 1024 * 1024;

enum class PayloadType : uint16_t { kVideo = 0, kCodec = 1 };
inline constexpr uint16_t kCodecSubtype = 0x0106;

// NTP-style time of a packet: whole seconds and a 1/2^32 fraction.
struct StreamTime {
  uint32_t seconds = 0;
  uint32_t fraction = 0;
};

// From a monotonic nanosecond count: fraction = microseconds * 4294.967296.
StreamTime StreamTimeFromNanoseconds(uint64_t nanoseconds);
StreamTime NowStreamTime();  // CLOCK_MONOTONIC

// Height of the picture's inner rectangle: int(W / (W / H)) in 32-bit float.
int InnerHeight(int width, int height);

void WritePacketHeader(std::span<uint8_t, kPacketHeaderSize> header, uint32_t payload_size, PayloadType type,
                       StreamTime time, int width, int height);

// One unit of Annex B output with its start code (3 or 4 bytes).
struct AnnexBUnit {
  std::span<const uint8_t> bytes;  // start code included
  size_t start_code_size = 0;
  std::span<const uint8_t> payload() const { return bytes.subspan(start_code_size); }
};

// Splits Annex B bytes at 00 00 01 / 00 00 00 01. Bytes before the first
// start code are ignored. A zero byte right before 00 00 01 counts as part of
// a four-byte start code.
std::vector<AnnexBUnit> SplitAnnexB(std::span<const uint8_t> annexb);

// H.264 decoder configuration record from an SPS and a PPS (without start
// codes). nullopt when the SPS is shorter than 4 bytes, either set is empty,
// or a length does not fit the record's 16-bit fields.
std::optional<std::vector<uint8_t>> BuildCodecRecord(std::span<const uint8_t> sps, std::span<const uint8_t> pps);

// Frames one encode call's output into packets and hands each finished packet
// to send (header + payload in one span, one call per packet). Owns the
// packet buffer; used by one thread.
class PacketFramer {
 public:
  using SendFn = std::function<bool(std::span<const uint8_t> packet)>;
  using ClockFn = std::function<StreamTime()>;

  explicit PacketFramer(ClockFn clock = NowStreamTime);

  struct Result {
    int codec_packets_sent = 0;
    bool codec_send_failed = false;  // the walk stopped there; nothing else was sent
    bool video_attempted = false;
    bool video_sent = false;
    bool frame_dropped = false;      // too large even for the grown buffer
  };

  Result Frame(std::span<const uint8_t> annexb, int width, int height, const SendFn& send);

  size_t buffer_size() const { return buffer_.size(); }

 private:
  bool EnsureCapacity(size_t packet_size);

  ClockFn clock_;
  std::vector<uint8_t> buffer_;
};

}  // namespace tarnels::mirror
