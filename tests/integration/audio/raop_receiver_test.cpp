// The reference receiver's parsers of sender input.
#include <gtest/gtest.h>

#include "receiver/raop/raop_receiver.h"

namespace receiver::raop {
namespace {

// The packet is a minimal valid header plus payload: byte 0x80 is version 2 with no padding,
// extension or CSRCs; 0x60 leaves the marker bit clear and gives payload type 96; timestamp bytes
// 00 00 03 C0 give 960; after the 4-byte SSRC (12 header bytes in all) the two bytes AA BB are the
// payload.
TEST(ParseRtp, HeaderFieldsAndBounds) {
  const std::vector<uint8_t> packet = {0x80, 0x60, 0x12, 0x34, 0, 0, 0x03, 0xC0, 0, 0, 0, 0, 0xAA, 0xBB};
  const auto parsed = ParseRtp(packet);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->payload_type, 96);
  EXPECT_FALSE(parsed->marker);
  EXPECT_EQ(parsed->sequence, 0x1234);
  EXPECT_EQ(parsed->timestamp, 960u);
  EXPECT_EQ(parsed->payload.size(), 2u);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Each bad packet has a header field that points past its data: 0x8F claims 15 CSRCs (60 bytes)
  // in 14 bytes, 0x90 sets the extension bit with a 0xFFFF-word length, and 0xA0 sets padding
  // whose last byte, 9, exceeds the 2 bytes after the header.
  const Case bad[] = {
      {"short", {0x80, 0x60, 0, 1}},
      {"version 1", {0x40, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"CSRC count beyond the end", {0x8F, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}},
      {"extension beyond the end", {0x90, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
      {"padding longer than the payload", {0xA0, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9}},
  };
  for (const Case& c : bad) EXPECT_FALSE(ParseRtp(c.bytes)) << c.name;
}

// The body "volume: -30.000000\r\n" is exactly 20 bytes, matching Content-Length, so the whole
// string is one complete request.
TEST(RtspRequests, CompleteLengthAndParse) {
  const std::string request =
      "SET_PARAMETER rtsp://127.0.0.1/41 RTSP/1.0\r\nCSeq: 5\r\nContent-Length: 20\r\n\r\nvolume: -30.000000\r\n";
  EXPECT_EQ(CompleteRequestLength(request), request.size());
  EXPECT_EQ(CompleteRequestLength(request.substr(0, request.size() - 1)), std::nullopt);
  // Bytes of a following request are not counted into this one's length.
  EXPECT_EQ(CompleteRequestLength(request + "OPTIONS"), request.size());
  const auto parsed = ParseRequest(request);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->method, "SET_PARAMETER");
  EXPECT_EQ(parsed->uri, "rtsp://127.0.0.1/41");
  EXPECT_EQ(parsed->cseq, 5);
  EXPECT_EQ(parsed->body, "volume: -30.000000\r\n");
  // A lying Content-Length is capped, never waited for beyond the limit.
  const std::string huge = "ANNOUNCE x RTSP/1.0\r\nContent-Length: 99999999999\r\n\r\n" + std::string(kMaxRequestBytes, 'a');
  // The buffer is longer than kMaxRequestBytes, so the unfinished body still yields the cap itself
  // rather than nullopt.
  EXPECT_EQ(CompleteRequestLength(huge), kMaxRequestBytes);
  EXPECT_FALSE(ParseRequest("GARBAGE\r\n\r\n"));
}

TEST(RaopReceiver, AnswersCarryCSeqAndTheAudioPort) {
  RaopReceiver receiver({});
  ASSERT_TRUE(receiver.Start());
  const auto setup = ParseRequest("SETUP rtsp://127.0.0.1/41/audio RTSP/1.0\r\nCSeq: 1\r\n\r\n");
  const std::string answer = receiver.Answer(*setup);
  EXPECT_NE(answer.find("CSeq: 1\r\n"), std::string::npos);
  // The SETUP answer names the receiver's real UDP audio port.
  EXPECT_NE(answer.find("server_port=" + std::to_string(receiver.audio_port()) + ";event_port="), std::string::npos);
  const auto volume =
      ParseRequest("SET_PARAMETER rtsp://127.0.0.1/41 RTSP/1.0\r\nCSeq: 2\r\n\r\nvolume: -12.500000\r\n");
  receiver.Answer(*volume);
  EXPECT_EQ(receiver.Volume(), -12.5f);
  receiver.Stop();
}

}  // namespace
}  // namespace receiver::raop
