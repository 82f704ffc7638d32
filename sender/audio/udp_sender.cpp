/*
 * Sends whole datagrams over UDP to one fixed IPv4 destination set at creation.
 */
#include "sender/audio/udp_sender.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>

#include "sender/core/log.h"

namespace tarnels::audio {

std::optional<UdpSender> UdpSender::Create(const std::string& ip, int port) {
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(static_cast<uint16_t>(port));
  // The port is range-checked and the address must be dotted IPv4 text; either failure logs and
  // gives no sender.
  if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, ip.c_str(), &destination.sin_addr) != 1) {
    LogAt("AudioSender", __LINE__, "---error---bad destination %s:%d.", ip.c_str(), port);
    return std::nullopt;
  }
  platform::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!socket) {
    LogAt("AudioSender", __LINE__, "---error---socket errno=%d.", errno);
    return std::nullopt;
  }
  const int enable = 1;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &enable, sizeof enable);
  return UdpSender(std::move(socket), destination);
}

bool UdpSender::Send(std::span<const uint8_t> datagram) const {
  ssize_t sent = -1;
  do {
    sent = ::sendto(socket_.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&destination_), sizeof destination_);
  } while (sent < 0 && errno == EINTR);
  // Send retries on EINTR and returns true only when the whole datagram was accepted.
  return sent == static_cast<ssize_t>(datagram.size());
}

}  // namespace tarnels::audio
