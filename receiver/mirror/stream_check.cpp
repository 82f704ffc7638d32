/*
 * Checks one mirroring packet at a time against a fixed layout, using small little-endian readers
 * over raw bytes. CheckPacketHeader parses the 128-byte header with ParsePacketHeader and collects
 * every mismatch rather than stopping at the first. ParseCodecRecord and ParseVideoPayload each
 * return either parsed data or an error text. The units ParseVideoPayload yields feed ToAnnexB.
 */
#include "receiver/mirror/stream_check.h"

#include <cstring>

namespace receiver::mirror {
namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The four bytes are reinterpreted as an IEEE float through memcpy, which avoids aliasing a
// uint32_t as a float.
float LeFloat(const uint8_t* p) {
  const uint32_t image = Le32(p);
  float value;
  std::memcpy(&value, &image, sizeof value);
  return value;
}

bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

}  // namespace

PacketHeader ParsePacketHeader(std::span<const uint8_t, kHeaderSize> bytes) {
  const uint8_t* h = bytes.data();
  // Fields follow the header order: size at 0, type at 4, subtype at 6, fraction at 8 and seconds
  // at 12, all little-endian.
  return PacketHeader{Le32(h), Le16(h + 4), Le16(h + 6), Le32(h + 8), Le32(h + 12)};
}

int InnerHeight(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // volatile forces each step to be stored as a float, so no wider intermediate precision can
  // change the truncated result from the sender's single-precision one.
  volatile float aspect = static_cast<float>(width) / static_cast<float>(height);
  volatile float inner = static_cast<float>(width) / aspect;
  return static_cast<int>(inner);
}

std::vector<std::string> CheckPacketHeader(std::span<const uint8_t, kHeaderSize> bytes, int width, int height,
                                           std::optional<uint64_t> previous_time) {
  std::vector<std::string> problems;
  const uint8_t* h = bytes.data();
  const PacketHeader header = ParsePacketHeader(bytes);
  if (header.payload_size == 0) problems.push_back("payload size 0");
  if (header.payload_size > kMaxPayload) problems.push_back("payload size " + std::to_string(header.payload_size));
  // Only types 0 and 1 are accepted, and the expected subtype depends on the type: 0x0106 for type
  // 1, 0 otherwise.
  if (header.type > 1) problems.push_back("type " + std::to_string(header.type));
  const uint16_t wanted_subtype = header.type == 1 ? 0x0106 : 0;
  if (header.subtype != wanted_subtype) problems.push_back("bytes 6-7 " + std::to_string(header.subtype));
  // time() puts seconds above fraction, so seconds 2 with fraction 0 (8589934592) counts as later
  // than seconds 1 with fraction 0xFFFFFFFF. Equal times pass.
  if (previous_time && header.time() < *previous_time) problems.push_back("time went back");
  if (header.fraction == 0 && header.seconds == 0) problems.push_back("time stamp zero");
  auto check_float = [&](size_t offset, float expected) {
    const float value = LeFloat(h + offset);
    // The comparison is exact, with no tolerance, because the expected values are whole numbers
    // the sender writes directly.
    if (value != expected)
      problems.push_back("offset " + std::to_string(offset) + ": " + std::to_string(value) + " instead of " +
                         std::to_string(expected));
  };
  const int inner_height = InnerHeight(width, height);
  check_float(16, static_cast<float>(width));
  check_float(20, static_cast<float>(height));
  if (!AllZero(h + 24, 16)) problems.push_back("bytes 24-39 not zero");
  check_float(40, static_cast<float>(width));
  check_float(44, static_cast<float>(height));
  check_float(48, 0.0f);
  // Integer division happens before the float conversion: if the inner height were 1079 for a
  // height of 1080, the expected offset is (1)/2 = 0, not 0.5.
  check_float(52, static_cast<float>((height - inner_height) / 2));
  check_float(56, static_cast<float>(width));
  check_float(60, static_cast<float>(inner_height));
  if (!AllZero(h + 64, 64)) problems.push_back("bytes 64-127 not zero");
  return problems;
}

CodecRecordResult ParseCodecRecord(std::span<const uint8_t> p) {
  CodecRecordResult result;
  // Eleven bytes is the fixed part: 8 bytes before the SPS plus the PPS count and its 2-byte
  // length.
  if (p.size() < 11) {
    result.error = "codec record shorter than 11 bytes";
    return result;
  }
  if (p[0] != 1 || p[4] != 0xFF || p[5] != 0xE1) {
    result.error = "codec record version or count bytes wrong";
    return result;
  }
  // The SPS length is big-endian at bytes 6-7. Requiring at least 4 bytes keeps sps[0..3] readable
  // for the check below, and the +3 leaves room for the PPS count and length. For example, a
  // 4-byte SPS puts the PPS count at byte 12.
  const size_t sps_size = static_cast<size_t>(p[6]) << 8 | p[7];
  if (sps_size < 4 || 8 + sps_size + 3 > p.size()) {
    result.error = "SPS length " + std::to_string(sps_size) + " does not fit";
    return result;
  }
  CodecRecord record;
  record.sps.assign(p.begin() + 8, p.begin() + 8 + static_cast<std::ptrdiff_t>(sps_size));
  // The SPS must start with 0x67, and its next three bytes must repeat bytes 1-3 of the record.
  if (record.sps[0] != 0x67 || p[1] != record.sps[1] || p[2] != record.sps[2] || p[3] != record.sps[3]) {
    result.error = "SPS header or profile bytes wrong";
    return result;
  }
  const size_t at = 8 + sps_size;
  if (p[at] != 1) {
    result.error = "PPS count not 1";
    return result;
  }
  const size_t pps_size = static_cast<size_t>(p[at + 1]) << 8 | p[at + 2];
  // The PPS must end exactly at the payload's end, so trailing bytes are an error. A nonzero size
  // keeps pps[0] readable.
  if (pps_size == 0 || at + 3 + pps_size != p.size()) {
    result.error = "PPS length " + std::to_string(pps_size) + " does not match the payload";
    return result;
  }
  record.pps.assign(p.begin() + static_cast<std::ptrdiff_t>(at + 3), p.end());
  if (record.pps[0] != 0x68) {
    result.error = "PPS header byte wrong";
    return result;
  }
  result.record = std::move(record);
  return result;
}

VideoPayloadResult ParseVideoPayload(std::span<const uint8_t> p) {
  VideoPayloadResult result;
  size_t at = 0;
  // Example: 00 00 00 02 41 AA gives one unit {41 AA}. An empty payload skips the loop and is
  // reported as "no units".
  while (at < p.size()) {
    if (p.size() - at < 4) {
      result.error = "truncated unit length";
      return result;
    }
    const size_t length = static_cast<size_t>(p[at]) << 24 | static_cast<size_t>(p[at + 1]) << 16 |
                          static_cast<size_t>(p[at + 2]) << 8 | p[at + 3];
    at += 4;
    // Comparing against p.size() - at rather than at + length cannot overflow, whatever length the
    // 32-bit field holds.
    if (length == 0 || length > p.size() - at) {
      result.error = "unit length " + std::to_string(length) + " beyond the payload";
      return result;
    }
    if (p[at] != 0x41 && p[at] != 0x65) {
      result.error = "unit with NAL header " + std::to_string(p[at]);
      return result;
    }
    result.units.emplace_back(p.begin() + static_cast<std::ptrdiff_t>(at),
                              p.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  if (result.units.empty()) result.error = "no units";
  return result;
}

std::vector<uint8_t> ToAnnexB(const std::vector<std::vector<uint8_t>>& units) {
  std::vector<uint8_t> out;
  for (const auto& unit : units) {
    // Each unit gets a 4-byte start code, and the unit bytes are copied unchanged.
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

}  // namespace receiver::mirror
