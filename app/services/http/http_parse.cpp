/*
 * Stateless text parsers for the response reader. Trimming, ASCII lowering and splitting feed
 * ParseHeaderBlock. ParseContentLength and DecodeChunks check each peer-given size digit by digit
 * against a byte limit before it is used. DecodeChunks is incremental: the caller keeps the
 * unconsumed buffer between calls and refills it until kDone or kError.
 */
#include "app/services/http/http_parse.h"

#include <cctype>

namespace vantrel::services {
namespace {

constexpr std::string_view kTrimSet = " \r\n\t";

// Value of one hex digit, or -1 for any other character, which ends the chunk-size scan.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string TrimHttpText(std::string_view text) {
  const size_t first = text.find_first_not_of(kTrimSet);
  // Empty or all-whitespace text gives empty text.
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kTrimSet);
  return std::string(text.substr(first, last - first + 1));
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::vector<std::string> SplitOn(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  // An empty separator would match at every position, so the whole text is returned as one piece
  // instead.
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  size_t start = 0;
  while (true) {
    const size_t found = text.find(separator, start);
    if (found == std::string_view::npos) break;
    pieces.emplace_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

ParsedHeaderBlock ParseHeaderBlock(std::string_view block) {
  ParsedHeaderBlock parsed;
  const std::vector<std::string> lines = SplitOn(block, "\n");
  // SplitOn always yields at least one piece, so lines.front() exists even for an empty block.
  // Lines are split on LF only, and trimming removes the CR each line keeps.
  const std::string status_line = TrimHttpText(lines.front());
  const size_t first_space = status_line.find(' ');
  if (first_space != std::string::npos) {
    // HTTP lets the reason phrase go: "HTTP/1.1 200" carries the code up to the line's end.
    const size_t second_space = status_line.find(' ', first_space + 1);
    // For "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the code is the text from 9 to
    // 11, "404".
    const size_t code_end = second_space != std::string::npos ? second_space : status_line.size();
    parsed.status_code = TrimHttpText(std::string_view(status_line).substr(first_space + 1, code_end - first_space - 1));
  }
  // The reason follows the first occurrence of the code's text.
  if (!parsed.status_code.empty()) {
    const size_t code_at = status_line.find(parsed.status_code);
    if (code_at != std::string::npos) {
      // For "HTTP/1.1 200 OK" the code is found at 9, and the trimmed rest after its three
      // characters is "OK".
      parsed.reason = TrimHttpText(std::string_view(status_line).substr(code_at + parsed.status_code.size()));
    }
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string line = TrimHttpText(lines[i]);
    std::string name;
    std::string value;
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      name = TrimHttpText(std::string_view(line).substr(0, colon));
      value = TrimHttpText(std::string_view(line).substr(colon + 1));
    }
    // A line without a colon is stored under the empty name with an empty value.
    parsed.headers[name] = value;
  }
  return parsed;
}

ContentLengthField ParseContentLength(std::string_view value, int64_t max_bytes) {
  const std::string trimmed = TrimHttpText(value);
  if (trimmed.empty()) return {};
  int64_t length = 0;
  for (const char c : trimmed) {
    if (c < '0' || c > '9') return {ContentLengthKind::kInvalid, -1};
    length = length * 10 + (c - '0');
    // Tested after every digit, so the value never exceeds max_bytes times ten plus nine and
    // cannot overflow. With max_bytes 100, "101" fails at its third digit.
    if (length > max_bytes) return {ContentLengthKind::kInvalid, -1};
  }
  return {ContentLengthKind::kValid, length};
}

ChunkStep DecodeChunks(std::string& buffer, std::string& body, int64_t max_body_bytes) {
  while (true) {
    const size_t line_end = buffer.find("\r\n");
    if (line_end == std::string::npos) {
      // A size line with no CRLF yet is waited for only while the buffer stays within
      // kMaxChunkSizeLineBytes.
      return buffer.size() > kMaxChunkSizeLineBytes ? ChunkStep::kError : ChunkStep::kNeedMore;
    }
    if (line_end > kMaxChunkSizeLineBytes) return ChunkStep::kError;
    const std::string size_line = TrimHttpText(std::string_view(buffer).substr(0, line_end));
    // Hex digits up to the first other character (a ";" opens an extension).
    int64_t chunk_size = 0;
    size_t digits = 0;
    for (const char c : size_line) {
      const int digit = HexValue(c);
      if (digit < 0) break;
      chunk_size = chunk_size * 16 + digit;
      // Tested per digit so a long hex run cannot overflow; "1A" gives 26.
      if (chunk_size > max_body_bytes) return ChunkStep::kError;
      ++digits;
    }
    if (digits == 0) return ChunkStep::kError;
    if (chunk_size == 0) {
      // The zero-size line ends decoding at once, without waiting for a trailer section or the
      // final CRLF.
      buffer.clear();
      return ChunkStep::kDone;
    }
    if (static_cast<int64_t>(body.size()) + chunk_size > max_body_bytes) return ChunkStep::kError;
    const size_t data_at = line_end + 2;
    const size_t size = static_cast<size_t>(chunk_size);
    // Waits until data and its CRLF are all buffered. Size line "5" plus CRLF puts data at 3, so 3
    // + 5 + 2 = 10 bytes are needed.
    if (buffer.size() < data_at + size + 2) return ChunkStep::kNeedMore;
    if (buffer.compare(data_at + size, 2, "\r\n") != 0) return ChunkStep::kError;
    body.append(buffer, data_at, size);
    // Erasing the consumed chunk makes the next loop pass start at the next size line.
    buffer.erase(0, data_at + size + 2);
  }
}

}  // namespace vantrel::services
