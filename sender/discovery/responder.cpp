/*
 * Runs the browse-only avahi-core server on a thread of its own. Start launches Run and waits on
 * started_ for its StartState; Run builds the poll and server under the server lock, loops until
 * told to quit or failing, then tells every registered client the server is gone and frees it. Two
 * locks are taken in a fixed order, start_mutex_ before server_mutex_, by the destructor; Run
 * never holds the server lock while taking the start lock.
 */
#include "sender/discovery/responder.h"

#include <avahi-common/error.h>
#include <poll.h>

#include <chrono>

#include "sender/core/log.h"

namespace tarnels::discovery {
namespace {
constexpr const char* kStartName = "startMDNSService";
// Creating a browse-only server takes well under a millisecond; this only
// bounds a pathological start.
constexpr auto kStartWait = std::chrono::seconds(5);
}  // namespace

Responder::~Responder() {
  std::thread thread;
  {
    std::unique_lock start_lock(start_mutex_);
    // Waiting out kStarting means poll_ is either built or never will be, so the quit below cannot
    // be missed.
    started_.wait(start_lock, [this] { return start_state_ != StartState::kStarting; });
    std::lock_guard lock(server_mutex_);
    if (poll_ != nullptr) {
      avahi_simple_poll_quit(poll_.get());
      avahi_simple_poll_wakeup(poll_.get());
    }
    thread = std::move(thread_);
  }
  // Joined without the start lock: the thread takes it once more as it ends.
  if (thread.joinable()) {
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();  // the process is ending from inside the loop itself
    } else {
      thread.join();
    }
  }
}

// Returns true while a run is starting or running, and also after a bounded wait that timed out or
// a server that failed.
bool Responder::Start() {
  std::unique_lock start_lock(start_mutex_);
  if (start_state_ == StartState::kRunning || start_state_ == StartState::kStarting) {
    LogAt(kStartName, __LINE__, "------the responder runs already.");
    return true;
  }
  if (thread_.joinable()) thread_.join();  // an earlier run that ended
  start_state_ = StartState::kStarting;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& error) {
    start_state_ = StartState::kIdle;
    LogAt(kStartName, __LINE__, "---error---cannot create the responder thread: %s", error.what());
    return false;
  }
  started_.wait_for(start_lock, kStartWait, [this] { return start_state_ != StartState::kStarting; });
  return true;
}

void Responder::SetStartState(StartState state) {
  std::lock_guard lock(start_mutex_);
  start_state_ = state;
  started_.notify_all();
}

int Responder::PollWithoutLock(struct pollfd* fds, unsigned int count, int timeout_ms, void* self) {
  auto* responder = static_cast<Responder*>(self);
  // avahi_simple_poll_iterate calls this on the responder thread while Run holds the server lock;
  // releasing it only across poll() is what lets WithServer get in.
  responder->server_mutex_.unlock();
  const int result = ::poll(fds, count, timeout_ms);
  responder->server_mutex_.lock();
  return result;
}

void Responder::Run() {
  RouteAvahiLog();
  int result = 0;
  std::unique_lock lock(server_mutex_);
  poll_.reset(avahi_simple_poll_new());
  if (poll_ == nullptr) {
    result = -1;
  } else {
    avahi_simple_poll_set_func(poll_.get(), PollWithoutLock, this);
    const ServerConfig config(UniqueHostName(host_name_prefix_.c_str()), /*publishing=*/false);
    int error = 0;
    server_.reset(avahi_server_new(avahi_simple_poll_get(poll_.get()), config.get(), nullptr, nullptr, &error));
    if (server_ == nullptr) {
      LogAt(kStartName, __LINE__, "---error---avahi_server_new: %s", avahi_strerror(error));
      result = error != 0 ? error : -1;
    }
  }
  if (result == 0) {
    // The server lock is dropped before the start lock is taken, keeping the destructor's
    // start-then-server order and avoiding a deadlock.
    lock.unlock();
    SetStartState(StartState::kRunning);
    lock.lock();
    // 0: go on; 1: quit requested (process exit); negative: the loop failed.
    while ((result = avahi_simple_poll_iterate(poll_.get(), -1)) == 0) {
    }
    if (result == 1) result = 0;
  }
  // Clients drop their avahi objects before server_.reset frees the server they belong to.
  for (ResponderClient* client : clients_) client->OnServerGone();
  clients_.clear();
  server_.reset();
  poll_.reset();
  lock.unlock();

  // kEnded is set even when setup failed, which releases a Start still waiting and lets a later
  // Start join this thread.
  SetStartState(StartState::kEnded);
  if (result != 0) {
    Log("error: startMDNSService...fail.");
    if (raise_status_) raise_status_(kStatusResponderFailed);
  }
}

}  // namespace tarnels::discovery
