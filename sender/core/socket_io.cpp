/*
 * Frames RTSP/HTTP-style messages and reads one answer with a deadline. ContentLength parses one
 * header; CompleteMessageLength uses it to size the first message; MessageFramer applies that
 * repeatedly to its buffer, emitting each complete message; ReadAnswer feeds a framer from poll
 * and recv until a message, a close, an error or the deadline.
 */
#include "sender/core/socket_io.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace tarnels {
namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Time already past becomes 0, which ReadAnswer treats as expired.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

std::optional<size_t> ContentLength(std::string_view header_block, size_t max_bytes) {
  constexpr std::string_view kName = "content-length:";
  size_t line_start = 0;
  while (line_start < header_block.size()) {
    // A block without a final CR LF ends its last line at the block's end.
    size_t line_end = header_block.find("\r\n", line_start);
    if (line_end == std::string_view::npos) line_end = header_block.size();
    const std::string_view line = header_block.substr(line_start, line_end - line_start);
    // The name is matched at the line start in any case; the first matching line alone decides the
    // result.
    if (line.size() >= kName.size() && strncasecmp(line.data(), kName.data(), kName.size()) == 0) {
      std::string_view value = line.substr(kName.size());
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      // Nine digits at most keeps the value below 10^9, so the loop cannot overflow; "1234567890"
      // is rejected.
      if (value.empty() || value.size() > 9) return std::nullopt;
      size_t length = 0;
      for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        length = length * 10 + static_cast<size_t>(c - '0');
      }
      // A length above max_bytes is refused, not clamped.
      if (length > max_bytes) return std::nullopt;
      return length;
    }
    line_start = line_end + 2;
  }
  return std::nullopt;
}

std::optional<size_t> CompleteMessageLength(std::string_view received, size_t max_bytes) {
  const size_t header_end = received.find(kHeaderEnd);
  if (header_end == std::string_view::npos) return std::nullopt;
  const size_t head_size = header_end + kHeaderEnd.size();
  // A missing, malformed or oversized length counts as no body: the peer's
  // number is never trusted for more than max_bytes.
  const size_t body_size = ContentLength(received.substr(0, head_size), max_bytes).value_or(0);
  const size_t total = head_size + body_size;
  // With a 40-byte head and Content-Length 10, total is 50: 45 received bytes give nullopt, 60
  // give 50 and leave 10 for the next message.
  return received.size() >= total ? std::optional<size_t>(total) : std::nullopt;
}

void MessageFramer::Append(std::string_view bytes, std::vector<std::string>& out) {
  buffer_.append(bytes);
  while (!buffer_.empty()) {
    // Line ends left between messages belong to no message.
    const size_t start = buffer_.find_first_not_of("\r\n");
    if (start == std::string::npos) {
      buffer_.clear();
      return;
    }
    if (start > 0) buffer_.erase(0, start);
    const std::optional<size_t> complete = CompleteMessageLength(buffer_, max_bytes_);
    if (!complete) {
      // Checked only when no message completes, so a complete message longer than max_bytes, with
      // a long head, is still returned intact.
      if (buffer_.size() > max_bytes_) {
        out.push_back(std::move(buffer_));
        buffer_.clear();
      }
      return;
    }
    // Copying then erasing keeps the rest buffered so the loop can frame a second message from the
    // same receive.
    out.push_back(buffer_.substr(0, *complete));
    buffer_.erase(0, *complete);
  }
}

std::string MessageFramer::TakeRemainder() {
  std::string rest = std::move(buffer_);
  // Clearing after the move leaves the buffer surely empty, since a moved-from string's contents
  // are unspecified.
  buffer_.clear();
  // A remainder of only CR and LF is no message and comes back empty.
  if (rest.find_first_not_of("\r\n") == std::string::npos) rest.clear();
  return rest;
}

WaitResult WaitReadable(int fd, std::chrono::milliseconds timeout) {
  pollfd waiter{fd, POLLIN, 0};
  int ready = 0;
  do {
    // An interrupted poll is retried with the same timeout.
    ready = ::poll(&waiter, 1, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return WaitResult::kError;
  // Hang-up and error conditions also make poll return above 0, so the following recv sees the
  // close.
  return ready == 0 ? WaitResult::kTimeout : WaitResult::kReadable;
}

Answer ReadAnswer(int fd, std::chrono::milliseconds timeout, size_t max_bytes) {
  Answer answer;
  // A negative descriptor reports a closed connection with empty text, making no system call.
  if (fd < 0) {
    answer.connection_closed = true;
    return answer;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MessageFramer framer(max_bytes);
  std::vector<std::string> messages;
  char chunk[4096];
  while (messages.empty()) {
    const int left_ms = RemainingMs(deadline);
    if (left_ms <= 0) break;
    const WaitResult wait = WaitReadable(fd, std::chrono::milliseconds(left_ms));
    if (wait == WaitResult::kTimeout) break;
    if (wait == WaitResult::kError) {
      answer.connection_closed = true;
      break;
    }
    // Each receive is capped by max_bytes as well as the chunk size.
    const ssize_t got = ::recv(fd, chunk, std::min(sizeof chunk, max_bytes), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      answer.connection_closed = true;
      break;
    }
    framer.Append(std::string_view(chunk, static_cast<size_t>(got)), messages);
  }
  // With no complete message the text is the partial bytes, possibly empty; connection_closed
  // tells a close from a time-out.
  if (messages.empty()) {
    answer.text = framer.TakeRemainder();
    return answer;
  }
  answer.text = std::move(messages.front());
  // Bytes behind the message belong to whoever reads the connection next.
  for (size_t i = 1; i < messages.size(); ++i) answer.leftover += messages[i];
  answer.leftover += framer.TakeRemainder();
  return answer;
}

}  // namespace tarnels
