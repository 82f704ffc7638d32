/*
 * Parses one HTTP/1.0 request from all bytes received so far in a single pass. Lines fill
 * CRequest's fields, then Content-Length decides whether the request is complete, still waits for
 * body bytes, or is refused. Each call starts over from the first byte. HeadScanner lets the
 * connection learn piece by piece when the blank line has arrived, so the full parse need run only
 * then. PercentDecode and LeadingDecimal64 serve the target and Content-Length.
 */
#include "app/mediaserver/request.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

namespace mediaserver {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeading(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimTrailing(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::optional<int> HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// "GET /a%20b.mp3?x=1" sets method "GET", query "x=1", script and target "/a b.mp3". "GET /x
// HTTP/1.0" sets only has_version and version "HTTP/1.0". A line without a space leaves every
// field empty.
void ParseRequestLine(std::string_view line, CRequest& request) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return;  // sets nothing
  request.method = std::string(line.substr(0, space));
  const std::string_view rest = TrimLeading(line.substr(space + 1));
  const std::size_t version_space = rest.find(' ');
  if (version_space != std::string_view::npos) {
    // The named target is not used: the connection serves the chosen file.
    request.has_version = true;
    request.version = std::string(TrimLeading(rest.substr(version_space + 1)));
    return;
  }
  std::string_view target = TrimTrailing(rest);
  const std::size_t question = target.find('?');
  if (question != std::string_view::npos) {
    request.query = std::string(target.substr(question + 1));
    target = target.substr(0, question);
    request.script = true;
  }
  request.target = PercentDecode(target);
}

void ParseHeaderLine(std::string_view line, CRequest& request) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  // Repeated headers are concatenated: two "Range: bytes=0-" lines give "bytes=0-bytes=0-".
  // Trailing blanks stay, and the name is not trimmed, so "Range :" is stored as "range ".
  request.headers[ToLower(line.substr(0, colon))] += TrimLeading(line.substr(colon + 1));
}

}  // namespace

const std::string* CRequest::Header(std::string_view name) const {
  const auto it = headers.find(ToLower(name));
  return it == headers.end() ? nullptr : &it->second;
}

bool HeadScanner::Feed(std::string_view appended) {
  for (const char byte : appended) {
    if (ended_) break;
    // scanned_ counts every byte, CR included, across calls, so head_size_ is an offset into the
    // whole stream. For "GET / HTTP/1.0\r\n\r\n" it is 18.
    ++scanned_;
    if (byte == '\r') continue;
    if (byte != '\n') {
      line_empty_ = false;
      continue;
    }
    // line_empty_ starts true, so an LF as the very first byte ends the head at once.
    if (line_empty_) {
      ended_ = true;
      head_size_ = scanned_;
    }
    line_empty_ = true;
  }
  return ended_;
}

std::string PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "%41" gives "A" and "%%41" gives "%41". A trailing "%4", or "%zz", is copied as is.
    if (text[i] == '%' && i + 1 < text.size()) {
      if (text[i + 1] == '%') {
        decoded += '%';
        ++i;
        continue;
      }
      if (i + 2 < text.size()) {
        const auto high = HexValue(text[i + 1]);
        const auto low = HexValue(text[i + 2]);
        if (high && low) {
          decoded += static_cast<char>(*high * 16 + *low);
          i += 2;
          continue;
        }
      }
    }
    decoded += text[i];
  }
  return decoded;
}

std::int64_t LeadingDecimal64(std::string_view text) {
  text = TrimLeading(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    const int digit = c - '0';
    // value * 10 + digit stays at or below kMax exactly when value <= (kMax - digit) / 10. Twenty
    // nines therefore saturate to kMax, and negating kMax cannot overflow. "12abc" gives 12.
    if (value > (kMax - digit) / 10) {
      value = kMax;
      break;
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

ParseOutcome ParseRequest(std::string_view received, const ParseLimits& limits) {
  ParseOutcome outcome;
  CRequest& request = outcome.request;
  std::string line;
  std::size_t pos = 0;
  bool head_ended = false;
  for (; pos < received.size(); ++pos) {
    const char byte = received[pos];
    if (byte == '\r') continue;
    if (byte != '\n') {
      line += byte;
      continue;
    }
    // Moving pos past this LF makes it index the first body byte, and also the head's size for the
    // check below.
    if (line.empty()) {
      head_ended = true;
      ++pos;
      break;
    }
    if (outcome.state == ParseState::kRequestLine) {
      ParseRequestLine(line, request);
      outcome.state = ParseState::kHeaders;
    } else {
      ParseHeaderLine(line, request);
    }
    line.clear();
    // Checked only when a line ends; pos + 1 is the count of bytes consumed so far, including this
    // LF.
    if (pos + 1 > limits.max_head_bytes) {
      outcome.refusal = ParseRefusal::kHeadTooLarge;
      return outcome;
    }
  }
  if (!head_ended) {
    // Still in the head: refuse once it has grown beyond the limit, whether or
    // not a line has ended yet.
    if (received.size() > limits.max_head_bytes) outcome.refusal = ParseRefusal::kHeadTooLarge;
    return outcome;
  }
  // Catches a head pushed over the limit by its final blank line, which breaks out of the loop
  // before the per-line check.
  if (pos > limits.max_head_bytes) {
    outcome.refusal = ParseRefusal::kHeadTooLarge;
    return outcome;
  }

  outcome.state = ParseState::kBody;
  const std::string* content_length = request.Header("content-length");
  if (content_length == nullptr) {
    outcome.state = ParseState::kComplete;
    return outcome;
  }
  request.has_content_length = true;
  // A value that is not a number, such as "abc", reads as 0 and completes with an empty body; "-1"
  // is refused.
  request.content_length = LeadingDecimal64(*content_length);
  if (request.content_length < 0) {
    outcome.refusal = ParseRefusal::kBadContentLength;
    return outcome;
  }
  if (request.content_length > limits.max_body_bytes) {
    outcome.refusal = ParseRefusal::kBodyTooLarge;
    return outcome;
  }
  const std::string_view body = received.substr(pos);
  const auto wanted = static_cast<std::size_t>(request.content_length);
  // With fewer bytes the state stays kBody, so the connection keeps receiving. Bytes past the
  // wanted length are dropped.
  if (body.size() >= wanted) {
    request.body = std::string(body.substr(0, wanted));
    outcome.state = ParseState::kComplete;
  }
  return outcome;
}

}  // namespace mediaserver
