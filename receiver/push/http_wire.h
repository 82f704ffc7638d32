// The receiver's own reading of HTTP-style texts on its Quenta connections and
// media fetches: framing of a byte stream into messages, header lookup, and
// the pushed URL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace receiver::push {

inline constexpr std::size_t kMaxWireMessageBytes = 65536;

// Splits a stream into messages: header block up to the empty line plus
// Content-Length bytes of body (bounded by kMaxWireMessageBytes).
class WireFramer {
 public:
  void Append(std::string_view bytes, std::vector<std::string>& out);

 private:
  std::string buffer_;
};

// Value of the first header or body line "Name: value" (name case-insensitive), trimmed.
std::optional<std::string> FieldValue(std::string_view message, std::string_view name);

// Body of a framed message (after the empty line).
std::string_view MessageBody(std::string_view message);

struct HttpUrl {
  std::string host;  // dotted IPv4 address
  uint16_t port = 80;
  std::string path;  // starts with '/'
};
// "http://host[:port]/path"; "localhost" becomes 127.0.0.1.
std::optional<HttpUrl> ParseHttpUrl(std::string_view url);

struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t total = 0;
};
// "bytes FIRST-LAST/TOTAL".
std::optional<ContentRange> ParseContentRange(std::string_view value);

}  // namespace receiver::push
