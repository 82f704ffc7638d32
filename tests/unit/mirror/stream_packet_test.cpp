/*
 * Checks the mirroring packet framer: splitting Annex B H.264 output at its start codes, building
 * the AVC decoder configuration record from an SPS and a PPS, writing the 128-byte little-endian
 * packet header, and turning one encode call's output into packets handed to a send callback. A
 * fixed clock keeps the header time fields predictable, and a recording callback either keeps each
 * packet or refuses it, so send failures can be driven. A table pairs encoder outputs with the
 * payloads and type fields they must produce, and further cases cover oversized frames and failed
 * sends.
 */
#include "sender/mirror/stream_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace tarnels::mirror;
using Bytes = std::vector<uint8_t>;

// Joins the byte pieces in the order given; used to assemble encoder output from start codes and
// units.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The splitter must accept both start code forms; the cases further down mix them within one
// stream.
const Bytes kStart4 = {0, 0, 0, 1};
const Bytes kStart3 = {0, 0, 1};

// A NAL unit: header byte then `size - 1` filler bytes (never a start code).
Bytes Nal(uint8_t header, size_t size, uint8_t fill = 0xAB) {
  // Byte 0 is the NAL header, e.g. 0x65 for IDR slices and 0x41 for P slices in the table below,
  // and the filler bytes carry no zero run that could be taken for a start code.
  Bytes nal(size, fill);
  nal[0] = header;
  return nal;
}

// Bytes 1 to 3 of this SPS are copied into positions 1 to 3 of the codec record, as the layout
// test below shows.
const Bytes kSps = {0x67, 0x64, 0x00, 0x28, 0xAC, 0xD9, 0x40};
const Bytes kPps = {0x68, 0xEB, 0xE3, 0xCB};

// The header fields are little-endian; the last byte is widened to uint32_t before the 24-bit
// shift so that a high bit cannot land in the sign bit of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// memcpy rereads the four bytes as a float without breaking aliasing rules, which is how the width
// and height fields are checked.
float LeFloat(const uint8_t* p) {
  const uint32_t image = Le32(p);
  float value;
  std::memcpy(&value, &image, sizeof value);
  return value;
}

// Records every packet the framer sends. Once fail_index packets have been kept, that call and
// every later one return false without recording, so fail_index = 0 refuses the first packet.
struct Sent {
  std::vector<Bytes> packets;
  bool fail_from = false;
  size_t fail_index = SIZE_MAX;
  PacketFramer::SendFn Fn() {
    return [this](std::span<const uint8_t> packet) {
      if (packets.size() >= fail_index) return false;
      packets.emplace_back(packet.begin(), packet.end());
      return true;
    };
  }
};

// Every header gets seconds 1234 and fraction 0x80000000, which is half a second in a 32-bit
// binary fraction, so results never depend on the real time.
PacketFramer FixedClockFramer() {
  return PacketFramer([] { return StreamTime{1234, 0x80000000u}; });
}

// The 4-byte start code is replaced by a 4-byte big-endian length, 0x0000012C = 300, so the
// payload is 304 bytes behind the 128-byte header, and both 16-bit type fields are 0 for video.
TEST(StreamPacket, IdrOf300BytesAfterFourByteStartCode) {
  PacketFramer framer = FixedClockFramer();
  Sent sent;
  const Bytes idr = Nal(0x65, 300);
  const auto result = framer.Frame(Concat({kStart4, idr}), 1920, 1080, sent.Fn());
  ASSERT_EQ(sent.packets.size(), 1u);
  EXPECT_TRUE(result.video_sent);
  const Bytes& packet = sent.packets[0];
  ASSERT_EQ(packet.size(), 128u + 304u);
  EXPECT_EQ(Le32(packet.data()), 304u);
  EXPECT_EQ(Le16(packet.data() + 4), 0);
  EXPECT_EQ(Le16(packet.data() + 6), 0);
  // This window straddles the length prefix and the NAL header byte, showing the length sits
  // directly before the unit.
  EXPECT_EQ(Bytes(packet.begin() + 128, packet.begin() + 133), (Bytes{0x00, 0x00, 0x01, 0x2C, 0x65}));
  EXPECT_EQ(Bytes(packet.begin() + 132, packet.end()), idr);
}

// Prefilling with 0xEE makes any byte the writer skips show up as nonzero in the zero-range
// checks.
TEST(StreamPacket, HeaderFields) {
  std::array<uint8_t, kPacketHeaderSize> header;
  header.fill(0xEE);
  WritePacketHeader(header, 77, PayloadType::kCodec, StreamTime{42, 0x12345678}, 1280, 720);
  EXPECT_EQ(Le32(&header[0]), 77u);
  EXPECT_EQ(Le16(&header[4]), 1);
  // Bytes 6 and 7 together read as 0x0106 little-endian, the value the framing table expects for
  // codec packets.
  EXPECT_EQ(header[6], 0x06);
  EXPECT_EQ(header[7], 0x01);
  // The fraction precedes the seconds in the header, unlike their order in StreamTime.
  EXPECT_EQ(Le32(&header[8]), 0x12345678u);
  EXPECT_EQ(Le32(&header[12]), 42u);
  EXPECT_EQ(LeFloat(&header[16]), 1280.0f);
  EXPECT_EQ(LeFloat(&header[20]), 720.0f);
  for (int i = 24; i < 40; ++i) EXPECT_EQ(header[i], 0) << i;
  EXPECT_EQ(LeFloat(&header[40]), 1280.0f);
  EXPECT_EQ(LeFloat(&header[44]), 720.0f);
  EXPECT_EQ(LeFloat(&header[48]), 0.0f);
  EXPECT_EQ(LeFloat(&header[52]), 0.0f);
  EXPECT_EQ(LeFloat(&header[56]), 1280.0f);
  EXPECT_EQ(LeFloat(&header[60]), 720.0f);
  for (int i = 64; i < 128; ++i) EXPECT_EQ(header[i], 0) << i;
}

// A width of 0 yields 0; for width 1366 and heights stepped by 7 the result may fall one line
// short through float rounding but never exceeds the height given.
TEST(StreamPacket, InnerHeight) {
  EXPECT_EQ(InnerHeight(1920, 1080), 1080);
  EXPECT_EQ(InnerHeight(1280, 720), 720);
  EXPECT_EQ(InnerHeight(0, 720), 0);
  // The float division can lose one line for some sizes; it never adds one.
  for (int h = 100; h < 1200; h += 7) {
    const int inner = InnerHeight(1366, h);
    EXPECT_TRUE(inner == h || inner == h - 1) << h;
  }
}

TEST(StreamPacket, TimeStampFromNanoseconds) {
  // The expected fractions are whole microseconds times 2^32 / 10^6, so the 123 ns and 999 ns
  // leftovers do not change the result.
  const StreamTime t = StreamTimeFromNanoseconds(5'500'000'123ULL);
  EXPECT_EQ(t.seconds, 5u);
  EXPECT_EQ(t.fraction, static_cast<uint32_t>(500000 * 4294.967296));
  EXPECT_EQ(StreamTimeFromNanoseconds(999'999'999ULL).fraction, static_cast<uint32_t>(999999 * 4294.967296));
}

TEST(StreamPacket, CodecRecordLayout) {
  const Bytes sps(kSps.begin(), kSps.end());
  const auto record = BuildCodecRecord(sps, kPps);
  ASSERT_TRUE(record);
  // Record layout: version 1, the three SPS bytes, 0xFF, 0xE1, a 16-bit big-endian SPS length (7),
  // the SPS, a count of 1, the PPS length (4), the PPS; hence 11 bytes beyond the two units.
  EXPECT_EQ(*record, Concat({{1, 0x64, 0x00, 0x28, 0xFF, 0xE1, 0x00, 0x07}, kSps, {1, 0x00, 0x04}, kPps}));
  EXPECT_EQ(record->size(), kSps.size() + kPps.size() + 11);

  // A short SPS, an empty PPS and a length over 65535 each make the builder return nothing, while
  // 300 bytes still fits in two length bytes.
  EXPECT_FALSE(BuildCodecRecord(Bytes{0x67, 0x64}, kPps)) << "SPS too short for profile and level";
  EXPECT_FALSE(BuildCodecRecord(kSps, Bytes{})) << "empty PPS";
  EXPECT_FALSE(BuildCodecRecord(Nal(0x67, 70000), kPps)) << "length beyond 16 bits";
  EXPECT_TRUE(BuildCodecRecord(Nal(0x67, 300), kPps)) << "longer than 255 still fits the 16-bit field";
}

// One encode call's output and the packets it must give.
struct FramingCase {
  const char* name;
  Bytes annexb;
  std::vector<Bytes> expected_payloads;  // in send order
  std::vector<uint16_t> expected_types;
};

TEST(StreamPacket, FramingTable) {
  const Bytes idr = Nal(0x65, 40);
  const Bytes slice2 = Nal(0x65, 20, 0xCD);
  const Bytes p_slice = Nal(0x41, 30);
  const Bytes sei = Nal(0x06, 12);
  const Bytes record = *BuildCodecRecord(kSps, kPps);
  // Each unit in a video payload is a 32-bit big-endian size followed by the unit itself.
  auto length_prefixed = [](const Bytes& nal) {
    return Concat({{static_cast<uint8_t>(nal.size() >> 24), static_cast<uint8_t>(nal.size() >> 16),
                    static_cast<uint8_t>(nal.size() >> 8), static_cast<uint8_t>(nal.size())},
                   nal});
  };
  // SPS and PPS become one codec packet (type 1) sent ahead of the video packet; all slices of one
  // call share a single video packet; SEI and unlisted headers are dropped; slices before the
  // codec record are not sent. The 0x25 header shares its low five bits with 0x65 yet is dropped,
  // so more than the type bits decides.
  const std::vector<FramingCase> cases = {
      {"first frame: SPS PPS SEI IDR", Concat({kStart4, kSps, kStart4, kPps, kStart4, sei, kStart4, idr}),
       {record, length_prefixed(idr)}, {1, 0}},
      {"SEI alone sends nothing", Concat({kStart4, sei}), {}, {}},
      {"three-byte start codes", Concat({kStart3, p_slice, kStart3, slice2}),
       {Concat({length_prefixed(p_slice), length_prefixed(slice2)})}, {0}},
      {"mixed start codes", Concat({kStart4, idr, kStart3, slice2}),
       {Concat({length_prefixed(idr), length_prefixed(slice2)})}, {0}},
      {"PPS without SPS is skipped", Concat({kStart4, kPps, kStart4, idr}), {length_prefixed(idr)}, {0}},
      {"slices before the PPS are not sent", Concat({kStart4, p_slice, kStart4, kSps, kStart4, kPps, kStart4, idr}),
       {record, length_prefixed(idr)}, {1, 0}},
      {"other NAL headers dropped", Concat({kStart4, Nal(0x09, 2), kStart4, Nal(0x25, 10), kStart4, p_slice}),
       {length_prefixed(p_slice)}, {0}},
      {"garbage before the first start code ignored", Concat({{0x65, 0x11}, kStart3, p_slice}),
       {length_prefixed(p_slice)}, {0}},
      {"no start code at all", Bytes{0x65, 1, 2, 3}, {}, {}},
      {"empty output", Bytes{}, {}, {}},
  };
  for (const FramingCase& c : cases) {
    // A fresh framer per case keeps SPS and PPS state from one case out of the next, which the
    // PPS-without-SPS case relies on.
    PacketFramer framer = FixedClockFramer();
    Sent sent;
    framer.Frame(c.annexb, 1920, 1080, sent.Fn());
    ASSERT_EQ(sent.packets.size(), c.expected_payloads.size()) << c.name;
    for (size_t i = 0; i < sent.packets.size(); ++i) {
      const Bytes& packet = sent.packets[i];
      EXPECT_EQ(Le32(packet.data()), c.expected_payloads[i].size()) << c.name;
      EXPECT_EQ(Le16(packet.data() + 4), c.expected_types[i]) << c.name;
      // Codec packets carry 0x0106 in the second 16-bit field and video packets 0.
      EXPECT_EQ(Le16(packet.data() + 6), c.expected_types[i] == 1 ? 0x0106 : 0) << c.name;
      EXPECT_EQ(Bytes(packet.begin() + 128, packet.end()), c.expected_payloads[i]) << c.name << " packet " << i;
    }
  }
}

// Refusing the codec packet ends the frame before the video packet is even tried.
TEST(StreamPacket, FailedCodecSendStopsTheFrame) {
  PacketFramer framer = FixedClockFramer();
  Sent sent;
  sent.fail_index = 0;
  const auto result = framer.Frame(Concat({kStart4, kSps, kStart4, kPps, kStart4, Nal(0x65, 50)}), 1920, 1080,
                                   sent.Fn());
  EXPECT_TRUE(result.codec_send_failed);
  EXPECT_FALSE(result.video_attempted);
}

// The result tells a refused video packet (attempted, not sent) apart from a frame that had no
// video.
TEST(StreamPacket, FailedVideoSendIsReported) {
  PacketFramer framer = FixedClockFramer();
  Sent sent;
  sent.fail_index = 0;
  const auto result = framer.Frame(Concat({kStart4, Nal(0x41, 50)}), 1920, 1080, sent.Fn());
  EXPECT_TRUE(result.video_attempted);
  EXPECT_FALSE(result.video_sent);
}

// A unit larger than the starting buffer still goes out whole in one packet: the tail bytes match,
// and the buffer has grown to at least the packet size.
TEST(StreamPacket, FrameLargerThanTheBufferGrowsIt) {
  PacketFramer framer = FixedClockFramer();
  Sent sent;
  const Bytes huge = Nal(0x65, kPacketBufferSize + 1000);
  const auto result = framer.Frame(Concat({kStart4, huge}), 1920, 1080, sent.Fn());
  EXPECT_TRUE(result.video_sent);
  ASSERT_EQ(sent.packets.size(), 1u);
  EXPECT_EQ(sent.packets[0].size(), 128 + 4 + huge.size());
  EXPECT_EQ(Bytes(sent.packets[0].end() - 16, sent.packets[0].end()), Bytes(huge.end() - 16, huge.end()));
  EXPECT_GE(framer.buffer_size(), sent.packets[0].size());
}

TEST(StreamPacket, FrameBeyondTheLimitIsDropped) {
  PacketFramer framer = FixedClockFramer();
  Sent sent;
  // A unit of kMaxPacketSize bytes plus the header and length prefix exceeds the limit, so the
  // frame is dropped unsent, and the framer still sends the next frame.
  const auto result = framer.Frame(Concat({kStart4, Nal(0x65, kMaxPacketSize)}), 1920, 1080, sent.Fn());
  EXPECT_TRUE(result.frame_dropped);
  EXPECT_TRUE(sent.packets.empty());
  // The next frame goes out normally.
  framer.Frame(Concat({kStart4, Nal(0x41, 10)}), 1920, 1080, sent.Fn());
  EXPECT_EQ(sent.packets.size(), 1u);
}

// Each unit ends just before the next start code, whichever length that code has, and
// start_code_size records 3 or 4 for each.
TEST(StreamPacket, SplitKeepsTrailingBytesOfUnits) {
  const Bytes annexb = Concat({kStart4, {0x67, 1, 2}, kStart3, {0x68, 3}, kStart4, {0x65, 9}});
  const auto units = SplitAnnexB(annexb);
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0].start_code_size, 4u);
  EXPECT_EQ(Bytes(units[0].payload().begin(), units[0].payload().end()), (Bytes{0x67, 1, 2}));
  EXPECT_EQ(units[1].start_code_size, 3u);
  EXPECT_EQ(Bytes(units[1].payload().begin(), units[1].payload().end()), (Bytes{0x68, 3}));
  EXPECT_EQ(units[2].start_code_size, 4u);
  EXPECT_EQ(Bytes(units[2].payload().begin(), units[2].payload().end()), (Bytes{0x65, 9}));
}

}  // namespace
