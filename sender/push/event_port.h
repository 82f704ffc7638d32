// The mirroring event port: a local TCP listener whose port the mirroring
// request announces, on which the receiver reports a take-over by another
// sender ("POST /occupy": status 509 and bexitoccupyed).
//
// There is one listener per engine. Start opens it (first free port from the
// current event port, 11 tries) unless it is already listening; it closes by
// itself when the cast's stop flag (bexitsession) is set, and the next Start
// reopens it on the same port, so the port announced before a start is the
// one served after it.
//
// Like every session thread, the accept thread runs while bexitsession is
// clear: Start belongs after the handshake has begun the new session.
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
  EventPortServer(SessionState& state, StatusSink raise_status, int first_port = kFirstEventPort);
  ~EventPortServer();
  EventPortServer(const EventPortServer&) = delete;
  EventPortServer& operator=(const EventPortServer&) = delete;

  // Opens the listener and its accept thread unless they are already running.
  void Start();
  // Closes the listener and ends every thread of it.
  void Close();

  // The last port a start tried to bind: the bound port after a success.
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
  bool SessionEnding(const std::stop_token& stop) const;
  void JoinAcceptThread();

  SessionState& state_;
  StatusSink raise_status_;
  std::atomic<int> port_;
  std::atomic<bool> listening_{false};

  std::mutex start_mutex_;        // serialises Start and Close
  std::mutex exit_mutex_;         // the accept thread's decision to end against Start's test of listening_
  platform::UniqueFd listener_;   // used by the accept thread while it runs
  std::list<std::unique_ptr<Connection>> connections_;  // owned by the accept thread while it runs
  std::jthread accept_thread_;
};

}  // namespace tarnels::push
