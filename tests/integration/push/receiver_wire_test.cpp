// The reference receiver's reading of URLs, Content-Range values and framed
// messages: the test peer must be right for the other tests to mean anything.
#include <gtest/gtest.h>

#include "receiver/push/http_wire.h"

namespace receiver::push {
namespace {

TEST(ReceiverWireTest, PushedUrls) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    uint16_t port;
    const char* path;
  };
  const Case cases[] = {
      {"http://10.0.0.2:8080/a%20b.mp4", true, "10.0.0.2", 8080, "/a%20b.mp4"},
      {"http://localhost/x", true, "127.0.0.1", 80, "/x"},
      {"http://10.0.0.2", true, "10.0.0.2", 80, "/"},
      {"http://10.0.0.2:0/x", false, "", 0, ""},
      {"http://10.0.0.2:99999/x", false, "", 0, ""},
      {"https://10.0.0.2/x", false, "", 0, ""},
      {"http:///x", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseHttpUrl(c.url);
    // This is an ASSERT so that a case whose parse result disagrees stops before the lines below
    // dereference an empty optional.
    ASSERT_EQ(parsed.has_value(), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(parsed->host, c.host) << c.url;
    EXPECT_EQ(parsed->port, c.port) << c.url;
    EXPECT_EQ(parsed->path, c.path) << c.url;
  }
}

TEST(ReceiverWireTest, ContentRanges) {
  const auto range = ParseContentRange("bytes 65536-131071/300000");
  ASSERT_TRUE(range.has_value());
  EXPECT_EQ(range->first, 65536u);
  EXPECT_EQ(range->last, 131071u);
  EXPECT_EQ(range->total, 300000u);
  // The rejected values are a last below the first, a last equal to the total (so last must stay
  // under total), an unknown length "*", a missing total, a unit other than bytes, and empty text.
  for (const char* bad : {"bytes 5-4/10", "bytes 0-10/10", "bytes */10", "bytes 0-1", "items 0-1/2", ""})
    EXPECT_FALSE(ParseContentRange(bad).has_value()) << bad;
}

TEST(ReceiverWireTest, FramingAndFields) {
  WireFramer framer;
  std::vector<std::string> out;
  const std::string body = "Content-Location: http://h/a.mp4\r\nContent-URLID: 12\r\n";
  const std::string play = "POST /play HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // The first 30 bytes end inside the header block: the request line is 21 bytes and
  // "Content-Length: " takes it to 37. No message is complete yet, so nothing is emitted.
  framer.Append(play.substr(0, 30), out);
  EXPECT_TRUE(out.empty());
  // The rest of /play arrives together with a whole /stop message that has no Content-Length. The
  // first message is cut at its declared body length, and the second ends at its blank line.
  framer.Append(play.substr(30) + "POST /stop HTTP/1.1\r\n\r\n", out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], play);
  // Field names match without regard to case: the lowercase name here and the mixed-case name
  // below both find their values.
  EXPECT_EQ(FieldValue(MessageBody(out[0]), "content-location"), "http://h/a.mp4");
  EXPECT_EQ(FieldValue(MessageBody(out[0]), "Content-URLID"), "12");
  EXPECT_FALSE(FieldValue(out[1], "Content-Length").has_value());
}

}  // namespace
}  // namespace receiver::push
