// One HTTP request to the media server and the parser that reads it.
//
// The parser is a pure function over the bytes received so far on one
// connection: the connection calls it after every receive until it reports a
// complete request or a refusal. It never touches a socket or a file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace mediaserver {

// Parse states of one connection; 3 is not used.
enum class ParseState : int {
  kRequestLine = 0,
  kHeaders = 1,
  kBody = 2,
  kComplete = 4,
};

// Why a request was refused before it was complete.
enum class ParseRefusal {
  kNone = 0,
  kHeadTooLarge,         // request line and headers exceed ParseLimits::max_head_bytes
  kBodyTooLarge,         // Content-Length exceeds ParseLimits::max_body_bytes
  kBadContentLength,     // negative Content-Length
};

struct ParseLimits {
  std::size_t max_head_bytes = std::size_t{64} * 1024;
  std::int64_t max_body_bytes = std::int64_t{64} * 1024;
};

struct CRequest {
  std::string method;
  // The target named in the request line, after the query was split off and
  // percent-decoding. Empty when the request line carries a version: such
  // requests are served the chosen media file whatever path they name.
  std::string target;
  std::string version;
  bool has_version = false;
  // Lower-case header name -> value; a repeated header's values are joined
  // without a separator.
  std::map<std::string, std::string> headers;
  std::string body;
  bool has_content_length = false;
  std::int64_t content_length = 0;
  bool script = false;  // a query in the target, or a POST with a body
  std::string query;

  // Looks a header up by name, ignoring case. Returns nullptr when absent.
  const std::string* Header(std::string_view name) const;
};

struct ParseOutcome {
  ParseState state = ParseState::kRequestLine;
  ParseRefusal refusal = ParseRefusal::kNone;
  CRequest request;

  bool Finished() const { return state == ParseState::kComplete || refusal != ParseRefusal::kNone; }
};

// Parses the bytes received so far. Lines end at LF; every CR is dropped. The
// request line gives method, target and version; "name: value" lines give the
// headers; an empty line ends the head; a Content-Length header asks for that
// many body bytes. Bytes beyond the body are ignored.
ParseOutcome ParseRequest(std::string_view received, const ParseLimits& limits = {});

// Finds the end of the head (the empty line) in bytes that arrive in pieces,
// looking at each byte once, so that a connection re-parses only when the
// head is complete.
class HeadScanner {
 public:
  // Scans the bytes appended since the last call. Returns true once the empty
  // line has been seen; head_size() then counts the bytes up to and including it.
  bool Feed(std::string_view appended);
  bool ended() const { return ended_; }
  std::size_t head_size() const { return head_size_; }

 private:
  std::size_t scanned_ = 0;
  std::size_t head_size_ = 0;
  bool line_empty_ = true;
  bool ended_ = false;
};

// Percent-decoding of a request target: "%%" becomes "%", "%" and two hex
// digits become that byte, anything else (including "+") is kept as is.
std::string PercentDecode(std::string_view text);

// Decimal value of the leading digits of text after leading white space, with
// an optional sign; 0 when there are none. Saturates instead of overflowing.
std::int64_t LeadingDecimal64(std::string_view text);

}  // namespace mediaserver
