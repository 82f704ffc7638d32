/*
 * Tests GetXmlValue, which copies the text between an opening and a closing marker into a bounded
 * buffer, and the round trip from UTF-8 to GBK to wide strings and back.
 */
#include "sender/core/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarnels {
namespace {

TEST(GetXmlValue, BoundsAndMarkers) {
  struct Case {
    const char* text;
    const char* opening;
    const char* closing;
    unsigned out_size;
    int result;
    const char* value;
  };
  // A value is accepted only if it fits with its terminator: four digits fit a 5-byte buffer, five
  // do not. On any failure the result is -1 and the buffer reads as empty.
  const Case cases[] = {
      {"Content-Type: text/plain\r\n", "Content-Type: ", "\r\n", 64, 0, "text/plain"},
      {"<integer>1280</integer>", "<integer>", "</integer>", 5, 0, "1280"},  // outSize - 1 fits
      {"<integer>12800</integer>", "<integer>", "</integer>", 5, -1, ""},    // exactly outSize fails
      {"no marker here", "<integer>", "</integer>", 64, -1, ""},
      {"<integer>5", "<integer>", "</integer>", 64, -1, ""},
      {"<a>x<a>", "<a>", "<a>", 64, -1, ""},  // closing is searched from the opening itself: overlap fails
  };
  for (const Case& c : cases) {
    char out[64] = {};
    EXPECT_EQ(GetXmlValue(c.text, c.opening, c.closing, out, c.out_size), c.result) << c.text;
    EXPECT_STREQ(out, c.value) << c.text;
  }
  char out[8] = {};
  // A null text or a null output buffer fails instead of being read.
  EXPECT_EQ(GetXmlValue(nullptr, "a", "b", out, 8), -1);
  EXPECT_EQ(GetXmlValue("ab", "a", "b", nullptr, 8), -1);
}

TEST(TextConversion, GbkRoundTrip) {
  auto gbk = Utf8ToGbk("中文 name");
  ASSERT_NE(gbk, nullptr);
  EXPECT_STREQ(gbk.get(), "\xD6\xD0\xCE\xC4 name");
  auto wide = AnsiToUnicode(gbk.get());
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::wstring(wide.get()), L"中文 name");
  auto back = UnicodeToAnsi(wide.get());
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back.get(), gbk.get());
  // Input that is not valid UTF-8 gives a null result, and so does a null wide string.
  EXPECT_EQ(Utf8ToGbk("\xff\xfe broken"), nullptr);
  EXPECT_EQ(UnicodeToAnsi(nullptr), nullptr);
}

}  // namespace
}  // namespace tarnels
