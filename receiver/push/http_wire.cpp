/*
 * Splits a byte stream into whole HTTP-style messages and reads parts of them. WireFramer keeps
 * unfinished bytes in buffer_ across Append calls and emits each message once its head and
 * Content-Length body have both arrived. FieldValue, MessageBody, ParseHttpUrl and
 * ParseContentRange read fields, bodies, URLs and ranges from such texts. Each returns nullopt or
 * an empty view when the text does not fit.
 */
#include "receiver/push/http_wire.h"

#include <cctype>
#include <charconv>

namespace receiver::push {
namespace {

// The cast to unsigned char keeps tolower defined for bytes above 127. Comparison is byte by byte,
// ASCII only.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects empty text, trailing characters, a sign on unsigned types, and values out of range, so
  // " 12" or "12x" fail; callers trim first.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

void WireFramer::Append(std::string_view bytes, std::vector<std::string>& out) {
  buffer_.append(bytes);
  while (true) {
    // CR and LF bytes between messages are skipped, so stray line ends never start a message.
    const std::size_t start = buffer_.find_first_not_of("\r\n");
    if (start == std::string::npos) {
      buffer_.clear();
      return;
    }
    buffer_.erase(0, start);
    const std::size_t header_end = buffer_.find("\r\n\r\n");
    if (header_end == std::string::npos) {
      // Without a blank line, a buffer over the limit is emitted as it is, so memory stays bounded
      // for a peer that never ends its head.
      if (buffer_.size() > kMaxWireMessageBytes) {
        out.push_back(std::move(buffer_));
        buffer_.clear();
      }
      return;
    }
    const std::size_t header_size = header_end + 4;
    std::size_t body_size = 0;
    // Only the head is searched, so a "Content-Length:" line inside a body is never taken. A
    // length that is unreadable or over the limit counts as 0.
    if (auto length = FieldValue(std::string_view(buffer_).substr(0, header_size), "Content-Length")) {
      body_size = ParseNumber<std::size_t>(*length).value_or(0);
      if (body_size > kMaxWireMessageBytes) body_size = 0;
    }
    // Example: "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nab" waits for more bytes. Once "c"
    // arrives the message is emitted and the loop looks for the next one in the same buffer.
    if (buffer_.size() < header_size + body_size) return;
    out.push_back(buffer_.substr(0, header_size + body_size));
    buffer_.erase(0, header_size + body_size);
  }
}

std::optional<std::string> FieldValue(std::string_view message, std::string_view name) {
  std::size_t line_start = 0;
  while (line_start < message.size()) {
    std::size_t line_end = message.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = message.size();
    const std::string_view line = message.substr(line_start, line_end - line_start);
    const std::size_t colon = line.find(':');
    // Every line is tried, including the request line and any body, and the first match wins.
    // Trimming drops spaces, tabs and the trailing CR, so "content-length:  12\r" yields "12".
    if (colon != std::string_view::npos && EqualsNoCase(Trim(line.substr(0, colon)), name))
      return std::string(Trim(line.substr(colon + 1)));
    line_start = line_end + 1;
  }
  return std::nullopt;
}

std::string_view MessageBody(std::string_view message) {
  const std::size_t header_end = message.find("\r\n\r\n");
  return header_end == std::string_view::npos ? std::string_view() : message.substr(header_end + 4);
}

std::optional<HttpUrl> ParseHttpUrl(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  url.remove_prefix(kScheme.size());
  const std::size_t slash = url.find('/');
  const std::string_view authority = url.substr(0, slash);
  HttpUrl parsed;
  parsed.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  // The port is taken after the last colon. Without a colon the port keeps HttpUrl's default.
  const std::size_t colon = authority.rfind(':');
  parsed.host = std::string(authority.substr(0, colon));
  if (colon != std::string_view::npos) {
    const auto port = ParseNumber<uint16_t>(authority.substr(colon + 1));
    if (!port || *port == 0) return std::nullopt;
    parsed.port = *port;
  }
  if (parsed.host == "localhost") parsed.host = "127.0.0.1";
  if (parsed.host.empty()) return std::nullopt;
  return parsed;
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  value = Trim(value);
  constexpr std::string_view kUnit = "bytes ";
  if (!value.starts_with(kUnit)) return std::nullopt;
  value.remove_prefix(kUnit.size());
  const std::size_t dash = value.find('-');
  const std::size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  const auto first = ParseNumber<std::uint64_t>(value.substr(0, dash));
  const auto last = ParseNumber<std::uint64_t>(value.substr(dash + 1, slash - dash - 1));
  const auto total = ParseNumber<std::uint64_t>(value.substr(slash + 1));
  if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
  return ContentRange{*first, *last, *total};
}

}  // namespace receiver::push
