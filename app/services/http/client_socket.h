// CClientSocket: one outgoing TCP connection over IPv4 with a receive buffer
// that the response readers consume from the front.
#pragma once

#include <atomic>
#include <string>

#include "platform/unique_fd.h"

namespace vantrel::services {

class CClientSocket {
 public:
  // Largest number of bytes taken by one Receive call.
  static constexpr int kReceiveChunkBytes = 1024000;
  // Longest wait for a writable socket in Send.
  static constexpr int kSendWaitMs = 1000;
  // Bound on a connect; the platform default is minutes.
  static constexpr int kConnectTimeoutMs = 10000;
  // How often a connect in progress looks at the stop flag.
  static constexpr int kConnectPollMs = 100;

  CClientSocket() = default;
  CClientSocket(const CClientSocket&) = delete;
  CClientSocket& operator=(const CClientSocket&) = delete;
  ~CClientSocket() = default;  // the owned descriptor closes itself

  // Connects to a dotted IPv4 address and port (1..65535), waiting at most
  // kConnectTimeoutMs, or until *stop is set. On failure the socket stays closed.
  bool Connect(const std::string& address, int port, const std::atomic<bool>* stop = nullptr);

  // Sends all bytes: returns length, or -1 after closing the socket when the
  // socket does not become writable within kSendWaitMs or the peer is gone.
  int Send(const char* data, int length, int flags = 0);

  // Waits up to wait_ms for data and appends what one read returns to the
  // receive buffer. 0 when the connection is closed or failed (the socket is
  // then closed), 1 otherwise, with or without new bytes.
  int Receive(int wait_ms);

  void Close() { socket_.reset(); }
  bool IsConnected() const { return static_cast<bool>(socket_); }
  std::string& ReceiveBuffer() { return receive_buffer_; }

 private:
  std::string receive_buffer_;
  platform::UniqueFd socket_;
};

}  // namespace vantrel::services
