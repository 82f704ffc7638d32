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
      std::make_shared<CRequestSocket>(std::move(socket), self->context_)->Start();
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

void CListenSocket::Close() {
  boost::system::error_code ignored;
  retry_timer_.cancel();
  acceptor_.close(ignored);
}

}  // namespace mediaserver
