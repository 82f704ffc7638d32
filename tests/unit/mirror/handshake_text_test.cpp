// Request texts of the mirroring handshake and the readers of its answers.
#include <gtest/gtest.h>

#include "sender/core/cast_device.h"
#include "sender/mirror/mirror_session.h"

namespace {

using namespace tarnels::mirror;
using tarnels::CastDevice;

// Builds the sender record whose four fields reappear verbatim in the expected request headers, so
// each header value can be traced back to one field here.
CastDevice Sender() {
  CastDevice device{};
  tarnels::CopyField(device.ip, "127.0.0.1");
  tarnels::CopyField(device.name, "Qinlu2017");
  tarnels::CopyField(device.deviceId, "12345678");
  tarnels::CopyField(device.displayName, "zilo");
  return device;
}

// Each request is compared byte for byte, CRLF line ends and the closing blank line included; the
// MAC and event port passed in appear unchanged, and the setup request's Content-Length carries
// the size argument, 262 here.
TEST(HandshakeText, Requests) {
  EXPECT_EQ(StreamRequest(Sender(), "0A:1B:2C:3D:4E:5F", 52299),
            "GET /stream RTSP/1.0\r\nX-Apple-Device-ID: 12345678\r\nX-Apple-Device-Name: zilo\r\n"
            "X-Apple-ProtocolVersion: 0\r\nX-Apple-Client-Name: Qinlu2017\r\nX-Apple-Device-Mac: 0A:1B:2C:3D:4E:5F\r\n"
            "X-Apple-User-ID: \r\neventPort: 52299\r\nContent-Length: 0\r\nKorda: sundrel\r\n\r\n");
  EXPECT_EQ(InfoRequest(),
            "GET /info RTSP/1.0\r\nX-Apple-ProtocolVersion: 0\r\nDACP-ID: X8436J92K982TS0\r\n"
            "Active-Remote: 4192837465\r\nUser-Agent: AirPlay/310.17\r\n\r\n");
  EXPECT_EQ(StreamXmlRequest(Sender()),
            "GET /stream.xml HTTP/1.1\r\nX-Apple-Device-ID: 12345678\r\nX-Apple-Device-Name: zilo\r\n"
            "X-Apple-ProtocolVersion: 0\r\nX-Apple-Client-Name: Qinlu2017\r\nUser-Agent: AirParrot /1.1\r\n"
            "Kordapc: Vantrelpc/1.0\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(StreamSetupRequest(Sender(), 262),
            "POST /stream HTTP/1.1\r\nX-Apple-Device-ID: 12345678\r\nContent-Type: application/octet-stream\r\n"
            "X-Apple-Client-Name: Qinlu2017\r\nContent-Length: 262\r\nUser-Agent: Vantrel/1.0\r\n"
            "Korda: sundrel\r\n\r\n");
}

TEST(HandshakeText, MirrorPortFromStreamAnswer) {
  // Only a complete integer element with a port in range yields a value: a missing closing tag,
  // non-digits, 0, 70000 and a number too long for any integer type all give no port rather than a
  // clamped or wrapped one.
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"RTSP/1.0 200 OK\r\n\r\n<dict><key>port</key><integer>7200</integer></dict>", 7200},
      {"RTSP/1.0 200 OK\r\n\r\n", std::nullopt},
      {"", std::nullopt},
      {"<integer>7200", std::nullopt},
      {"<integer>abc</integer>", std::nullopt},
      {"<integer>0</integer>", std::nullopt},
      {"<integer>70000</integer>", std::nullopt},
      {"<integer>12345678901234567890</integer>", std::nullopt},
  };
  for (const auto& [answer, port] : cases) EXPECT_EQ(MirrorPortFromAnswer(answer), port) << answer;
}

TEST(HandshakeText, PictureSizeFromInfoAndStreamXml) {
  const std::string body =
      "<plist><dict><key>widthPixels</key><integer>1280</integer>"
      "<key>heightPixels</key><integer>720</integer></dict></plist>";
  // The content type is matched without regard to case, so the upper-case plist type still parses,
  // while the plain XML type at the next call leaves the width unset.
  PictureSize size = PictureSizeFromInfo("RTSP/1.0 200 OK\r\nContent-Type: TEXT/X-APPLE-PLIST+XML\r\n\r\n" + body);
  EXPECT_EQ(size.width, 1280);
  EXPECT_EQ(size.height, 720);
  size = PictureSizeFromInfo("RTSP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n" + body);
  EXPECT_FALSE(size.width);
  // Each dimension is validated on its own: the width of 99999 is rejected while the height of 600
  // from the same body is kept.
  size = PictureSizeFromInfo(
      "RTSP/1.0 200 OK\r\nContent-Type: text/x-apple-plist+xml\r\n\r\n<key>widthPixels</key><integer>99999</integer>"
      "<key>heightPixels</key><integer>600</integer>");
  EXPECT_FALSE(size.width) << "absurd width ignored";
  EXPECT_EQ(size.height, 600);

  // The stream XML reader looks for the shorter width and height keys, and a body without the
  // width key leaves only that field empty.
  size = PictureSizeFromStreamXml("<key>width</key><integer>1600</integer><key>height</key><integer>900</integer>");
  EXPECT_EQ(size.width, 1600);
  EXPECT_EQ(size.height, 900);
  size = PictureSizeFromStreamXml("<key>height</key><integer>900</integer>");
  EXPECT_FALSE(size.width);
  EXPECT_EQ(size.height, 900);
}

}  // namespace
