/*
 * Checks the string helpers with tables of inputs, pinning their edge cases: empty text, empty
 * separators and missing markers.
 */
#include "app/services/system/text_utils.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using Pieces = std::vector<std::string>;

TEST(SplitText, Pieces) {
  struct Case {
    std::string text, separator;
    Pieces pieces;
  };
  // Empty pieces are kept, so n separators give n+1 pieces. An empty separator returns the text
  // whole, and "---" splits at its first "--", leaving "-c".
  const Case cases[] = {
      {"a|b|", "|", {"a", "b", ""}},
      {"abc", "|", {"abc"}},
      {"", "|", {""}},
      {"|", "|", {"", ""}},
      {"k|v\r\nk2|v2\r\n", "\r\n", {"k|v", "k2|v2", ""}},
      {"a--b---c", "--", {"a", "b", "-c"}},
      {"abc", "", {"abc"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitText(c.text, c.separator), c.pieces) << c.text;
}

TEST(JoinText, SeparatorOnlyBetweenNeighbours) {
  EXPECT_EQ(JoinText({"a", "b", ""}, '|'), "a|b|");
  EXPECT_EQ(JoinText({"a"}, '|'), "a");
  EXPECT_EQ(JoinText({}, '|'), "");
  // Splitting and joining again gives back the text, empty piece included.
  EXPECT_EQ(JoinText(SplitText("x|y||z", "|"), '|'), "x|y||z");
}

TEST(TrimChars, BothEnds) {
  EXPECT_EQ(TrimChars(" \t value \r\n", " \t\r\n"), "value");
  EXPECT_EQ(TrimChars("   ", " "), "");
  EXPECT_EQ(TrimChars("a b", " "), "a b");
  EXPECT_EQ(TrimChars("", " "), "");
}

TEST(ToLowerAscii, BytesOnly) {
  EXPECT_EQ(ToLowerAscii("Content-LENGTH: 12"), "content-length: 12");
  // Only ASCII letters change; the multibyte text comes back as it went in.
  EXPECT_EQ(ToLowerAscii("中文"), "中文");  // bytes above 0x7F stay in the C locale
}

TEST(TextBetween, Markers) {
  struct Case {
    std::string text, opening, closing;
    bool optional;
    std::string result;
  };
  // A missing closing marker gives "" unless it is optional, in which case the rest of the text is
  // taken. An empty opening marker starts at the beginning, and an empty closing marker runs to
  // the end.
  const Case cases[] = {
      {"<v>12</v>", "<v>", "</v>", false, "12"},
      {"<v>12", "<v>", "</v>", false, ""},
      {"<v>12", "<v>", "</v>", true, "12"},
      {"12</v>", "", "</v>", false, "12"},
      {"a=1;b=2", "b=", "", false, "2"},
      {"a=1", "x=", ";", true, ""},
      {"", "", "", true, ""},
      {"</v><v>3</v>", "<v>", "</v>", false, "3"},  // closing searched after the opening
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextBetween(c.text, c.opening, c.closing, c.optional), c.result) << c.text;
}

}  // namespace
}  // namespace vantrel
