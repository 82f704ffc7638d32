// Blocking TCP basics shared by every connection the suite makes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace platform {

// TCP connection to ip:port (IPv4 dotted text). With a time-out the connect
// runs non-blocking and waits for writability; the socket is blocking again
// on return. An invalid UniqueFd on failure, with errno telling why.
UniqueFd ConnectTcp(const std::string& ip, int port, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Listening TCP socket on ipv4:port (dotted text; port 0: any free port) with
// SO_REUSEADDR, so a restarted server gets its port back at once. The port
// actually bound goes to bound_port when given. An invalid UniqueFd on
// failure, with errno telling why (EINVAL for an unreadable address).
UniqueFd ListenTcp(const std::string& ipv4, uint16_t port, int backlog, uint16_t* bound_port = nullptr);

// Sends all bytes, looping over partial sends; false when any send fails.
// Never raises SIGPIPE on a closed peer.
bool SendAll(int fd, std::span<const uint8_t> bytes);
bool SendAll(int fd, std::string_view text);

// This computer's host name, the name it goes by on the network; empty when
// it cannot be read.
std::string HostName();

}  // namespace platform
