/*
 * Tests ParseRequest, which parses as much of a request text as has arrived and returns a
 * ParseOutcome. The outcome reports the stage reached as a ParseState, any refusal as a
 * ParseRefusal, and the fields found as a CRequest. The file also covers HeadScanner, which finds
 * where the head ends, and the number helpers PercentDecode and LeadingDecimal64.
 */
#include "app/mediaserver/request.h"

#include <gtest/gtest.h>

#include <string>

namespace mediaserver {
namespace {

TEST(ParseRequest, RequestLineForms) {
  struct Case {
    std::string text;
    std::string method, target, version, query;
    bool has_version, script;
  };
  // Without a version, the target is percent-decoded, and anything after the first '?' is kept raw
  // in query and marks a script. The split comes before decoding, so an encoded %3F stays in the
  // path. Trailing tabs are trimmed, but a trailing space starts an empty version, and a first
  // line without a space still completes with nothing parsed.
  const Case cases[] = {
      // With a version the named target is not used: the chosen file is served.
      {"GET /anything HTTP/1.1\r\n\r\n", "GET", "", "HTTP/1.1", "", true, false},
      {"GET /a?b=1 HTTP/1.1\r\n\r\n", "GET", "", "HTTP/1.1", "", true, false},
      {"GET    /x    HTTP/1.0\r\n\r\n", "GET", "", "HTTP/1.0", "", true, false},
      {"GET /folder/file.mp4\r\n\r\n", "GET", "/folder/file.mp4", "", "", false, false},
      {"GET /file.mp4\t\t\r\n\r\n", "GET", "/file.mp4", "", "", false, false},
      {"GET /file.mp4   \r\n\r\n", "GET", "", "", "", true, false},  // a space: an (empty) version
      {"GET /a%20b%2Fc%%d+e\r\n\r\n", "GET", "/a b/c%d+e", "", "", false, false},
      {"GET /cgi?x=%41&y\r\n\r\n", "GET", "/cgi", "", "x=%41&y", false, true},
      {"GET /%3Fnot-a-query\r\n\r\n", "GET", "/?not-a-query", "", "", false, false},
      {"NOSPACE\r\n\r\n", "", "", "", "", false, false},
      {"\r\n", "", "", "", "", false, false},  // an empty first line ends the head
      {"get\r/x\r\n\r\n", "", "", "", "", false, false},  // CR is dropped, not a separator
      {"GET /x\n\n", "GET", "/x", "", "", false, false},  // bare LF lines
  };
  for (const Case& c : cases) {
    const ParseOutcome outcome = ParseRequest(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outcome.state, ParseState::kComplete);
    EXPECT_EQ(outcome.refusal, ParseRefusal::kNone);
    EXPECT_EQ(outcome.request.method, c.method);
    EXPECT_EQ(outcome.request.target, c.target);
    EXPECT_EQ(outcome.request.version, c.version);
    EXPECT_EQ(outcome.request.query, c.query);
    EXPECT_EQ(outcome.request.has_version, c.has_version);
    EXPECT_EQ(outcome.request.script, c.script);
  }
}

TEST(ParseRequest, HeadersAreLowerCasedAndRepeatsJoined) {
  // Header names are lower-cased and can be looked up in any case. Leading spaces of a value are
  // dropped, and the value is everything after the first colon. Repeated names are joined with no
  // separator, so 1 and 2 give "12". A line with no colon is dropped, leaving four headers.
  const ParseOutcome outcome = ParseRequest(
      "GET / HTTP/1.1\r\nRange:  bytes=5-\r\nX-A: 1\r\nx-a: 2\r\nno colon here\r\nEmpty:\r\nA:b:c\r\n\r\n");
  ASSERT_EQ(outcome.state, ParseState::kComplete);
  const CRequest& request = outcome.request;
  ASSERT_NE(request.Header("RANGE"), nullptr);
  EXPECT_EQ(*request.Header("Range"), "bytes=5-");
  EXPECT_EQ(*request.Header("x-a"), "12");
  EXPECT_EQ(*request.Header("empty"), "");
  EXPECT_EQ(*request.Header("a"), "b:c");
  EXPECT_EQ(request.Header("no colon here"), nullptr);
  EXPECT_EQ(request.headers.size(), 4u);
}

TEST(ParseRequest, StatesAndBody) {
  struct Case {
    std::string text;
    ParseState state;
    ParseRefusal refusal;
    std::string body;
  };
  // No line end means kRequestLine, no blank line means kHeaders, and a body shorter than its
  // Content-Length means kBody. Bytes past the declared length are left out of the body, and "2x"
  // still gives 2. A negative length is refused as bad, and 65537 or an overflowing value as too
  // large.
  const Case cases[] = {
      {"", ParseState::kRequestLine, ParseRefusal::kNone, ""},
      {"GET / HT", ParseState::kRequestLine, ParseRefusal::kNone, ""},
      {"GET / HTTP/1.0\r\n", ParseState::kHeaders, ParseRefusal::kNone, ""},
      {"GET / HTTP/1.0\r\nHost: x\r\n", ParseState::kHeaders, ParseRefusal::kNone, ""},
      {"POST / HTTP/1.0\r\nContent-Length: 5\r\n\r\nab", ParseState::kBody, ParseRefusal::kNone, ""},
      {"POST / HTTP/1.0\r\nContent-Length: 5\r\n\r\nabcdefgh", ParseState::kComplete, ParseRefusal::kNone, "abcde"},
      {"POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", ParseState::kComplete, ParseRefusal::kNone, ""},
      {"POST / HTTP/1.0\r\nContent-Length: 2x\r\n\r\nab", ParseState::kComplete, ParseRefusal::kNone, "ab"},
      {"POST / HTTP/1.0\r\nContent-Length: -1\r\n\r\n", ParseState::kBody, ParseRefusal::kBadContentLength, ""},
      {"POST / HTTP/1.0\r\nContent-Length: 65537\r\n\r\n", ParseState::kBody, ParseRefusal::kBodyTooLarge, ""},
      {"POST / HTTP/1.0\r\nContent-Length: 99999999999999999999999\r\n\r\n", ParseState::kBody,
       ParseRefusal::kBodyTooLarge, ""},
      // The body keeps CR and LF bytes as they are.
      {"POST / HTTP/1.0\r\nContent-Length: 4\r\n\r\n\r\n\r\n", ParseState::kComplete, ParseRefusal::kNone, "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParseOutcome outcome = ParseRequest(c.text);
    EXPECT_EQ(outcome.state, c.state);
    EXPECT_EQ(outcome.refusal, c.refusal);
    EXPECT_EQ(outcome.request.body, c.body);
  }
}

TEST(ParseRequest, HeadLimitHoldsWithAndWithoutLineEnds) {
  // The head limit counts bytes whether or not they form lines: 100 bytes pass and 101 fail. A
  // head that has grown past 100 bytes is refused even after its blank line arrives.
  const ParseLimits limits{.max_head_bytes = 100, .max_body_bytes = 10};
  EXPECT_EQ(ParseRequest(std::string(101, 'A'), limits).refusal, ParseRefusal::kHeadTooLarge);
  EXPECT_EQ(ParseRequest(std::string(100, 'A'), limits).refusal, ParseRefusal::kNone);
  std::string many_lines = "GET / HTTP/1.0\r\n";
  while (many_lines.size() < 120) many_lines += "X: y\r\n";
  EXPECT_EQ(ParseRequest(many_lines, limits).refusal, ParseRefusal::kHeadTooLarge);
  EXPECT_EQ(ParseRequest(many_lines + "\r\n", limits).refusal, ParseRefusal::kHeadTooLarge);
  // Bytes after a complete head with no Content-Length do not count against either limit.
  EXPECT_EQ(ParseRequest("GET / HTTP/1.0\r\n\r\n" + std::string(500, 'z'), limits).state, ParseState::kComplete);
}

TEST(HeadScanner, FindsTheEndOfTheHeadByteByByte) {
  const std::string texts[] = {
      "GET / HTTP/1.0\r\nA: b\r\n\r\nbody",
      "GET /\n\nrest",
      "\r\n",
      "GET / HTTP/1.0\r\n\r\r\n",  // CR bytes inside the empty line are dropped
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    HeadScanner scanner;
    // Feeding one byte at a time checks that the end of the head is found across calls. head_size
    // is then the exact length up to and including the blank line, since one byte less no longer
    // completes.
    for (const char byte : text) scanner.Feed(std::string_view(&byte, 1));
    ASSERT_TRUE(scanner.ended());
    const std::string head = text.substr(0, scanner.head_size());
    EXPECT_EQ(ParseRequest(head).state, ParseState::kComplete);
    EXPECT_NE(ParseRequest(head.substr(0, head.size() - 1)).state, ParseState::kComplete);
  }
  HeadScanner scanner;
  EXPECT_FALSE(scanner.Feed("GET / HTTP/1.0\r\nA: b\r\n"));
  EXPECT_TRUE(scanner.Feed("\r\n"));
}

TEST(PercentDecode, Table) {
  // A doubled percent gives one literal percent, and the text after it is not decoded again.
  // Incomplete or non-hex escapes stay as written, plus is not a space, hex may be either case,
  // and %00 gives a zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"/plain", "/plain"},  {"%41%42", "AB"},    {"%%", "%"},         {"%%41", "%41"},
      {"%4", "%4"},          {"%", "%"},          {"%zz", "%zz"},      {"a+b", "a+b"},
      {"%2e%2E", ".."},      {"%2f", "/"},        {"%00", std::string(1, '\0')},
      {"%e4%b8%ad", "\xe4\xb8\xad"},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(PercentDecode(text), decoded) << text;
}

TEST(LeadingDecimal64, Table) {
  // Leading spaces and a sign are accepted, and reading stops at the first non-digit. No digits
  // give 0, and a value too large for 64 bits saturates at INT64_MAX.
  const std::pair<std::string, std::int64_t> cases[] = {
      {"123", 123},   {"  42abc", 42}, {"", 0},     {"abc", 0},
      {"-5", -5},     {"+7", 7},       {"3000000000", 3000000000LL},
      {"99999999999999999999", INT64_MAX},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(LeadingDecimal64(text), value) << text;
}

}  // namespace
}  // namespace mediaserver
