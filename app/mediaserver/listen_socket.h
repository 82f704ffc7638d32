// CListenSocket: the media server's listening socket. It accepts connections
// and hands each one to its own CRequestSocket, as long as fewer than the
// context's max_connections are open; beyond that a connection is answered
// 503 and closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "app/mediaserver/server_context.h"

namespace mediaserver {

class CListenSocket : public std::enable_shared_from_this<CListenSocket> {
 public:
  // Binds address on first_port, or on the next port above it where binding
  // and listening both work. Returns nullptr (and the reason in *error) when
  // no port up to 65535 works.
  static std::shared_ptr<CListenSocket> Open(boost::asio::io_context& io, const boost::asio::ip::address& address,
                                             std::uint16_t first_port, std::shared_ptr<const ServerContext> context,
                                             std::string* error);

  CListenSocket(boost::asio::io_context& io, std::shared_ptr<const ServerContext> context);

  std::uint16_t port() const { return port_; }
  // Accepts connections until Close(); runs on the server thread.
  void Accept();
  void Close();

 private:
  void Admit(boost::asio::ip::tcp::socket socket);

  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_timer_;
  std::shared_ptr<const ServerContext> context_;
  std::uint16_t port_ = 0;
  bool refusing_ = false;  // the last connection was refused (logged once per run of refusals)
};

}  // namespace mediaserver
