// Pure parsers of the HTTP client: the header block, the Content-Length value
// and the chunked transfer coding. They never touch a socket and check every
// peer-given length against a limit before using it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::services {

// Largest body the client accepts (declared, de-chunked or decoded).
inline constexpr int64_t kMaxHttpBodyBytes = int64_t{32} * 1024 * 1024;
// Largest header block; a peer that sends more without "\r\n\r\n" is refused.
inline constexpr size_t kMaxHttpHeaderBytes = size_t{64} * 1024;
// Longest chunk-size line (size, extensions) the chunked reader waits for.
inline constexpr size_t kMaxChunkSizeLineBytes = 1024;

// Text helpers with the client's exact rules.
std::string TrimHttpText(std::string_view text);  // strips space, CR, LF and TAB at both ends
std::string LowerAscii(std::string_view text);
// Splits on `separator`; no separator gives the whole text as one piece; a
// trailing separator gives an empty last piece.
std::vector<std::string> SplitOn(std::string_view text, std::string_view separator);

struct ParsedHeaderBlock {
  std::string status_code;  // second word of the status line, also when no reason phrase follows it
  std::string reason;
  std::map<std::string, std::string> headers;  // exact names; a later header replaces an earlier one
};

// Parses the bytes before "\r\n\r\n": status line, then one header per line.
ParsedHeaderBlock ParseHeaderBlock(std::string_view block);

enum class ContentLengthKind { kAbsent, kValid, kInvalid };
struct ContentLengthField {
  ContentLengthKind kind = ContentLengthKind::kAbsent;
  int64_t value = -1;
};
// The trimmed header value: empty → absent; digits only and at most
// max_bytes → valid; anything else (signs, spaces inside, too large) → invalid.
ContentLengthField ParseContentLength(std::string_view value, int64_t max_bytes = kMaxHttpBodyBytes);

enum class ChunkStep { kNeedMore, kDone, kError };
// Moves every complete chunk from the front of `buffer` to the end of `body`.
// kDone at the last (zero-size) chunk, with the rest of the buffer (trailers)
// dropped; kError on a size line that is not hexadecimal, a size that would
// take the body past max_body_bytes, or chunk data not followed by CRLF.
ChunkStep DecodeChunks(std::string& buffer, std::string& body, int64_t max_body_bytes = kMaxHttpBodyBytes);

}  // namespace vantrel::services
