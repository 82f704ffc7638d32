// The mirroring event port: a local TCP listener whose port the mirroring
// request announces, on which the receiver reports a take-over by another
// sender ("POST /occupy": status 509 and bexitoccupyed).
//
// There is one listener per engine. Start opens it (first free port from the
// current event port, 11 tries; port 0 takes any free port) unless it is
// already listening, and it stays open from then on, across casts, until
// Close (the engine going): the cast's start opens it before the mirroring
// request announces its port, so a receiver can connect the moment it
// learns the port, and the port announced is the port bound.
//
// Threads: one accept thread and one thread per connection, owned here; a
// connection's thread ends when the receiver closes it; Close ends them all.
// "POST /occupy" counts while a cast runs (bexitsession clear).
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/unique_fd.h"
#include "sender/core/session_state.h"
#include "sender/core/status.h"

namespace tarnels::push {

inline constexpr int kFirstEventPort = 52299;
inline constexpr int kEventPortAttempts = 11;

class EventPortServer {
 public:
  // Takes a connection off the listener: a descriptor, or -1 with errno set.
  using AcceptFn = std::function<int(int listener)>;

  // accept: how connections are taken (accept4; tests make it fail).
  EventPortServer(SessionState& state, StatusSink raise_status, int first_port = kFirstEventPort,
                  AcceptFn accept = nullptr);
  ~EventPortServer();
  EventPortServer(const EventPortServer&) = delete;
  EventPortServer& operator=(const EventPortServer&) = delete;

  // Opens the listener and its accept thread unless they are already running.
  void Start();
  // Closes the listener and ends every thread of it.
  void Close();

  // The port listened on after a successful Start; before it the first port
  // to try, and after a failed one the last port tried.
  int Port() const { return port_.load(); }
  bool Listening() const { return listening_.load(); }

 private:
  struct Connection {
    platform::UniqueFd fd;
    std::atomic<bool> done{false};
    std::jthread thread;  // last: started after fd is set
  };

  void AcceptLoop(const std::stop_token& stop);
  void HandleConnection(Connection& connection, const std::stop_token& stop);
  void JoinAcceptThread();

  SessionState& state_;
  StatusSink raise_status_;
  AcceptFn accept_;
  std::atomic<int> port_;
  std::atomic<bool> listening_{false};

  std::mutex start_mutex_;        // serialises Start and Close
  platform::UniqueFd listener_;   // used by the accept thread while it runs
  std::list<std::unique_ptr<Connection>> connections_;  // owned by the accept thread while it runs
  std::jthread accept_thread_;
};

}  // namespace tarnels::push
