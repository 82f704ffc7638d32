/*
 * Wraps IPv4 TCP sockets for connecting with an optional time-out, listening, sending a whole
 * buffer and reading the host name. ConnectTcp and ListenTcp read dotted text with inet_pton and
 * return the socket as an owning UniqueFd. That UniqueFd is empty on failure, and errno is left
 * set for the caller. A timed connect makes the socket non-blocking only for the connect itself,
 * then restores blocking mode before returning.
 */
#include "platform/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

bool SetBlocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

// Milliseconds left until the deadline, clamped at zero, so a deadline that has passed makes poll
// return at once instead of waiting forever on a negative time-out.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

UniqueFd ConnectTcp(const std::string& ip, int port, std::optional<std::chrono::milliseconds> timeout) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // Ports outside 1..65535 and text that inet_pton cannot read as IPv4, e.g. port 70000 or
  // "localhost", fail with EINVAL before any socket is made.
  if (port <= 0 || port > 65535 || inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) {
    errno = EINVAL;
    return {};
  }
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  if (!timeout) {
    int result;
    do {
      result = connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? std::move(fd) : UniqueFd();
  }
  if (!SetBlocking(fd.get(), false)) return {};
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return {};
    // Writability means the connect finished, successfully or not; the outcome itself is read from
    // SO_ERROR below.
    pollfd waiter{fd.get(), POLLOUT, 0};
    const auto deadline = std::chrono::steady_clock::now() + *timeout;
    int ready;
    do {
      // Each retry after EINTR recomputes the remaining time from the fixed deadline, so
      // interruptions never stretch the total wait.
      ready = poll(&waiter, 1, RemainingMs(deadline));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
      // A zero return means the time-out passed without an outcome and is reported as ETIMEDOUT; a
      // negative return keeps poll's own errno.
      errno = ready == 0 ? ETIMEDOUT : errno;
      return {};
    }
    int pending = 0;
    socklen_t length = sizeof pending;
    if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0) {
      errno = pending;
      return {};
    }
  }
  if (!SetBlocking(fd.get(), true)) return {};
  return fd;
}

UniqueFd ListenTcp(const std::string& ipv4, uint16_t port, int backlog, uint16_t* bound_port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, ipv4.c_str(), &address.sin_addr) != 1) {
    errno = EINVAL;
    return {};
  }
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  const int reuse = 1;
  socklen_t length = sizeof address;
  // The steps run in order and stop at the first failure. SO_REUSEADDR must be set before bind to
  // take effect. getsockname runs only when the caller asked for the port, and it overwrites
  // address with the bound one.
  if (setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
      bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd.get(), backlog) != 0 ||
      (bound_port && getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)) {
    const int error = errno;  // closing the socket must not hide why it failed
    fd.reset();
    errno = error;
    return {};
  }
  if (bound_port) *bound_port = ntohs(address.sin_port);
  return fd;
}

bool SendAll(int fd, std::span<const uint8_t> bytes) {
  if (fd < 0) return false;
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of a signal; a short send
    // just advances the offset for the next round.
    const ssize_t result = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (result < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A send that writes nothing counts as failure, so the loop cannot spin without progress.
    if (result == 0) return false;
    sent += static_cast<size_t>(result);
  }
  return true;
}

bool SendAll(int fd, std::string_view text) {
  return SendAll(fd, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string HostName() {
  char host[256] = {};  // one more than the longest name, so it always ends in a zero
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

}  // namespace platform
