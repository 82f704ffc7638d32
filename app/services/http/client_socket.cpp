/*
 * Opens one IPv4 TCP connection with a bounded, stoppable connect, then sends and reads through
 * poll-guarded calls. Connect polls in kConnectPollMs steps, then makes the socket blocking with a
 * send time-out. Receive appends one read to the buffer that the readers consume. A failure in
 * Send or Receive closes the socket, which IsConnected then shows.
 */
#include "app/services/http/client_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/services/common/service_log.h"

namespace vantrel::services {

bool CClientSocket::Connect(const std::string& address, int port, const std::atomic<bool>* stop) {
  // Closing first drops any earlier connection, so every failed connect leaves the socket closed.
  Close();
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  // inet_pton accepts dotted IPv4 only, so a host name fails here.
  if (port < 1 || port > 65535 || inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
    SERVICE_LOG("connect: bad address [%s] or port [%d]", address.c_str(), port);
    return false;
  }
  peer.sin_port = htons(static_cast<uint16_t>(port));
  // Non-blocking while connecting, so that a silent host or a stop request
  // does not hold the caller for the system's connect time-out.
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) {
    SERVICE_LOG("connect: socket failed: %s", std::strerror(errno));
    return false;
  }
  int result = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof(peer));
  // EINPROGRESS is the normal non-blocking start; any other error except EINTR fails at once.
  if (result != 0 && errno != EINPROGRESS && errno != EINTR) {
    SERVICE_LOG("connect to %s:%d failed: %s", address.c_str(), port, std::strerror(errno));
    return false;
  }
  // With 100 ms steps and a 10000 ms bound, the loop gives up after about 100 unanswered polls.
  for (int waited_ms = 0; result != 0; waited_ms += kConnectPollMs) {
    if (stop != nullptr && stop->load()) return false;
    if (waited_ms >= kConnectTimeoutMs) {
      SERVICE_LOG("connect to %s:%d: no answer within %d ms", address.c_str(), port, kConnectTimeoutMs);
      return false;
    }
    pollfd waiter{fd.get(), POLLOUT, 0};
    const int ready = ::poll(&waiter, 1, kConnectPollMs);
    if (ready < 0 && errno != EINTR) return false;
    // A poll that timed out or was interrupted counts one step and checks the stop flag again.
    if (ready <= 0) continue;
    int error = 0;
    socklen_t length = sizeof(error);
    // Writable does not mean connected: SO_ERROR holds the connect's own result.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      SERVICE_LOG("connect to %s:%d failed: %s", address.c_str(), port, std::strerror(error != 0 ? error : errno));
      return false;
    }
    result = 0;
  }
  // Send and Receive wait with poll themselves; the socket blocks from here on,
  // a send that the peer does not take for that long fails.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
  // 10000 ms becomes 10 s and 0 µs, so a blocking send stalls at most that long.
  timeval bound{kConnectTimeoutMs / 1000, static_cast<suseconds_t>(kConnectTimeoutMs % 1000) * 1000};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof(bound));
  socket_ = std::move(fd);
  return true;
}

int CClientSocket::Send(const char* data, int length, int flags) {
  if (!socket_ || length < 0 || (data == nullptr && length > 0)) return -1;
  pollfd waiter{socket_.get(), POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&waiter, 1, kSendWaitMs);
  } while (ready < 0 && errno == EINTR);
  // kSendWaitMs bounds only this first wait; each later send call blocks for at most the
  // SO_SNDTIMEO set in Connect.
  if (ready <= 0 || (waiter.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
    SERVICE_LOG("send: socket not writable (%s)", ready < 0 ? std::strerror(errno) : "time-out or error");
    Close();
    return -1;
  }
  int sent_total = 0;
  while (sent_total < length) {
    const ssize_t sent = ::send(socket_.get(), data + sent_total, static_cast<size_t>(length - sent_total),
                                flags | MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      SERVICE_LOG("send: %d of %d bytes sent: %s", sent_total, length, std::strerror(errno));
      Close();
      return -1;
    }
    sent_total += static_cast<int>(sent);
  }
  return length;
}

int CClientSocket::Receive(int wait_ms) {
  if (!socket_) return 0;
  pollfd waiter{socket_.get(), POLLIN, 0};
  const int ready = ::poll(&waiter, 1, wait_ms);
  if (ready < 0) {
    // An interrupted wait is not a failure: 1 with no new bytes.
    if (errno == EINTR) return 1;
    Close();
    return 0;
  }
  if (ready == 0) return 1;
  // A fresh buffer is made on each call; one recv takes at most kReceiveChunkBytes.
  std::vector<char> chunk(kReceiveChunkBytes);
  const ssize_t received = ::recv(socket_.get(), chunk.data(), chunk.size(), 0);
  if (received < 0 && (errno == EINTR || errno == EAGAIN)) return 1;
  // 0 bytes is the peer's orderly close.
  if (received <= 0) {
    Close();
    return 0;
  }
  receive_buffer_.append(chunk.data(), static_cast<size_t>(received));
  return 1;
}

}  // namespace vantrel::services
