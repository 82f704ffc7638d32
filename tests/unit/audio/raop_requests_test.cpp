/*
 * Checks the request builders for the handshake against complete expected texts, byte for byte,
 * along with the helpers they rely on: the two volume body formats and the parser that takes the
 * audio server port from a SETUP answer. Each test runs a table of cases through one loop and
 * passes the case name or input to the failure message, so a mismatch names its row. The shared
 * peer supplies address, name and device id to every builder, which is why the expected texts
 * repeat those three values.
 */
#include "sender/audio/raop_requests.h"

#include <gtest/gtest.h>

namespace tarnels::audio {
namespace {

// Every builder below takes its address, name and device id from here; the device id appears with
// a 0x prefix in the X-Apple-Device-ID header.
const RaopPeer kPeer{"10.0.0.7", "zilo", "12345678"};

TEST(RaopRequests, HandshakeTextsAreExact) {
  struct Case {
    const char* name;
    std::string actual;
    std::string expected;
  };
  // The SDP body is built once so the ANNOUNCE case can take its Content-Length from sdp.size()
  // rather than a fixed number, and BuildAnnounceSdp is checked against the same text at the end.
  const std::string sdp =
      "v=0\r\no=AirTunes 41 0 IN IP4 10.0.0.7\r\ns=AirTunes\r\ni=zilo\r\nc=IN IP4 10.0.0.7\r\nt=0 0\r\n"
      "m=audio 0 RTP/AVP 96\r\na=rtpmap:96 mpeg4-generic/44100/2\r\n"
      "a=fmtp:96 mode=AAC-eld; constantDuration=480\r\na=min-latency:3750\r\na=max-latency:3750\r\n";
  // The CSeq passed to each builder appears as is in its CSeq header, and ANNOUNCE, which takes
  // none, carries CSeq 0. The keep-alive takes only the device id, and its DACP-ID and
  // Active-Remote values differ from those of the other requests. Bodies are counted exactly:
  // "volume\r\n" is 8 bytes, and "volume: -30.000000\r\n" is 8 + 10 + 2 = 20.
  const Case cases[] = {
      {"announce", BuildAnnounce(kPeer),
       "ANNOUNCE rtsp://10.0.0.7/11634020164747084845 RTSP/1.0\r\nX-Apple-Client-Name: zilo\r\nCSeq: 0\r\n"
       "X-Apple-Device-ID: 0x12345678\r\nDACP-ID: 5E6E15E7E01188D6\r\nActive-Remote: 3075194628\r\n"
       "Content-Type: application/sdp\r\nContent-Length: " +
           std::to_string(sdp.size()) + "\r\nUser-Agent: AirParrot /1.1\r\n\r\n" + sdp},
      {"audio setup", BuildAudioSetup(kPeer, 1, SoundFormat{48000, 1, 3}),
       "SETUP rtsp://10.0.0.7/41/audio RTSP/1.0\r\n"
       "Transport: RTP/AVP/UDP;unicast;mode=screen;timing_port=49944;x-events;control_port=56986;redundant=2\r\n"
       "CSeq: 1\r\nX-Apple-Device-ID: 0x12345678\r\nDACP-ID: 5E6E15E7E01188D6\r\nContent-Length: 0\r\n"
       "Active-Remote: 3075194628\r\nUser-Agent: AirParrot /1.1\r\n"
       "Audio-Tpye: sample_rate=48000;channels=1;sample_fmt=3\r\n\r\n"},
      {"video setup", BuildVideoSetup(kPeer, 2),
       "SETUP rtsp://10.0.0.7/41/video RTSP/1.0\r\nTransport: RTP/AVP/TCP;unicast;mode=record\r\nCSeq: 2\r\n"
       "X-Apple-Device-ID: 0x12345678\r\nDACP-ID: 5E6E15E7E01188D6\r\nContent-Length: 0\r\n"
       "Active-Remote: 3075194628\r\nUser-Agent: AirParrot /1.1\r\n\r\n"},
      {"record", BuildRecord(kPeer, 3),
       "RECORD rtsp://10.0.0.7/41 RTSP/1.0\r\nRange: npt=0-\r\nRTP-Info: seq=1920;rtptime=0\r\nCSeq: 3\r\n"
       "X-Apple-Device-ID: 0x12345678\r\nContent-Length: 0\r\nDACP-ID: 5E6E15E7E01188D6\r\n"
       "Active-Remote: 3075194628\r\nUser-Agent: AirParrot /1.1\r\n\r\n"},
      {"volume query", BuildVolumeQuery(kPeer, 4),
       "GET_PARAMETER rtsp://10.0.0.7/41 RTSP/1.0\r\nCSeq: 4\r\nX-Apple-Device-ID: 0x12345678\r\n"
       "DACP-ID: 5E6E15E7E01188D6\r\nActive-Remote: 3075194628\r\nContent-Type: text/parameters\r\n"
       "Content-Length: 8\r\nUser-Agent: AirParrot /1.1\r\n\r\nvolume\r\n"},
      {"initial volume", BuildInitialVolume(kPeer, 5, 30.0f),
       "SET_PARAMETER rtsp://10.0.0.7/41 RTSP/1.0\r\nCSeq: 5\r\nX-Apple-Device-ID: 0x12345678\r\n"
       "DACP-ID: 5E6E15E7E01188D6\r\nActive-Remote: 3075194628\r\nContent-Type: text/parameters\r\n"
       "Content-Length: 20\r\nUser-Agent: AirParrot /1.1\r\n\r\nvolume: -30.000000\r\n"},
      {"keep-alive", BuildKeepAlive("12345678", 999),
       "OPTIONS * RTSP/1.0\r\nCSeq: 999\r\nX-Apple-Device-ID: 0x12345678\r\nDACP-ID: 905720A4F70182A7\r\n"
       "Active-Remote: 2650381947\r\nContent-Length: 0\r\nUser-Agent: AirParrot /1.1\r\n\r\n"},
      {"teardown", BuildTeardown(kPeer, 7),
       "TEARDOWN rtsp://10.0.0.7/41 RTSP/1.0\r\nCSeq: 7\r\nX-Apple-Device-ID: 0x12345678\r\n"
       "User-Agent: AirParrot /1.1\r\n\r\n"},
  };
  // Each mismatch is tagged with its case name, and EXPECT_EQ does not stop the loop, so one run
  // reports every failing request.
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
  EXPECT_EQ(BuildAnnounceSdp(kPeer), sdp);
}

// Both bodies send the volume negated. The initial body keeps only the integer part and the change
// body keeps the fraction, so 12.5 gives -12.000000 and -12.500000.
TEST(RaopRequests, VolumeBodies) {
  struct Case {
    float volume;
    const char* initial;  // integer part only
    const char* change;   // "%f", at most 15 characters
  };
  // At 0.0 the change body still prints a minus sign, while the initial body prints 0.000000
  // without one; 0.5 truncates to 0 in the initial body. At 1e20 the initial body prints
  // -2147483520.000000 and the change body keeps only 15 characters before its CR LF.
  const Case cases[] = {
      {0.0f, "volume: 0.000000\r\n", "volume: -0.000000\r\n"},
      {0.5f, "volume: 0.000000\r\n", "volume: -0.500000\r\n"},
      {30.0f, "volume: -30.000000\r\n", "volume: -30.000000\r\n"},
      {12.5f, "volume: -12.000000\r\n", "volume: -12.500000\r\n"},
      {1e20f, "volume: -2147483520.000000\r\n", "volume: -100000002004087\r\n"},  // cut at 15 characters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InitialVolumeBody(c.volume), c.initial) << c.volume;
    EXPECT_EQ(VolumeChangeBody(c.volume), c.change) << c.volume;
  }
  // Content-Length counts the body with its CR LF.
  EXPECT_NE(BuildVolumeChange(kPeer, 9, 12.5f).find("Content-Length: 20\r\n"), std::string::npos);
  // For 0.5 the initial body is "volume: " (8) plus "0.000000" (8) plus CR LF (2), which gives 18.
  EXPECT_NE(BuildInitialVolume(kPeer, 9, 0.5f).find("Content-Length: 18\r\n"), std::string::npos);
}

// The parser must find server_port anywhere in the text, even without a status line or header
// name. It yields nullopt when the value is empty, 0 or out of range such as 99999, and when only
// event_port is present.
TEST(RaopRequests, AudioServerPort) {
  struct Case {
    const char* answer;
    std::optional<int> port;
  };
  const Case cases[] = {
      {"RTSP/1.0 200 OK\r\nTransport: RTP/AVP/UDP;server_port=6002;event_port=6003\r\n\r\n", 6002},
      {"RTSP/1.0 200 OK\r\nTransport: RTP/AVP/UDP;server_port=6002\r\n\r\n", 6002},
      {"server_port=6002;event_port=", 6002},
      {"RTSP/1.0 200 OK\r\n\r\n", std::nullopt},
      {"Transport: x;event_port=6003\r\n", std::nullopt},  // only an event port: no usable audio port
      {"server_port=;event_port=6003", std::nullopt},
      {"server_port=99999", std::nullopt},
      {"server_port=0", std::nullopt},
      {"server_port=", std::nullopt},
  };
  // Two optionals compare equal only when both are empty or both hold the same port.
  for (const Case& c : cases) EXPECT_EQ(ParseAudioServerPort(c.answer), c.port) << c.answer;
}

}  // namespace
}  // namespace tarnels::audio
