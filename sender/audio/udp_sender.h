// The audio data path's datagram socket, aimed at the receiver's audio port.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/unique_fd.h"

namespace tarnels::audio {

class UdpSender {
 public:
  // nullopt when the address is not dotted IPv4 text or no socket can be made.
  static std::optional<UdpSender> Create(const std::string& ip, int port);
  // Sends one datagram; true when the whole datagram went out.
  bool Send(std::span<const uint8_t> datagram) const;

 private:
  UdpSender(platform::UniqueFd socket, sockaddr_in destination)
      : socket_(std::move(socket)), destination_(destination) {}
  platform::UniqueFd socket_;
  sockaddr_in destination_{};
};

}  // namespace tarnels::audio
