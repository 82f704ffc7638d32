#include "app/mediaserver/listen_socket.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include "app/mediaserver/request_socket.h"

namespace mediaserver {

CListenSocket::CListenSocket(boost::asio::io_context& io, std::shared_ptr<const ServerContext> context)
    : acceptor_(io), retry_timer_(io), context_(std::move(context)) {}

std::shared_ptr<CListenSocket> CListenSocket::Open(boost::asio::io_context& io,
                                                   const boost::asio::ip::address& address,
                                                   std::uint16_t first_port,
                                                   std::shared_ptr<const ServerContext> context, std::string* error) {
  auto listener = std::make_shared<CListenSocket>(io, std::move(context));
  boost::system::error_code ec;
  for (unsigned port = first_port; port <= 65535; ++port) {
    boost::asio::ip::tcp::acceptor& acceptor = listener->acceptor_;
    acceptor.close(ec);
    const boost::asio::ip::tcp::endpoint endpoint(address, static_cast<std::uint16_t>(port));
    acceptor.open(endpoint.protocol(), ec);
    if (ec) break;  // no socket at all: another port will not help
    // Lets the server bind again while connections of an earlier run linger
    // in TIME_WAIT; it never lets two listeners share the port on Linux.
    acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
    acceptor.bind(endpoint, ec);
    if (ec) continue;
    // A backlog of 5 would drop the connections of a receiver that opens
    // several range requests at once.
    acceptor.listen(SOMAXCONN, ec);
    if (ec) continue;
    listener->port_ = static_cast<std::uint16_t>(port);
    return listener;
  }
  if (error) *error = ec ? ec.message() : "no free port";
  return nullptr;
}

void CListenSocket::Accept() {
  acceptor_.async_accept([self = shared_from_this()](const boost::system::error_code& ec,
                                                     boost::asio::ip::tcp::socket socket) {
    if (ec == boost::asio::error::operation_aborted || !self->acceptor_.is_open()) return;
    if (!ec) {
      self->Admit(std::move(socket));
      self->Accept();
      return;
    }
    const int code = ec.value();
    if (code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM) {
      // Out of descriptors or memory: retrying at once would spin.
      self->context_->Log("media server: accept: " + ec.message());
      self->retry_timer_.expires_after(std::chrono::milliseconds(100));
      self->retry_timer_.async_wait([self](const boost::system::error_code& wait_ec) {
        if (!wait_ec) self->Accept();
      });
      return;
    }
    self->Accept();  // the pending connection failed (e.g. reset before accept)
  });
}

void CListenSocket::Admit(boost::asio::ip::tcp::socket socket) {
  if (context_->connection_count() < context_->max_connections()) {
    refusing_ = false;
    std::make_shared<CRequestSocket>(std::move(socket), context_)->Start();
    return;
  }
  // Full: say so at once and close, rather than leave the peer waiting or let
  // the connections use up the process's descriptors.
  if (!refusing_) {
    context_->Log("media server: " + std::to_string(context_->max_connections()) +
                  " connections open; refusing more until some close");
  }
  refusing_ = true;
  const int fd = socket.native_handle();
  const std::string answer = BareResponse(503);
  ::send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  // Request bytes left unread would turn the close into a reset.
  char discard[4096];
  for (int i = 0; i < 16 && ::recv(fd, discard, sizeof discard, MSG_DONTWAIT) > 0; ++i) {
  }
  boost::system::error_code ignored;
  socket.shutdown(boost::asio::socket_base::shutdown_both, ignored);
  socket.close(ignored);
}

void CListenSocket::Close() {
  boost::system::error_code ignored;
  retry_timer_.cancel();
  acceptor_.close(ignored);
}

}  // namespace mediaserver
