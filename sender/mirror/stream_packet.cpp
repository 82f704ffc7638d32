/*
 * Builds the packets of the data connection. PacketFramer::Frame splits one encode call's Annex B
 * bytes with SplitAnnexB and gathers IDR and non-IDR slices as length-prefixed units behind the
 * header area of its own buffer. It turns each SPS + PPS pair into a codec packet through
 * BuildCodecRecord. WritePacketHeader fills the first 128 bytes of that same buffer just before
 * each send, with a StreamTime from the framer's clock. Codec and video packets share the buffer,
 * so a codec packet overwrites any slices gathered before it in the same call.
 */
#include "sender/mirror/stream_packet.h"

#include <time.h>

#include <cstring>

#include "sender/core/log.h"

namespace tarnels::mirror {
namespace {

// These are whole first bytes of a unit (forbidden bit, nal_ref_idc and type), so a unit matches
// only with exactly these reference bits.
constexpr uint8_t kNonIdrSlice = 0x41;
constexpr uint8_t kIdrSlice = 0x65;
constexpr uint8_t kSps = 0x67;
constexpr uint8_t kPps = 0x68;

void PutLe16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

void PutLe32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutFloat(uint8_t* out, float value) {
  uint32_t image = 0;
  std::memcpy(&image, &value, sizeof image);
  PutLe32(out, image);
}

void PutBe32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

// The fraction is microseconds scaled by 2^32 / 10^6. Example: 1.5 s = 1500000000 ns gives seconds
// 1 and 500000 us, so fraction 2147483648 (2^31); even 999999 us still fits in 32 bits.
StreamTime StreamTimeFromNanoseconds(uint64_t nanoseconds) {
  const uint64_t microseconds = (nanoseconds / 1000) % 1000000;
  return StreamTime{static_cast<uint32_t>(nanoseconds / 1000000000ULL),
                    static_cast<uint32_t>(static_cast<double>(microseconds) * 4294.967296)};
}

StreamTime NowStreamTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return StreamTimeFromNanoseconds(static_cast<uint64_t>(now.tv_sec) * 1000000000ULL +
                                   static_cast<uint64_t>(now.tv_nsec));
}

// Non-positive sizes give 0.
int InnerHeight(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // volatile keeps each division in 32-bit float, as the receiver computes it.
  volatile float aspect = static_cast<float>(width) / static_cast<float>(height);
  volatile float inner = static_cast<float>(width) / aspect;
  // The cast truncates, so a float result just under an integer counts as the lower one.
  return static_cast<int>(inner);
}

void WritePacketHeader(std::span<uint8_t, kPacketHeaderSize> header, uint32_t payload_size, PayloadType type,
                       StreamTime time, int width, int height) {
  // Bytes 24-39 and 64-127 are never written afterwards and stay zero.
  std::memset(header.data(), 0, header.size());
  uint8_t* h = header.data();
  PutLe32(h + 0, payload_size);
  PutLe16(h + 4, static_cast<uint16_t>(type));
  PutLe16(h + 6, type == PayloadType::kCodec ? kCodecSubtype : 0);
  PutLe32(h + 8, time.fraction);
  PutLe32(h + 12, time.seconds);
  PutFloat(h + 16, static_cast<float>(width));
  PutFloat(h + 20, static_cast<float>(height));
  // The inner width always equals the width, so the x offset at 48 is always 0. The y offset at 52
  // is half the height difference, rounded toward zero by integer division.
  const int inner_width = width;
  const int inner_height = InnerHeight(width, height);
  PutFloat(h + 40, static_cast<float>(width));
  PutFloat(h + 44, static_cast<float>(height));
  PutFloat(h + 48, static_cast<float>((width - inner_width) / 2));
  PutFloat(h + 52, static_cast<float>((height - inner_height) / 2));
  PutFloat(h + 56, static_cast<float>(inner_width));
  PutFloat(h + 60, static_cast<float>(inner_height));
}

std::vector<AnnexBUnit> SplitAnnexB(std::span<const uint8_t> annexb) {
  // Positions of the "00 00 01" of every start code.
  std::vector<size_t> marks;
  // After a match the scan jumps past all three bytes, so the 01 of one start code never begins
  // another.
  for (size_t i = 0; i + 3 <= annexb.size();) {
    if (annexb[i] == 0 && annexb[i + 1] == 0 && annexb[i + 2] == 1) {
      marks.push_back(i);
      i += 3;
    } else {
      ++i;
    }
  }
  std::vector<AnnexBUnit> units;
  for (size_t k = 0; k < marks.size(); ++k) {
    // A zero just before 00 00 01 makes it a four-byte start code, and the unit then starts one
    // byte earlier.
    const bool four = marks[k] > 0 && annexb[marks[k] - 1] == 0;
    const size_t begin = four ? marks[k] - 1 : marks[k];
    size_t end = annexb.size();
    // A unit runs up to the next start code. That code's leading zero is trimmed only when it lies
    // past this unit's own start code, so a unit is never shorter than its start code.
    if (k + 1 < marks.size()) {
      end = marks[k + 1];
      if (end > 0 && annexb[end - 1] == 0 && end - 1 >= marks[k] + 3) --end;  // next one's fourth byte
    }
    units.push_back(AnnexBUnit{annexb.subspan(begin, end - begin), four ? 4u : 3u});
  }
  return units;
}

std::optional<std::vector<uint8_t>> BuildCodecRecord(std::span<const uint8_t> sps, std::span<const uint8_t> pps) {
  if (sps.size() < 4 || pps.empty() || sps.size() > 0xFFFF || pps.size() > 0xFFFF) return std::nullopt;
  std::vector<uint8_t> record;
  record.reserve(sps.size() + pps.size() + 11);
  // Layout: version 1, then the SPS's profile, compatibility and level bytes, then 0xFF (4-byte
  // unit lengths) and 0xE1 (one SPS). Each set follows behind a 16-bit big-endian length, with a
  // count of 1 before the PPS, for 11 bytes plus both sets.
  record.insert(record.end(), {1, sps[1], sps[2], sps[3], 0xFF, 0xE1});
  record.push_back(static_cast<uint8_t>(sps.size() >> 8));
  record.push_back(static_cast<uint8_t>(sps.size()));
  record.insert(record.end(), sps.begin(), sps.end());
  record.push_back(1);
  record.push_back(static_cast<uint8_t>(pps.size() >> 8));
  record.push_back(static_cast<uint8_t>(pps.size()));
  record.insert(record.end(), pps.begin(), pps.end());
  return record;
}

// The buffer starts at kPacketBufferSize and only ever grows.
PacketFramer::PacketFramer(ClockFn clock) : clock_(std::move(clock)), buffer_(kPacketBufferSize) {}

bool PacketFramer::EnsureCapacity(size_t packet_size) {
  if (packet_size <= buffer_.size()) return true;
  if (packet_size > kMaxPacketSize) return false;
  LogAt("processVideoPacket", __LINE__, "------packet buffer grows from %zu to %zu bytes.", buffer_.size(),
        packet_size);
  // resize keeps the bytes already written, so slices gathered before the growth survive it.
  buffer_.resize(packet_size);
  return true;
}

PacketFramer::Result PacketFramer::Frame(std::span<const uint8_t> annexb, int width, int height,
                                         const SendFn& send) {
  Result result;
  // The header always takes the buffer's first kPacketHeaderSize bytes and is written last, once
  // the payload size is known.
  auto header = [this]() { return std::span<uint8_t, kPacketHeaderSize>(buffer_.data(), kPacketHeaderSize); };
  size_t payload_size = 0;
  // This points into annexb, so it is valid only during this call; it pairs with every later PPS
  // of the same call.
  std::optional<std::span<const uint8_t>> sps;

  for (const AnnexBUnit& unit : SplitAnnexB(annexb)) {
    const std::span<const uint8_t> nal = unit.payload();
    if (nal.empty()) continue;
    switch (nal[0]) {
      case kNonIdrSlice:
      case kIdrSlice: {
        // Each slice adds a 4-byte big-endian length plus its bytes after the payload already
        // gathered.
        const size_t needed = kPacketHeaderSize + payload_size + 4 + nal.size();
        if (!EnsureCapacity(needed)) {
          LogAt("processVideoPacket", __LINE__, "------frame of more than %zu bytes dropped.", kMaxPacketSize);
          result.frame_dropped = true;
          // Returning here sends nothing more from this call, including slices already gathered.
          return result;
        }
        uint8_t* out = buffer_.data() + kPacketHeaderSize + payload_size;
        PutBe32(out, static_cast<uint32_t>(nal.size()));
        std::memcpy(out + 4, nal.data(), nal.size());
        payload_size += 4 + nal.size();
        break;
      }
      case kSps:
        sps = nal;
        break;
      case kPps: {
        if (!sps) {
          LogAt("processVideoPacket", __LINE__, "------PPS without SPS skipped.");
          break;
        }
        const std::optional<std::vector<uint8_t>> record = BuildCodecRecord(*sps, nal);
        if (!record) {
          LogAt("processVideoPacket", __LINE__,
                "------parameter sets of %zu and %zu bytes do not fit the codec record; skipped.", sps->size(),
                nal.size());
          break;
        }
        EnsureCapacity(kPacketHeaderSize + record->size());  // at most 128 + 2 * 65535 + 11: always fits
        // The codec packet is built from offset 0 of the same buffer, overwriting any slices
        // gathered before this PPS.
        WritePacketHeader(header(), static_cast<uint32_t>(record->size()), PayloadType::kCodec, clock_(), width,
                          height);
        std::memcpy(buffer_.data() + kPacketHeaderSize, record->data(), record->size());
        // A failed codec send ends the call at once, so no later slice of this call is sent.
        if (!send(std::span<const uint8_t>(buffer_.data(), kPacketHeaderSize + record->size()))) {
          LogAt("processVideoPacket", __LINE__, "----------fail...");
          result.codec_send_failed = true;
          return result;
        }
        ++result.codec_packets_sent;
        payload_size = 0;  // the codec packet reused the buffer
        break;
      }
      default:
        break;  // SEI, delimiters and anything else are not sent
    }
  }

  // The video packet goes out only when at least one slice remains after the last codec packet;
  // its send result is reported and not retried.
  if (payload_size > 0) {
    WritePacketHeader(header(), static_cast<uint32_t>(payload_size), PayloadType::kVideo, clock_(), width, height);
    result.video_attempted = true;
    result.video_sent = send(std::span<const uint8_t>(buffer_.data(), kPacketHeaderSize + payload_size));
  }
  return result;
}

}  // namespace tarnels::mirror
