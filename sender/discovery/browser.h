// Browsing for receivers: the browse-start thread, the browse thread and the
// three reply handlers (browse → resolve → address) that fill the receiver
// table.
//
// Threads: StartBrowsing() starts the browse-start thread, which waits 200 ms,
// opens the browse and starts the browse thread. The browse thread runs every
// reply handler; a handler's resolve and address lookups run nested in it, one
// reply each, each wait bounded by kLookupTimeout. Stop() ends browsing for
// good: it sets the stop flags and wakes every wait. The destructor (the
// engine going) stops and joins both threads.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "sender/discovery/dnssd.h"
#include "sender/discovery/receiver_table.h"
#include "sender/discovery/responder.h"

namespace tarnels::discovery {

inline constexpr const char* kReceiverServiceType = "_ziloremote._tcp";

// A receiver that never answers a resolve or address lookup holds browsing up
// for at most this long. The responder itself gives up after 5 s and reports
// that as an error reply, which arrives before this bound.
inline constexpr std::chrono::milliseconds kLookupTimeout{7000};

class Browser {
 public:
  // responder must outlive this browser: its threads use it until the destructor joins them.
  Browser(ReceiverTable& table, Responder& responder);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // serviceBrowse: false when the browse-start thread could not be started.
  bool StartBrowsing();
  // stopMDNSService: no receiver is added or removed after this returns.
  void Stop();

  // Used by the reply handlers (browse thread).
  bool Stopped() const { return browse_stop_.load(); }
  ReceiverTable& table() { return table_; }
  Responder& responder() { return responder_; }
  // Waits for the lookup's one reply (bounded), processes it, releases ref.
  void RunLookup(dnssd::DNSServiceRef ref);

 private:
  enum class Wake { kReadable, kStopped, kTimedOut, kFailed };
  Wake WaitReadable(int fd, std::chrono::milliseconds timeout) const;
  void BrowseStart();
  void BrowseLoop(dnssd::DNSServiceRef ref);
  bool AddThread(std::jthread thread);

  ReceiverTable& table_;
  Responder& responder_;
  std::atomic<bool> browse_stop_{false};  // set by Stop or a failing browse thread; never cleared
  std::atomic<bool> lookup_stop_{false};  // makes the next lookup skip its wait
  platform::UniqueFd stop_event_;         // eventfd, readable once Stop ran

  std::mutex threads_mutex_;
  bool closing_ = false;              // guarded by threads_mutex_
  std::vector<std::jthread> threads_;  // guarded by threads_mutex_
};

}  // namespace tarnels::discovery
