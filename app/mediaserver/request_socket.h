// CRequestSocket: one accepted connection. It carries exactly one request:
// receive and parse it, send the response (the file body with sendfile), then
// half-close and wait briefly for the client to close, so that unread request
// bytes cannot turn the close into a reset that destroys the response.
// Each step has a time limit (ConnectionLimits): a client that stops sending
// its request, or stops taking the answer, is closed.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "app/mediaserver/request.h"
#include "app/mediaserver/response.h"
#include "app/mediaserver/server_context.h"

namespace mediaserver {

class CRequestSocket : public std::enable_shared_from_this<CRequestSocket> {
 public:
  CRequestSocket(boost::asio::ip::tcp::socket socket, std::shared_ptr<const ServerContext> context);
  ~CRequestSocket();
  CRequestSocket(const CRequestSocket&) = delete;
  CRequestSocket& operator=(const CRequestSocket&) = delete;

  // Starts receiving; the connection keeps itself alive through its pending
  // operations and is deleted when the last one ends.
  void Start();

 private:
  using Step = void (CRequestSocket::*)();

  void Receive();
  void OnReceived(std::size_t count);
  void Respond(const ParseOutcome& outcome);
  void SendHead();
  void SendBody();
  void Finish();
  void Drain();
  // Waits until the socket takes bytes again, then runs next; closes the
  // connection when that takes longer than the send stall time-out.
  void WhenWritable(Step next);
  // Closes the connection once timeout passes without the timer being re-armed
  // or cancelled; logs log_line then, when it is not empty.
  void CloseAfter(std::chrono::milliseconds timeout, std::string log_line = {});
  void Close();

  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer timer_;
  std::shared_ptr<const ServerContext> context_;
  std::string client_address_;
  std::string received_;
  HeadScanner head_scanner_;
  std::size_t bytes_needed_ = 0;  // head + body size once Content-Length is known
  std::array<char, std::size_t{16} * 1024> chunk_{};
  ResponsePlan plan_;
  std::size_t head_sent_ = 0;
  std::uint64_t body_sent_ = 0;
  std::uint64_t drained_ = 0;
  bool closed_ = false;
};

}  // namespace mediaserver
