// A raw-socket HTTP client for the media server tests: sends request bytes
// as given and reads the answer as the receiver does, up to the close.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace mediaserver::testing {

struct HttpAnswer {
  bool connected = false;
  bool timed_out = false;
  bool closed_by_server = false;  // EOF (or reset) seen after the answer
  std::string head;               // status line and headers, up to and including the empty line
  std::string body;

  std::string StatusLine() const { return head.substr(0, head.find("\r\n")); }
  // Value of a header line "Name: value" (exact name), or "" when absent.
  std::string Header(std::string_view name) const {
    const std::string key = "\r\n" + std::string(name) + ": ";
    const std::size_t at = head.find(key);
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size();
    return head.substr(start, head.find("\r\n", start) - start);
  }
};

inline platform::UniqueFd ConnectLoopback(std::uint16_t port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fd;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
  return fd;
}

inline bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads the answer on fd: the head, then at most max_body body bytes. Stops at
// the server's close, or after timeout without any byte.
inline void ReadAnswer(int fd, HttpAnswer& answer, std::uint64_t max_body,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  std::string received;
  std::vector<char> buffer(256 * 1024);
  bool head_done = false;
  while (true) {
    if (head_done && answer.body.size() >= max_body) return;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) {
      answer.timed_out = true;
      return;
    }
    const ssize_t count = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (count <= 0) {
      answer.closed_by_server = true;
      if (!head_done) answer.head = received;
      return;
    }
    if (head_done) {
      answer.body.append(buffer.data(), static_cast<std::size_t>(count));
    } else {
      received.append(buffer.data(), static_cast<std::size_t>(count));
      const std::size_t end = received.find("\r\n\r\n");
      if (end != std::string::npos) {
        head_done = true;
        answer.head = received.substr(0, end + 4);
        answer.body = received.substr(end + 4);
      }
    }
    if (head_done && answer.body.size() > max_body) answer.body.resize(max_body);
  }
}

// Sends request (in the given pieces, with a pause between them) and reads
// the answer.
inline HttpAnswer Exchange(std::uint16_t port, const std::vector<std::string>& pieces,
                           std::uint64_t max_body = std::numeric_limits<std::uint64_t>::max()) {
  HttpAnswer answer;
  platform::UniqueFd fd = ConnectLoopback(port);
  if (!fd) return answer;
  answer.connected = true;
  const int one = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!SendAll(fd.get(), pieces[i])) break;
  }
  ReadAnswer(fd.get(), answer, max_body);
  return answer;
}

inline HttpAnswer Exchange(std::uint16_t port, const std::string& request,
                           std::uint64_t max_body = std::numeric_limits<std::uint64_t>::max()) {
  return Exchange(port, std::vector<std::string>{request}, max_body);
}

}  // namespace mediaserver::testing
