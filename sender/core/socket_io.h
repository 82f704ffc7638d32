// Reading RTSP/HTTP-style messages from a connection: one framer (a header
// block up to the empty line plus Content-Length bytes of body) and one
// bounded reader, shared by the mirroring handshake, the RTSP control
// connection and the Quenta media connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnels {

// Largest message read; the rest of a longer one is left unread.
inline constexpr size_t kMaxAnswerBytes = size_t{64} * 1024;
inline constexpr std::chrono::milliseconds kAnswerTimeout{5000};

// The value of a "Content-Length:" header (name in any case) in a header
// block, when present, decimal and at most max_bytes.
std::optional<size_t> ContentLength(std::string_view header_block, size_t max_bytes);

// Length of the first complete message in received (header block and
// Content-Length body), or nullopt while it is incomplete. A missing,
// malformed or oversized Content-Length counts as no body.
std::optional<size_t> CompleteMessageLength(std::string_view received, size_t max_bytes = kMaxAnswerBytes);

// Splits a byte stream into messages. A message split across receives is
// returned once, complete; two messages in one receive are returned
// separately; line ends between messages belong to none. A peer that sends
// more than max_bytes without ending its header block has that text returned
// as it stands, and the buffer starts again.
class MessageFramer {
 public:
  explicit MessageFramer(size_t max_bytes = kMaxAnswerBytes) : max_bytes_(max_bytes) {}
  // Adds received bytes; every message they complete is appended to out.
  void Append(std::string_view bytes, std::vector<std::string>& out);
  // What is left at the end of the stream (an unterminated message), emptied.
  std::string TakeRemainder();
  size_t Buffered() const { return buffer_.size(); }

 private:
  size_t max_bytes_;
  std::string buffer_;
};

enum class WaitResult { kReadable, kTimeout, kError };
// Waits until fd has data (or end of stream) to read.
WaitResult WaitReadable(int fd, std::chrono::milliseconds timeout);

struct Answer {
  std::string text;                // the first message, or what arrived (possibly nothing)
  bool connection_closed = false;  // the peer closed or the connection failed
  std::string leftover;            // bytes that arrived behind the message
};

// Reads one message within timeout. Whatever arrived is returned when the
// peer closes or time runs out.
Answer ReadAnswer(int fd, std::chrono::milliseconds timeout = kAnswerTimeout, size_t max_bytes = kMaxAnswerBytes);

}  // namespace tarnels
