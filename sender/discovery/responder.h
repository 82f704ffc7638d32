// The in-process mDNS responder: one browse-only avahi-core server driven by
// a simple poll loop on the responder thread.
//
// avahi-core is single-threaded. The responder thread holds the server lock at
// all times except while it sleeps in poll(), so any other thread may take the
// lock (WithServer), create or free avahi objects, and the loop picks the
// change up when it wakes. avahi's callbacks therefore always run on the
// responder thread with the lock held.
//
// Lifetime: Start() creates the thread; it runs until the engine that owns
// the responder goes (the destructor quits the loop and joins it) or until
// the server fails, which raises status 504.
#pragma once

#include <avahi-core/core.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "sender/core/status.h"
#include "sender/discovery/avahi_support.h"

namespace tarnels::discovery {

// Something that holds avahi objects of the server and must drop them when the
// server goes away. Called on the responder thread with the server lock held.
class ResponderClient {
 public:
  virtual void OnServerGone() = 0;

 protected:
  ~ResponderClient() = default;
};

class Responder {
 public:
  // host_name_prefix: the server's host name is prefix-pid-counter.
  explicit Responder(StatusSink raise_status, std::string host_name_prefix = "tarnels")
      : raise_status_(std::move(raise_status)), host_name_prefix_(std::move(host_name_prefix)) {}
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // Starts the responder thread unless one runs already and waits (bounded)
  // until its server is up or has failed. false only when no thread could be
  // started; a server that fails is reported by the thread itself (504).
  bool Start();

  // Runs fn(server) with the server lock held on the caller's thread. Returns
  // false without calling fn when no server runs. A client registered here is
  // told when the server goes away.
  template <typename Fn>
  bool WithServer(Fn&& fn) {
    std::lock_guard lock(server_mutex_);
    if (server_ == nullptr) return false;
    fn(server_.get());
    avahi_simple_poll_wakeup(poll_.get());
    return true;
  }
  // Both need the server lock held (call them inside WithServer or a callback).
  void AddClientLocked(ResponderClient* client) { clients_.insert(client); }
  void RemoveClientLocked(ResponderClient* client) { clients_.erase(client); }

 private:
  enum class StartState { kIdle, kStarting, kRunning, kEnded };
  void Run();
  void SetStartState(StartState state);
  static int PollWithoutLock(struct pollfd* fds, unsigned int count, int timeout_ms, void* self);

  const StatusSink raise_status_;
  const std::string host_name_prefix_;
  std::mutex server_mutex_;  // the server lock, see above
  SimplePollPtr poll_;       // guarded by server_mutex_
  ServerPtr server_;         // guarded by server_mutex_
  std::set<ResponderClient*> clients_;  // guarded by server_mutex_

  std::mutex start_mutex_;  // serialises Start and the destructor
  std::condition_variable started_;
  StartState start_state_ = StartState::kIdle;  // guarded by start_mutex_
  std::thread thread_;                          // guarded by start_mutex_
};

}  // namespace tarnels::discovery
