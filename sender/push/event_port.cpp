/*
 * Runs the event port. Start binds a listening TCP socket on the first free port from the
 * configured one and starts an accept thread, which gives each accepted connection its own handler
 * thread. Handlers scan what they receive with EventScanner, and for each take-over request during
 * a cast they set bexitoccupyed and raise kStatusOccupied. start_mutex_ serialises Start and
 * Close; Close stops and joins the accept thread, which first stops its handlers. Every waiting
 * thread wakes at least every 200 ms to notice a stop request.
 */
#include "sender/push/event_port.h"

#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "sender/core/log.h"
#include "sender/core/socket_io.h"
#include "sender/core/status.h"
#include "sender/push/event_scanner.h"

namespace tarnels::push {
namespace {
// How often waiting threads look at the stop flags.
constexpr auto kStopCheckInterval = std::chrono::milliseconds(200);
constexpr int kBacklog = 100;
}  // namespace

EventPortServer::EventPortServer(SessionState& state, StatusSink raise_status, int first_port, AcceptFn accept)
    : state_(state), raise_status_(std::move(raise_status)), accept_(std::move(accept)), port_(first_port) {
  // The default accept marks each connection close-on-exec, like the listener.
  if (!accept_) accept_ = [](int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); };
}

EventPortServer::~EventPortServer() { Close(); }

void EventPortServer::JoinAcceptThread() {
  if (accept_thread_.joinable()) {
    accept_thread_.request_stop();
    accept_thread_.join();
  }
  listener_.reset();
  // listening_ goes false so a later Start can bind again.
  listening_ = false;
}

void EventPortServer::Start() {
  std::lock_guard lock(start_mutex_);
  if (listening_) {
    Log("event port %d already listening", port_.load());
    return;
  }

  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    Log("event sock failed");
    return;
  }
  const int one = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  bool bound = false;
  const int first = port_.load();
  // Tries kEventPortAttempts ports upward from the configured one, never past 65535. port_ follows
  // each attempt, so after a failure it holds the last port tried.
  for (int port = first; port < first + kEventPortAttempts && port <= 65535; ++port) {
    port_ = port;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      bound = true;
      // The port actually bound (port 0 asks for any free one) is the one announced.
      socklen_t size = sizeof address;
      if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) == 0) port_ = ntohs(address.sin_port);
      break;
    }
  }
  // On a bind or listen failure the socket is dropped and listening_ stays false, so Start can be
  // called again.
  if (!bound) {
    Log("event bind failed");
    return;
  }
  if (::listen(fd.get(), kBacklog) != 0) {
    Log("event listen failed");
    return;
  }
  listener_ = std::move(fd);
  listening_ = true;
  // The thread captures this, so Close or the destructor must join it before the object goes away.
  accept_thread_ = std::jthread([this](const std::stop_token& stop) { AcceptLoop(stop); });
}

void EventPortServer::Close() {
  std::lock_guard lock(start_mutex_);
  JoinAcceptThread();
}

void EventPortServer::AcceptLoop(const std::stop_token& stop) {
  pthread_setname_np(pthread_self(), "tarnel-evaccept");
  Log("processEvent begin thread.");
  bool failing = false;  // accept failed last time (logged once per run of failures)
  while (!stop.stop_requested()) {
    // Waiting at most 200 ms lets the loop see a stop request without any wake-up from outside.
    if (WaitReadable(listener_.get(), kStopCheckInterval) != WaitResult::kReadable) continue;
    platform::UniqueFd fd(accept_(listener_.get()));
    if (!fd) {
      const int error = errno;
      if (error == EINTR || error == EAGAIN || error == ECONNABORTED) continue;
      // The waiting connection stays, so the listener stays readable: without
      // a pause this loop would take a whole core until descriptors free up.
      if (!failing) Log("event accept failed: %s; retrying", std::strerror(error));
      failing = true;
      std::mutex mutex;
      std::unique_lock lock(mutex);
      // A never-notified condition variable with an always-false predicate acts as a 200 ms sleep
      // that a stop request cuts short.
      std::condition_variable_any().wait_for(lock, stop, kStopCheckInterval, [] { return false; });
      continue;
    }
    if (failing) Log("event accept works again");
    failing = false;
    // Finished handlers are reaped here, so the list stays as long as the live connections.
    connections_.remove_if([](const std::unique_ptr<Connection>& c) { return c->done.load(); });
    // Removing a finished Connection joins its thread, which by then only has to return, since
    // done is its last step.
    auto connection = std::make_unique<Connection>();
    connection->fd = std::move(fd);
    // The handler keeps a reference to this Connection; the unique_ptr keeps its address fixed
    // while the list changes.
    Connection& handled = *connection;
    connection->thread = std::jthread([this, &handled](const std::stop_token& s) { HandleConnection(handled, s); });
    connections_.push_back(std::move(connection));
  }
  // The listener closes with its server; handlers end before their sockets close.
  for (auto& connection : connections_) {
    // shutdown makes each socket readable at end of file, so a handler waiting in WaitReadable
    // gets recv 0 and leaves its loop.
    connection->thread.request_stop();
    ::shutdown(connection->fd.get(), SHUT_RDWR);
  }
  // Clearing the list destroys each jthread, which joins its handler.
  connections_.clear();
  listener_.reset();
  Log("!!!processEvent end thread ex.");
}

void EventPortServer::HandleConnection(Connection& connection, const std::stop_token& stop) {
  pthread_setname_np(pthread_self(), "tarnel-event");
  Log("EventHandleThread begin thread.");
  // Each new connection clears the take-over flag.
  state_.bexitoccupyed = false;
  EventScanner scanner;
  char chunk[2048];
  auto examine = [this, &scanner](std::string_view received) {
    LogAt("EventHandleThread", __LINE__, "--------szBuffer=%.*s.", static_cast<int>(received.size()), received.data());
    const int take_overs = scanner.Append(received, {}).occupy_requests;
    for (int i = 0; i < take_overs; ++i) {
      // A take-over matters to a running cast; between casts it is only logged.
      if (state_.bexitsession) {
        Log("occupy while not casting");
        continue;
      }
      state_.bexitoccupyed = true;
      if (raise_status_) raise_status_(kStatusOccupied);
    }
  };
  while (!stop.stop_requested()) {
    const WaitResult wait = WaitReadable(connection.fd.get(), kStopCheckInterval);
    if (wait == WaitResult::kTimeout) continue;
    // count stays -1 when the wait reports neither readable nor a time-out, so a wait error ends
    // the connection like a close.
    ssize_t count = -1;
    if (wait == WaitResult::kReadable) {
      count = ::recv(connection.fd.get(), chunk, sizeof chunk, 0);
      if (count < 0 && errno == EINTR) continue;
    }
    Log(" EventHandleThread-Received1 video: %d bytes..", static_cast<int>(count));
    if (count <= 0) break;
    examine(std::string_view(chunk, static_cast<std::size_t>(count)));
  }
  Log("!!!EventHandleThread end thread ex.");
  // This is set last, so the accept thread may reap and join this handler.
  connection.done = true;
}

}  // namespace tarnels::push
