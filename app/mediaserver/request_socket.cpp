/*
 * Runs one accepted TCP connection through a single request and response. Start arms the head
 * time-out and begins reading, and OnReceived gathers bytes until the head and any body are in.
 * Respond builds a ResponsePlan, SendHead and SendBody write it with send and sendfile, and Finish
 * half-closes and drains. All stages share timer_ through CloseAfter, and each pending handler
 * holds a shared pointer to the object.
 */
#include "app/mediaserver/request_socket.h"

#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <boost/asio/post.hpp>

namespace mediaserver {
namespace {

// Bytes one connection may send before letting other connections run.
constexpr std::uint64_t kSendTurnBytes = 8u << 20;
// Bytes a finished connection reads and discards while waiting for the close.
constexpr std::uint64_t kMaxDrainBytes = 1u << 20;

}  // namespace

CRequestSocket::CRequestSocket(boost::asio::ip::tcp::socket socket, std::shared_ptr<const ServerContext> context)
    : socket_(std::move(socket)), timer_(socket_.get_executor()), context_(std::move(context)) {
  // The count rises here and falls in the destructor, so it covers the object's whole life,
  // including the time after Close until the last pending handler lets go.
  context_->ConnectionOpened();
}

CRequestSocket::~CRequestSocket() { context_->ConnectionClosed(); }

void CRequestSocket::Start() {
  boost::system::error_code error;
  const auto peer = socket_.remote_endpoint(error);
  if (!error) client_address_ = peer.address().to_string();
  // SendHead and SendBody call send and sendfile on the native handle and rely on EAGAIN to hand
  // over to WhenWritable; on a blocking socket they would stall the executor thread instead.
  socket_.native_non_blocking(true, error);
  if (error) {
    context_->Log("media server: " + client_address_ + ": " + error.message());
    Close();
    return;
  }
  // A client that never finishes its request does not hold the connection forever.
  CloseAfter(context_->head_timeout());
  Receive();
}

void CRequestSocket::Receive() {
  socket_.async_read_some(boost::asio::buffer(chunk_),
                          [self = shared_from_this()](const boost::system::error_code& ec, std::size_t count) {
                            if (ec) {
                              self->Close();  // closed or failed before the request was complete
                              return;
                            }
                            self->OnReceived(count);
                          });
}

void CRequestSocket::OnReceived(std::size_t count) {
  // A read can complete and be queued just before the timer closes the connection; closed_ keeps
  // its bytes from being parsed.
  if (closed_) return;
  received_.append(chunk_.data(), count);
  const ParseLimits& limits = context_->limits();
  if (!head_scanner_.ended()) {
    if (!head_scanner_.Feed(std::string_view(chunk_.data(), count))) {
      // Only a head beyond the limit is parsed before it ends: to refuse it.
      if (received_.size() > limits.max_head_bytes) Respond(ParseRequest(received_, limits));
      else Receive();
      return;
    }
  }
  // bytes_needed_ is 0 until the first full parse, so a complete head is always parsed once. An
  // unfinished outcome then sets it to head size plus Content-Length, so head 200 with length 50
  // gives 250, and later reads skip parsing until that many bytes are in.
  if (received_.size() >= bytes_needed_) {
    const ParseOutcome outcome = ParseRequest(received_, limits);
    if (outcome.Finished()) {
      Respond(outcome);
      return;
    }
    bytes_needed_ = head_scanner_.head_size() + static_cast<std::size_t>(outcome.request.content_length);
  }
  Receive();
}

void CRequestSocket::Respond(const ParseOutcome& outcome) {
  timer_.cancel();
  received_.clear();
  received_.shrink_to_fit();
  // Media() returns a copy taken under the context's mutex, so a new selection from another thread
  // does not change this response halfway.
  plan_ = Dispatch(outcome, context_->Media(), context_->mime_types());
  if (!plan_.failure.empty()) {
    context_->Log("media server: " + client_address_ + ": " + plan_.failure + " (status " +
                  std::to_string(plan_.status) + ")");
  }
  SendHead();
}

void CRequestSocket::SendHead() {
  if (closed_) return;
  const int fd = socket_.native_handle();
  // With no file in the plan (a HEAD answer or any bare answer) or an empty range, Finish follows
  // the head directly.
  const bool body_follows = plan_.file && plan_.file_length > 0;
  // head_sent_ is a member so that a partial send resumed through WhenWritable continues at the
  // first unsent byte.
  while (head_sent_ < plan_.head.size()) {
    // MSG_MORE lets the head share its packet with the start of the file.
    const ssize_t sent = ::send(fd, plan_.head.data() + head_sent_, plan_.head.size() - head_sent_,
                                MSG_NOSIGNAL | (body_follows ? MSG_MORE : 0));
    if (sent > 0) {
      head_sent_ += static_cast<std::size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WhenWritable(&CRequestSocket::SendHead);
      return;
    } else {
      Close();  // the client went away: nothing more to send
      return;
    }
  }
  if (body_follows) {
    SendBody();
  } else {
    Finish();
  }
}

void CRequestSocket::SendBody() {
  if (closed_) return;
  const int fd = socket_.native_handle();
  // turn_bytes is local, so every call, posted or resumed, starts a new turn. A turn ends once at
  // least kSendTurnBytes have gone out, which can reach just under twice that.
  std::uint64_t turn_bytes = 0;
  while (body_sent_ < plan_.file_length) {
    if (turn_bytes >= kSendTurnBytes) {
      boost::asio::post(socket_.get_executor(), [self = shared_from_this()] { self->SendBody(); });
      return;
    }
    // The offset is rebuilt from body_sent_ on every call, and sendfile advances only this local
    // copy, so the file's own position never matters.
    off_t offset = static_cast<off_t>(plan_.file_offset + body_sent_);
    const std::uint64_t count = std::min<std::uint64_t>(plan_.file_length - body_sent_, kSendTurnBytes);
    const ssize_t sent = ::sendfile(fd, plan_.file.get(), &offset, static_cast<std::size_t>(count));
    if (sent > 0) {
      body_sent_ += static_cast<std::uint64_t>(sent);
      turn_bytes += static_cast<std::uint64_t>(sent);
    } else if (sent == 0) {
      context_->Log("media server: " + client_address_ + ": file ended early at byte " +
                    std::to_string(plan_.file_offset + body_sent_));
      Close();
      return;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      WhenWritable(&CRequestSocket::SendBody);
      return;
    } else {
      Close();  // the client went away (EPIPE, ECONNRESET) or the file failed
      return;
    }
  }
  Finish();
}

void CRequestSocket::Finish() {
  plan_.file.reset();
  boost::system::error_code ignored;
  socket_.shutdown(boost::asio::socket_base::shutdown_send, ignored);
  // Re-arming the shared timer drops any stall deadline. Drain then reads until the client closes,
  // an error occurs, the linger time passes or more than kMaxDrainBytes arrive.
  CloseAfter(context_->linger_timeout());
  Drain();
}

void CRequestSocket::Drain() {
  socket_.async_read_some(boost::asio::buffer(chunk_),
                          [self = shared_from_this()](const boost::system::error_code& ec, std::size_t count) {
                            self->drained_ += count;
                            if (ec || self->closed_ || self->drained_ > kMaxDrainBytes) {
                              self->Close();
                              return;
                            }
                            self->Drain();
                          });
}

void CRequestSocket::WhenWritable(Step next) {
  CloseAfter(context_->send_stall_timeout(),
             "media server: " + client_address_ + " took no byte of the answer for " +
                 std::to_string(context_->send_stall_timeout().count()) + " ms; closed");
  socket_.async_wait(boost::asio::socket_base::wait_write,
                     [self = shared_from_this(), next](const boost::system::error_code& ec) {
                       if (ec) {
                         self->Close();
                         return;
                       }
                       self->timer_.cancel();  // progress: the stall time starts again at the next wait
                       ((*self).*next)();
                     });
}

void CRequestSocket::CloseAfter(std::chrono::milliseconds timeout, std::string log_line) {
  // expires_after cancels any wait still pending on this timer, and that handler gets an error and
  // returns, so only the latest CloseAfter can close the connection.
  timer_.expires_after(timeout);
  timer_.async_wait([self = shared_from_this(), log_line = std::move(log_line)](const boost::system::error_code& ec) {
    if (ec || self->closed_) return;  // cancelled or re-armed
    if (!log_line.empty()) self->context_->Log(log_line);
    self->Close();
  });
}

void CRequestSocket::Close() {
  if (closed_) return;
  closed_ = true;
  boost::system::error_code ignored;
  timer_.cancel();
  socket_.shutdown(boost::asio::socket_base::shutdown_both, ignored);
  // Closing makes every pending read or wait finish with an error. Each handler then calls Close,
  // which returns at once, and the object is destroyed when the last handler drops its pointer.
  socket_.close(ignored);
  plan_.file.reset();
}

}  // namespace mediaserver
