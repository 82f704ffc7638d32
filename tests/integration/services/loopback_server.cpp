/*
 * Runs a one-connection-at-a-time HTTP peer on a background jthread that polls the listener every
 * 20 ms. For each client, Answer reads until the request is complete, asks the script for a reply
 * and sends it piece by piece. It then drains the socket until the client closes and records every
 * byte under the mutex. WaitForRequests waits on the condition variable for those records. The
 * stop token is checked in every loop, so the destructor's stop request ends the thread quickly.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

namespace vantrel::services::testing_support {
namespace {

// Used for the listener poll and each read wait, so a stop request goes unnoticed for at most
// about 20 ms per loop.
constexpr int kPollMs = 20;
constexpr auto kRequestWait = std::chrono::seconds(5);
constexpr auto kDrainWait = std::chrono::seconds(10);

// Appends what arrives within wait_ms; false when the peer closed.
bool ReadSome(int fd, std::string& into, int wait_ms) {
  pollfd waiter{fd, POLLIN, 0};
  // A timeout or poll error counts as still open; only a recv of 0 (orderly close) or an error
  // reports the peer gone.
  if (::poll(&waiter, 1, wait_ms) <= 0) return true;
  char chunk[65536];
  const ssize_t got = ::recv(fd, chunk, sizeof(chunk), 0);
  if (got <= 0) return false;
  into.append(chunk, static_cast<size_t>(got));
  return true;
}

// Whether `data` holds a complete request: headers plus Content-Length body bytes.
bool RequestComplete(const std::string& data) {
  const size_t end = data.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  std::string lower = data.substr(0, end);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // Header text is lower-cased only for this search, and the leading "\n" keeps the request line
  // from matching. 16 is the length of "\ncontent-length:", and strtoul skips the spaces after it.
  // For a "{}" body with Content-Length 2, the request is complete once the data reaches end + 4 +
  // 2 bytes.
  const size_t field = lower.find("\ncontent-length:");
  if (field == std::string::npos) return true;
  const size_t length = std::strtoul(lower.c_str() + field + 16, nullptr, 10);
  return data.size() >= end + 4 + length;
}

bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // Loops over partial sends; MSG_NOSIGNAL makes a send to a closed client fail instead of
    // raising SIGPIPE.
    const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

LoopbackServer::LoopbackServer(Script script) : script_(std::move(script)) {
  listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The zeroed address has port 0, so the kernel picks a free port and getsockname reads it back.
  // On any failure port_ stays 0 and no thread starts.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_.get(), 16) != 0 ||
      ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  // The thread starts last, once listener_ and port_ are set.
  thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
}

LoopbackServer::~LoopbackServer() {
  thread_.request_stop();
  // Joining in the body stops Serve before script_, the mutex or the listener are destroyed.
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::Serve(std::stop_token stop) {
  while (!stop.stop_requested()) {
    pollfd waiter{listener_.get(), POLLIN, 0};
    if (::poll(&waiter, 1, kPollMs) <= 0) continue;
    // The UniqueFd closes the connection when Answer returns; further clients wait in the backlog
    // of 16.
    platform::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (client) Answer(client.get(), stop);
  }
}

void LoopbackServer::Answer(int client, std::stop_token stop) {
  std::string received;
  const auto request_deadline = std::chrono::steady_clock::now() + kRequestWait;
  bool open = true;
  // The request read ends when the request is complete, the client closes, 5 s pass or a stop is
  // requested. The script gets whatever arrived, even if incomplete.
  while (open && !RequestComplete(received) && std::chrono::steady_clock::now() < request_deadline &&
         !stop.stop_requested()) {
    open = ReadSome(client, received, kPollMs);
  }
  const ScriptedAnswer answer = script_(received);
  for (size_t i = 0; i < answer.pieces.size() && !stop.stop_requested(); ++i) {
    // The pause comes only between pieces, never before the first.
    if (i > 0) std::this_thread::sleep_for(answer.pause);
    if (!SendAll(client, answer.pieces[i])) break;  // the client left
  }
  // Read on until the client closes, so that nothing it sent is left unread
  // (closing with unread bytes would reset the connection under the client).
  if (answer.close_after) ::shutdown(client, SHUT_WR);
  const auto drain_deadline = std::chrono::steady_clock::now() + kDrainWait;
  // Skipped when the client already closed during the request read.
  while (open && std::chrono::steady_clock::now() < drain_deadline && !stop.stop_requested()) {
    open = ReadSome(client, received, kPollMs);
  }
  // The record is made even after a stop, and only after the drain, so it holds bytes sent after
  // the answer began.
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(received));
  finished_.notify_all();
}

std::vector<std::string> LoopbackServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LoopbackServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate form copes with spurious wakeups and returns false on timeout.
  return finished_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

}  // namespace vantrel::services::testing_support
