/*
 * Tests the pure HTTP helpers without any socket: request building, URL splitting, name
 * resolution, header-block parsing, Content-Length parsing, chunk decoding and small text helpers.
 * Most tests are a table of cases run through one function, with SCOPED_TRACE naming the entry
 * that fails. The expected values pin down edge behaviour such as rejected lengths, partial chunk
 * input and how odd header lines are stored.
 */
#include "app/services/http/http_parse.h"

#include <gtest/gtest.h>

#include "app/services/http/http_request.h"
#include "app/services/http/url.h"

namespace vantrel::services {
namespace {

// The headers BuildPostRequest writes, in this order, between Host and Content-Length; the tests
// compare whole requests, so any change to these lines must be made here too.
constexpr const char* kFixedHeaders =
    "Connection: keep-alive\r\n"
    "Upgrade-Insecure-Requests: 1\r\n"
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/59.0.3071.109 Safari/537.36\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "Accept-Language: zh-CN,zh;q=0.8\r\n";

// The "prefix|" start shows BuildPostRequest appends to `out` rather than replacing it.
// Content-Length 7 counts only {"a":1}; the CRLF CRLF written after the body is not counted.
TEST(BuildPostRequest, BodyFollowsLengthAndEndsWithUncountedBlankLine) {
  std::string out = "prefix|";
  BuildPostRequest(out, "{\"a\":1}", "http://10.0.0.1:81", "10.0.0.1");
  EXPECT_EQ(out, std::string("prefix|POST http://10.0.0.1:81 HTTP/1.1\r\nHost: 10.0.0.1\r\n") + kFixedHeaders +
                     "Content-Length: 7\r\n\r\n{\"a\":1}\r\n\r\n");
}

// With an empty body the request has no Content-Length line and ends with two CRLF right after the
// fixed headers.
TEST(BuildPostRequest, EmptyBodyHasNoContentLength) {
  std::string out;
  BuildPostRequest(out, "", "http://h/?a=zilo_feedback", "h");
  EXPECT_EQ(out, std::string("POST http://h/?a=zilo_feedback HTTP/1.1\r\nHost: h\r\n") + kFixedHeaders + "\r\n\r\n");
  EXPECT_EQ(out.find("Content-Length"), std::string::npos);
}

struct UrlCase {
  const char* url;
  const char* scheme;
  const char* host;
  int port;
  const char* path;
};

TEST(ParseUrl, Table) {
  const UrlCase cases[] = {
      {"http://10.0.0.1:8080", "http", "10.0.0.1", 8080, ""},
      {"http://10.0.0.1:8080/", "http", "10.0.0.1", 8080, ""},
      {"http://host/x/y?z", "http", "host", 80, "x/y?z"},
      {"http://host/?a=b", "http", "host", 80, "a=b"},
      {"http://host/8080/x", "http", "host", 8080, "x"},
      {"http://127.0.0.1:5000/?a=zilo_feedback", "http", "127.0.0.1", 5000, "a=zilo_feedback"},
      {"http://host", "http", "host", 80, ""},
      {"", "", "", 80, ""},
      {"http://host/a:b", "http", "host", 80, "ab"},  // a later ":" is dropped
      {"http://host:99999/x", "http", "host", 0, "x"},  // out of range: refused by Connect
      {"http://host:0", "http", "host", 0, ""},
      {"http://host:123456789012345678901234567890", "http", "host", 0, ""},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    const UrlParts parts = ParseUrl(c.url);
    EXPECT_EQ(parts.scheme, c.scheme);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.path, c.path);
  }
}

// Numeric text comes back unchanged, and "localhost" goes through the resolver to 127.0.0.1. A
// name under the reserved .invalid suffix never resolves, so it yields an empty string.
TEST(ResolveHostAddress, NumericAndLocalNames) {
  EXPECT_EQ(ResolveHostAddress("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(ResolveHostAddress("localhost"), "127.0.0.1");
  EXPECT_EQ(ResolveHostAddress("name.invalid"), "");
}

// The code is the second word of the status line and the reason is all that follows it. Values are
// trimmed, so "  5 " becomes "5". Headers go into a map keyed by exact name.
TEST(ParseHeaderBlock, StatusLineHeadersAndOddLines) {
  const ParsedHeaderBlock parsed = ParseHeaderBlock(
      "HTTP/1.1 200 OK fine\r\nContent-Length:  5 \r\nX-A: 1\r\nX-A: 2\r\nx-a: 3\r\n folded\r\nno colon here");
  EXPECT_EQ(parsed.status_code, "200");
  EXPECT_EQ(parsed.reason, "OK fine");
  EXPECT_EQ(parsed.headers.at("Content-Length"), "5");
  EXPECT_EQ(parsed.headers.at("X-A"), "2");  // a later equal name replaces
  EXPECT_EQ(parsed.headers.at("x-a"), "3");  // names are case-sensitive
  EXPECT_EQ(parsed.headers.at(""), "");      // lines without ":" are kept as an empty pair
  // A status line without a reason phrase still has its code.
  EXPECT_EQ(ParseHeaderBlock("HTTP/1.1 200").status_code, "200");
  EXPECT_EQ(ParseHeaderBlock("HTTP/1.1 200").reason, "");
  EXPECT_EQ(ParseHeaderBlock("HTTP/1.1 204 \r\nX: 1").status_code, "204");
  EXPECT_EQ(ParseHeaderBlock("garbage").status_code, "");
  EXPECT_EQ(ParseHeaderBlock("").headers.size(), 0u);
}

// Only plain decimal digits between optional spaces are valid; a blank value is kAbsent. Signs,
// inner spaces and hex are kInvalid, and both non-valid kinds carry -1. 33554432 is the largest
// accepted value and one more is kInvalid, so the 26-digit entry is refused rather than
// overflowing.
TEST(ParseContentLength, Table) {
  struct Case {
    const char* value;
    ContentLengthKind kind;
    int64_t length;
  } cases[] = {
      {"", ContentLengthKind::kAbsent, -1},
      {"   ", ContentLengthKind::kAbsent, -1},
      {"5", ContentLengthKind::kValid, 5},
      {"5 ", ContentLengthKind::kValid, 5},
      {"0", ContentLengthKind::kValid, 0},
      {"-5", ContentLengthKind::kInvalid, -1},
      {"+5", ContentLengthKind::kInvalid, -1},
      {"5 5", ContentLengthKind::kInvalid, -1},
      {"0x10", ContentLengthKind::kInvalid, -1},
      {"33554432", ContentLengthKind::kValid, 33554432},
      {"33554433", ContentLengthKind::kInvalid, -1},
      {"99999999999999999999999999", ContentLengthKind::kInvalid, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const ContentLengthField field = ParseContentLength(c.value);
    EXPECT_EQ(field.kind, c.kind);
    EXPECT_EQ(field.value, c.length);
  }
}

struct ChunkCase {
  const char* name;
  std::string wire;
  ChunkStep step;
  std::string body;
};

// DecodeChunks removes what it has decoded from `buffer` and appends chunk data to `body`. On
// kNeedMore the chunks already complete stay in the body ("Wiki" in one entry), but a chunk's data
// is added only once its closing CRLF has arrived. Hex 2000001 is 33554433, one above the largest
// Content-Length accepted. A size line of 2000 digits with no CRLF is an error, not kNeedMore, so
// size lines have a length cap.
TEST(DecodeChunks, Table) {
  const ChunkCase cases[] = {
      {"three chunks", "4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n", ChunkStep::kDone, "Wikipedia"},
      {"hex either case", "a\r\n0123456789\r\nA\r\nabcdefghij\r\n0\r\n\r\n", ChunkStep::kDone,
       "0123456789abcdefghij"},
      {"extension and trailer", "4;name=x\r\nWiki\r\n0\r\nTrailer: y\r\n\r\n", ChunkStep::kDone, "Wiki"},
      {"zero with extension ends", "3\r\nabc\r\n0;x=1\r\n\r\n", ChunkStep::kDone, "abc"},
      {"embedded NUL", std::string("3\r\na\0b\r\n0\r\n\r\n", 13), ChunkStep::kDone, std::string("a\0b", 3)},
      {"waits for data", "9\r\nabc", ChunkStep::kNeedMore, ""},
      {"waits for the CRLF after the data", "3\r\nabc", ChunkStep::kNeedMore, ""},
      {"waits for half the CRLF", "3\r\nabc\r", ChunkStep::kNeedMore, ""},
      {"waits for the size line", "4\r\nWiki\r\n5", ChunkStep::kNeedMore, "Wiki"},
      {"not hexadecimal", "zz\r\nabc\r\n", ChunkStep::kError, ""},
      {"empty size line", "\r\nabc\r\n", ChunkStep::kError, ""},
      {"negative size", "-4\r\nWiki\r\n", ChunkStep::kError, ""},
      {"huge size", "FFFFFFFFFFFFFFFF\r\n", ChunkStep::kError, ""},
      {"size beyond the body limit", "2000001\r\n", ChunkStep::kError, ""},
      {"data longer than its size", "3\r\nabcd\r\n", ChunkStep::kError, ""},
      {"size line without end", std::string(2000, '1'), ChunkStep::kError, ""},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string buffer = c.wire;
    std::string body;
    EXPECT_EQ(DecodeChunks(buffer, body), c.step);
    EXPECT_EQ(body, c.body);
    if (c.step == ChunkStep::kDone) {
      EXPECT_TRUE(buffer.empty());
    }
  }
}

// Feeds the encoded text one byte at a time. The 14-byte chunk (hex E) " in\r\n\r\nchunks." holds
// CRLFs of its own, so the decoder has to follow the size and not the line breaks. kDone comes as
// soon as "0\r\n" is in, which leaves the last two bytes unfed.
TEST(DecodeChunks, ByteByByteGivesTheSameBody) {
  const std::string wire = "4\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\n\r\n";
  std::string buffer;
  std::string body;
  ChunkStep step = ChunkStep::kNeedMore;
  size_t fed = 0;
  while (step == ChunkStep::kNeedMore && fed < wire.size()) {
    buffer += wire[fed++];
    step = DecodeChunks(buffer, body);
  }
  // The body is complete with the last chunk's size line; its trailer section is not awaited.
  EXPECT_EQ(step, ChunkStep::kDone);
  EXPECT_EQ(fed, wire.size() - 2);
  EXPECT_EQ(body, "Wikipedia in\r\n\r\nchunks.");
}

// A limit of 6 counts the whole body: the first chunk brings it to 4, and the second would bring
// it to 8, so decoding stops with "abcd" kept.
TEST(DecodeChunks, BodyLimitCountsEveryChunk) {
  std::string buffer = "4\r\nabcd\r\n4\r\nefgh\r\n0\r\n\r\n";
  std::string body;
  EXPECT_EQ(DecodeChunks(buffer, body, 6), ChunkStep::kError);
  EXPECT_EQ(body, "abcd");
}

// SplitOn keeps a trailing empty field and turns empty input into one empty field. TrimHttpText
// strips spaces, tabs, CR and LF only at the ends.
TEST(TextHelpers, SplitTrimLower) {
  EXPECT_EQ(SplitOn("a|b|", "|"), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(SplitOn("abc", "|"), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(SplitOn("", "|"), (std::vector<std::string>{""}));
  EXPECT_EQ(TrimHttpText(" \t\r\nx y\r\n"), "x y");
  EXPECT_EQ(LowerAscii("Chunked, GZIP"), "chunked, gzip");
}

}  // namespace
}  // namespace vantrel::services
