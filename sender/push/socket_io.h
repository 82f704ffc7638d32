// Blocking TCP helpers shared by the media connection, the reverse channel
// and the event port.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/tcp.h"
#include "platform/unique_fd.h"

namespace tarnels::push {

// Connects to a dotted IPv4 address within timeout (non-blocking connect,
// then back to blocking). Invalid on failure; errno_out gets the reason.
platform::UniqueFd ConnectWithTimeout(const std::string& ip, int port, std::chrono::milliseconds timeout,
                                      int* errno_out = nullptr);

using platform::SendAll;

enum class WaitResult { kReadable, kTimeout, kError };
// Waits until fd has data (or end of stream) to read.
WaitResult WaitReadable(int fd, std::chrono::milliseconds timeout);

struct Response {
  std::string text;         // empty when nothing arrived
  bool connection_closed = false;  // the peer closed or the connection failed
  std::string leftover;     // bytes that arrived after the response
};
// Reads one HTTP-style response (header block plus Content-Length body) within
// timeout. Whatever arrived is returned when the peer closes or time runs out.
Response ReceiveResponse(int fd, std::chrono::milliseconds timeout);

}  // namespace tarnels::push
