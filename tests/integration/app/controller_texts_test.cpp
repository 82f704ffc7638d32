// Pure pieces of the controller: media URLs, receiver record texts.
#include <gtest/gtest.h>

#include "app/controller/cast_device_text.h"
#include "app/controller/media_url.h"

namespace vantrel {
namespace {

TEST(MediaUrlTest, NamesArePercentEncodedAsUtf8) {
  struct Case {
    std::string name;
    std::string encoded;
  };
  const Case cases[] = {
      {"clip.mp4", "clip.mp4"},
      {"my clip 视频.mp4", "my%20clip%20%E8%A7%86%E9%A2%91.mp4"},
      {"a+b&c=d?e#f%g.mkv", "a%2Bb%26c%3Dd%3Fe%23f%25g.mkv"},
      {"tilde~under_score-dash.ts", "tilde~under_score-dash.ts"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildMediaUrl("10.0.0.5", "8881", c.name), "http://10.0.0.5:8881/" + c.encoded);
}

// A name of 330 to 339 spaces turns each space into a three-byte "%20". The path after the prefix
// must stay a multiple of 3 so that no escape is split, and the URL must stay within
// kMaxMediaUrlBytes.
TEST(MediaUrlTest, LongUrlsAreCutAtAWholeEscape) {
  for (std::size_t spaces = 330; spaces < 340; ++spaces) {
    const std::string url = BuildMediaUrl("10.0.0.5", "8880", std::string(spaces, ' '));
    EXPECT_LE(url.size(), kMaxMediaUrlBytes);
    EXPECT_EQ((url.size() - std::string("http://10.0.0.5:8880/").size()) % 3, 0u) << url.size();
  }
}

TEST(CastDeviceTextTest, FieldsAndNames) {
  CastDevice device{};
  std::string full(32, 'n');
  full.copy(device.displayName, 32);
  std::string("10.0.0.2").copy(device.ip, 16);
  device.raopPort = 5000;
  device.airplayPort = 7000;
  EXPECT_EQ(DisplayName(device), full);  // a full field has no terminating zero
  EXPECT_TRUE(SameReceiver(device, "10.0.0.2", 5000, 7000));
  EXPECT_FALSE(SameReceiver(device, "10.0.0.2", 5000, 7001));
  EXPECT_FALSE(SameReceiver(device, "10.0.0.20", 5000, 7000));

  EXPECT_EQ(DisplayableUtf8("ok \xE8\xA7\x86"), "ok \xE8\xA7\x86");
  EXPECT_EQ(DisplayableUtf8("cut \xE8\xA7"), "cut ");                      // cut at the end
  EXPECT_EQ(DisplayableUtf8("bad \xFF x"), "bad \xEF\xBF\xBD x");         // invalid byte
  EXPECT_EQ(DisplayableUtf8("over \xC0\xAF"), "over \xEF\xBF\xBD\xEF\xBF\xBD");  // overlong form
}

}  // namespace
}  // namespace vantrel
