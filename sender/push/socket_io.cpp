/*
 * Connects, waits and reads on blocking sockets for the push code. ConnectWithTimeout leaves the
 * connecting to platform::ConnectTcp and only adds TCP_NODELAY when that succeeds. ReceiveResponse
 * loops WaitReadable and recv against one deadline, feeding each chunk to a MessageFramer until it
 * yields at least one whole message. The first message becomes the answer, and everything after it
 * is handed back as leftover for whoever reads the connection next.
 */
#include "sender/push/socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "sender/push/quenta_messages.h"

namespace tarnels::push {

platform::UniqueFd ConnectWithTimeout(const std::string& ip, int port, std::chrono::milliseconds timeout,
                                      int* errno_out) {
  platform::UniqueFd fd = platform::ConnectTcp(ip, port, timeout);
  if (!fd) {
    // errno is copied at once, before any later call can overwrite the reason the connect failed.
    if (errno_out != nullptr) *errno_out = errno;
    return fd;
  }
  // Requests and event answers are small; send them at once.
  const int one = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

WaitResult WaitReadable(int fd, std::chrono::milliseconds timeout) {
  pollfd waiter{fd, POLLIN, 0};
  int ready = 0;
  do {
    // If a signal interrupts poll, the wait is repeated with the whole timeout again.
    ready = ::poll(&waiter, 1, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return WaitResult::kError;
  return ready == 0 ? WaitResult::kTimeout : WaitResult::kReadable;
}

Response ReceiveResponse(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MessageFramer framer;
  std::vector<std::string> messages;
  Response response;
  char chunk[2048];
  while (messages.empty()) {
    // Recomputed on each pass, so every wait uses only what is left of the one deadline. For
    // example, a 500 ms budget with 380 ms already spent leaves a 120 ms wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const WaitResult wait = WaitReadable(fd, left);
    if (wait == WaitResult::kTimeout) break;
    if (wait == WaitResult::kError) {
      response.connection_closed = true;
      break;
    }
    const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
    // An interrupted recv is simply retried, still inside the same deadline.
    if (count < 0 && errno == EINTR) continue;
    // Zero bytes means the peer closed. A negative count other than EINTR is a failure. Both end
    // the read and mark the connection closed.
    if (count <= 0) {
      response.connection_closed = true;
      break;
    }
    framer.Append(std::string_view(chunk, static_cast<std::size_t>(count)), messages);
  }
  if (messages.empty()) {
    // Without a whole message, whatever partial bytes the framer still holds are returned as the
    // text.
    response.text = framer.TakeRemainder();
    return response;
  }
  response.text = std::move(messages.front());
  // Bytes after the answer belong to whoever reads the connection next.
  for (std::size_t i = 1; i < messages.size(); ++i) response.leftover += messages[i];
  response.leftover += framer.TakeRemainder();
  return response;
}

}  // namespace tarnels::push
