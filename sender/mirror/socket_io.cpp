/*
 * Reads one RTSP/HTTP answer from a blocking socket. ReadAnswer polls and receives into a growing
 * string against a single deadline. Before each wait it asks CompleteAnswerLength whether the
 * headers and the Content-Length body are all in, and it stops as soon as they are.
 */
#include "sender/mirror/socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarnels::mirror {
namespace {

// Gives the milliseconds left until deadline, clamped at 0 so a passed deadline makes poll return
// at once; a remainder below 1 ms truncates to 0 as well.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// The status line is skipped, so only the lines after it are searched for Content-Length. Example:
// "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello" has its blank line at 34, so the head is 38
// bytes and the total is 43.
std::optional<size_t> CompleteAnswerLength(std::string_view received, size_t max_bytes) {
  const size_t header_end = received.find("\r\n\r\n");
  if (header_end == std::string_view::npos) return std::nullopt;
  const size_t head_size = header_end + 4;
  size_t body_size = 0;
  // Header names are case-insensitive; look at each line's start.
  size_t line = received.find("\r\n") + 2;
  constexpr std::string_view kName = "content-length:";
  while (line < header_end) {
    const size_t line_end = received.find("\r\n", line);
    const std::string_view text = received.substr(line, line_end - line);
    if (text.size() >= kName.size() && strncasecmp(text.data(), kName.data(), kName.size()) == 0) {
      size_t i = kName.size();
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      uint64_t value = 0;
      for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        // Reading digits stops once the value passes max_bytes, so a long run of digits cannot
        // overflow value.
        if (value > max_bytes) break;
      }
      body_size = value > max_bytes ? max_bytes : static_cast<size_t>(value);
      break;
    }
    line = line_end + 2;
  }
  const size_t total = head_size + body_size;
  // A length beyond max_bytes is reported as max_bytes even before that much has arrived;
  // ReadAnswer then keeps reading up to its max_bytes cap.
  if (total > max_bytes) return max_bytes;
  return received.size() >= total ? std::optional<size_t>(total) : std::nullopt;
}

std::string ReadAnswer(int fd, std::chrono::milliseconds timeout, size_t max_bytes) {
  std::string received;
  if (fd < 0) return received;
  // One fixed deadline covers every poll, including polls retried after EINTR, so retries never
  // extend the time-out.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char chunk[4096];
  while (received.size() < max_bytes) {
    // Requests and answers alternate on these connections, so whatever
    // arrived together with a complete answer belongs to it.
    if (const auto complete = CompleteAnswerLength(received, max_bytes); complete && received.size() >= *complete) break;
    pollfd waiter{fd, POLLIN, 0};
    const int ready = poll(&waiter, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;  // time-out
    // Capping want keeps received from ever growing past max_bytes.
    const size_t want = std::min(sizeof chunk, max_bytes - received.size());
    const ssize_t got = recv(fd, chunk, want, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // closed or failed
    received.append(chunk, static_cast<size_t>(got));
  }
  return received;
}

}  // namespace tarnels::mirror
