// The reference receiver's strict readers of the mirroring stream.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "sender/mirror/bplist.h"
#include "sender/mirror/mirror_session.h"
#include "sender/mirror/stream_packet.h"
#include "receiver/mirror/bplist_reader.h"
#include "receiver/mirror/stream_check.h"

namespace {

using namespace receiver::mirror;
using Bytes = std::vector<uint8_t>;

// Headers come from the sender's own writer, so the receiver's checks are tested against real
// sender output. The stream time is fixed.
std::array<uint8_t, kHeaderSize> SenderHeader(uint32_t size, tarnels::mirror::PayloadType type, int w, int h) {
  std::array<uint8_t, kHeaderSize> header{};
  tarnels::mirror::WritePacketHeader(header, size, type, tarnels::mirror::StreamTime{100, 5}, w, h);
  return header;
}

// Copies the float's bytes in host order into a header field, replacing the value the writer put
// there.
void PutFloat(uint8_t* at, float value) { std::memcpy(at, &value, 4); }

TEST(ReceiverStreamCheck, HeadersFromTheSenderPass) {
  // The sizes include uneven ones, and both video and codec headers must pass with no previous
  // time given.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1920, 1080}, {1280, 720}, {1366, 768}, {1000, 333}}) {
    // An empty result means no fault was found.
    EXPECT_TRUE(CheckPacketHeader(SenderHeader(10, tarnels::mirror::PayloadType::kVideo, w, h), w, h, std::nullopt)
                    .empty())
        << w << "x" << h;
    EXPECT_TRUE(
        CheckPacketHeader(SenderHeader(10, tarnels::mirror::PayloadType::kCodec, w, h), w, h, std::nullopt).empty());
  }
}

struct HeaderFault {
  const char* name;
  std::function<void(uint8_t*)> damage;
  // Set only for the fault that lies in the timing, not in the header bytes.
  std::optional<uint64_t> previous_time;
};

TEST(ReceiverStreamCheck, EveryHeaderFieldIsChecked) {
  // Each fault changes one field or byte of an otherwise good header, and every one must be
  // reported. For "time went back" the header is left intact, and the fault is the previous time
  // passed in.
  const std::vector<HeaderFault> faults = {
      {"zero payload", [](uint8_t* h) { std::memset(h, 0, 4); }, std::nullopt},
      {"absurd payload", [](uint8_t* h) { h[3] = 0x7F; }, std::nullopt},
      {"type 2", [](uint8_t* h) { h[4] = 2; }, std::nullopt},
      {"subtype on video", [](uint8_t* h) { h[6] = 6; }, std::nullopt},
      {"time went back", [](uint8_t*) {}, (uint64_t{101} << 32)},
      {"width", [](uint8_t* h) { PutFloat(h + 16, 1280.0f); }, std::nullopt},
      {"height", [](uint8_t* h) { PutFloat(h + 20, 720.0f); }, std::nullopt},
      {"byte 30", [](uint8_t* h) { h[30] = 1; }, std::nullopt},
      {"second width", [](uint8_t* h) { PutFloat(h + 40, 1.0f); }, std::nullopt},
      {"second height", [](uint8_t* h) { PutFloat(h + 44, 1.0f); }, std::nullopt},
      {"inset x", [](uint8_t* h) { PutFloat(h + 48, 2.0f); }, std::nullopt},
      {"inset y", [](uint8_t* h) { PutFloat(h + 52, 2.0f); }, std::nullopt},
      {"inner width", [](uint8_t* h) { PutFloat(h + 56, 1.0f); }, std::nullopt},
      {"inner height", [](uint8_t* h) { PutFloat(h + 60, 1079.0f); }, std::nullopt},
      {"byte 127", [](uint8_t* h) { h[127] = 9; }, std::nullopt},
  };
  for (const HeaderFault& fault : faults) {
    // Each fault gets a new header, so earlier damage cannot cause a later report.
    auto header = SenderHeader(10, tarnels::mirror::PayloadType::kVideo, 1920, 1080);
    fault.damage(header.data());
    EXPECT_FALSE(CheckPacketHeader(header, 1920, 1080, fault.previous_time).empty()) << fault.name;
  }
}

TEST(ReceiverStreamCheck, CodecRecordFromTheSenderParses) {
  const Bytes sps = {0x67, 0x64, 0x00, 0x28, 0xAC};
  const Bytes pps = {0x68, 0xEE, 0x3C};
  const Bytes record = *tarnels::mirror::BuildCodecRecord(sps, pps);
  const CodecRecordResult parsed = ParseCodecRecord(record);
  ASSERT_TRUE(parsed.record) << parsed.error;
  EXPECT_EQ(parsed.record->sps, sps);
  EXPECT_EQ(parsed.record->pps, pps);

  // Every truncation and a few corruptions are refused without over-reading.
  for (size_t size = 0; size < record.size(); ++size)
    EXPECT_FALSE(ParseCodecRecord(std::span(record.data(), size)).record) << size;
  // Each corruption starts again from the good record, so only one byte differs at a time.
  Bytes bad = record;
  bad[7] = 0xFF;  // SPS length past the end
  EXPECT_FALSE(ParseCodecRecord(bad).record);
  bad = record;
  bad[5] = 0xE2;
  EXPECT_FALSE(ParseCodecRecord(bad).record);
  bad = record;
  // One extra byte after a valid record is also refused, so the record must fill its span exactly.
  bad.push_back(0);  // trailing byte
  EXPECT_FALSE(ParseCodecRecord(bad).record);
}

TEST(ReceiverStreamCheck, VideoPayloads) {
  struct Case {
    const char* name;
    Bytes payload;
    // The row's expected unit count, where 0 marks a payload that must be refused.
    size_t units;  // 0: must be refused
  };
  // As the rows show, each unit is led by a four-byte big-endian length. The first row is length 2
  // followed by two bytes, which makes one unit. A length of zero, a length past the end and a
  // short length field are refused.
  const std::vector<Case> cases = {
      {"one IDR", {0, 0, 0, 2, 0x65, 1}, 1},
      {"two slices", {0, 0, 0, 1, 0x65, 0, 0, 0, 2, 0x41, 7}, 2},
      {"length past the end", {0, 0, 0, 9, 0x65, 1}, 0},
      {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 0x65}, 0},
      {"truncated length", {0, 0, 0, 1, 0x65, 0, 0}, 0},
      {"zero length", {0, 0, 0, 0}, 0},
      {"SPS inside video data", {0, 0, 0, 2, 0x67, 1}, 0},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    const VideoPayloadResult result = ParseVideoPayload(c.payload);
    if (c.units == 0) {
      EXPECT_FALSE(result.error.empty()) << c.name;
    } else {
      EXPECT_TRUE(result.error.empty()) << c.name << ": " << result.error;
      EXPECT_EQ(result.units.size(), c.units) << c.name;
    }
  }
  // Each unit gets the four-byte start code 0, 0, 0, 1 before it, and nothing is placed between
  // units.
  EXPECT_EQ(ToAnnexB({{0x65, 1}, {0x41}}), (Bytes{0, 0, 0, 1, 0x65, 1, 0, 0, 0, 1, 0x41}));
}

TEST(ReceiverBplist, ReadsTheStreamSetupBody) {
  // The sender's stream setup body is read back by the receiver's reader. Values are looked up by
  // key in the result.
  const Bytes body = tarnels::mirror::StreamSetupBody("12345678");
  const BplistResult result = ReadBinaryPlist(body);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value["deviceId"], "12345678");
  EXPECT_EQ(result.value["latencyMs"], 16);
  EXPECT_EQ(result.value["sessionID"], 12345678);
  EXPECT_EQ(result.value["version"], "150.33");
  EXPECT_EQ(result.value["fpsInfo"].size(), 8u);
  // Entry 6 of timestampInfo is checked by index, so the array's order matters.
  EXPECT_EQ(result.value["timestampInfo"][6], "SndFr");
}

TEST(ReceiverBplist, KindsRoundTrip) {
  Plist::Dictionary tree;
  tree["t"] = true;
  tree["n"] = int32_t{-5};
  tree["r"] = 2.5;
  tree["d"] = std::vector<uint8_t>{0xDE, 0xAD};
  // 300 elements is more than the binary format's four-bit count can hold, so the longer length
  // form is exercised too.
  tree["a"] = Plist::Array(300, std::string("x"));
  const BplistResult result = ReadBinaryPlist(Plist::encodeBinaryPlist(tree));
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value["t"], true);
  EXPECT_EQ(result.value["n"], -5);
  EXPECT_EQ(result.value["r"], 2.5);
  // Data comes back as hex text under the key "data".
  EXPECT_EQ(result.value["d"]["data"], "DEAD");
  EXPECT_EQ(result.value["a"].size(), 300u);
}

TEST(ReceiverBplist, MalformedFilesAreErrorsNotCrashes) {
  // Every proper prefix of a good file must be refused.
  const Bytes good = tarnels::mirror::StreamSetupBody("12345678");
  // Every truncation.
  for (size_t size = 0; size < good.size(); ++size)
    EXPECT_FALSE(ReadBinaryPlist(std::span(good.data(), size)).ok) << size;
  // Every single-byte corruption either reads or is refused; none over-reads (ASan build).
  for (size_t at = 0; at < good.size(); ++at) {
    // Each byte position is overwritten with each of these four values in turn. Only reading
    // without over-reading is required, not a particular result.
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x0F}, uint8_t{0xDF}}) {
      Bytes bad = good;
      bad[at] = value;
      (void)ReadBinaryPlist(bad);
    }
  }
  // An array that holds itself is refused (bounded work).
  Bytes loop = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xAF, 0x10, 0x0F};
  for (int i = 0; i < 15; ++i) loop.push_back(0);  // 15 references to object 0
  loop.push_back(8);                                // offset table
  const size_t table = loop.size() - 1;
  for (int i = 0; i < 6; ++i) loop.push_back(0);
  loop.insert(loop.end(), {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  loop.push_back(static_cast<uint8_t>(table));
  const BplistResult result = ReadBinaryPlist(loop);
  // The array refers to itself, so reading must stop with an error rather than recurse without
  // end.
  EXPECT_FALSE(result.ok);
}

// A file of one-byte offsets and references: the objects in order, object 0 on top.
Bytes SmallBplist(const std::vector<Bytes>& objects) {
  // Offsets are stored as one byte each, so a file built here must stay under 256 bytes before its
  // trailer, or an offset wraps.
  Bytes file = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  Bytes offsets;
  for (const Bytes& object : objects) {
    offsets.push_back(static_cast<uint8_t>(file.size()));
    file.insert(file.end(), object.begin(), object.end());
  }
  const auto table = static_cast<uint8_t>(file.size());
  file.insert(file.end(), offsets.begin(), offsets.end());
  file.insert(file.end(), {0, 0, 0, 0, 0, 0, 1, 1});
  file.insert(file.end(), {0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(objects.size())});
  file.insert(file.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  file.insert(file.end(), {0, 0, 0, 0, 0, 0, 0, table});
  return file;
}

// Strings that hold U+0000 are refused with a text (libplist would stop the
// whole receiver if asked for one); the same file without it reads.
TEST(ReceiverBplist, StringsHoldingNulAreRefusedNotFatal) {
  // Object 0 is the dictionary, so its key and value are objects 1 and 2 in the order passed to
  // SmallBplist.
  const Bytes dictionary = {0xD1, 1, 2};
  const Bytes ascii_key = {0x51, 'k'};
  const Bytes utf16_a = {0x61, 0x00, 'a'};
  const Bytes utf16_a_nul = {0x62, 0x00, 'a', 0x00, 0x00};
  const Bytes utf16_k_nul = {0x62, 0x00, 'k', 0x00, 0x00};

  const BplistResult clean = ReadBinaryPlist(SmallBplist({dictionary, ascii_key, utf16_a}));
  ASSERT_TRUE(clean.ok) << clean.error;
  // The same layout without a NUL reads, so the refusals below come from the NUL alone.
  EXPECT_EQ(clean.value["k"], "a");

  const BplistResult in_value = ReadBinaryPlist(SmallBplist({dictionary, ascii_key, utf16_a_nul}));
  EXPECT_FALSE(in_value.ok);
  EXPECT_FALSE(in_value.error.empty());
  // A NUL in a key is refused just as one in a value is.
  const BplistResult in_key = ReadBinaryPlist(SmallBplist({dictionary, utf16_k_nul, utf16_a}));
  EXPECT_FALSE(in_key.ok);
}

}  // namespace
