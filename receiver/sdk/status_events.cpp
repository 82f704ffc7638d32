/*
 * Raise queues codes under mutex_ and wakes one jthread, which delivers them in order with the
 * lock released and counts each, so Flush can wait for a known count. Between deliveries the same
 * thread runs at most one watch check, about once per check period.
 */
#include "receiver/sdk/status_events.h"

namespace receiver::sdk {

StatusEvents::StatusEvents(Deliver deliver)
    : deliver_(std::move(deliver)), thread_([this](const std::stop_token& stop) { Run(stop); }) {}

// The jthread member joins after this body; Run drains the queue before it looks at the stop
// request.
StatusEvents::~StatusEvents() {
  thread_.request_stop();
  changed_.notify_all();
}

void StatusEvents::Raise(int type, int value) {
  {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(type, value);
    ++raised_;
  }
  changed_.notify_all();
}

void StatusEvents::Flush() {
  if (std::this_thread::get_id() == thread_.get_id()) return;
  std::unique_lock lock(mutex_);
  // Waits only for codes raised before this point; later Raises do not lengthen the wait.
  const uint64_t wanted = raised_;
  changed_.wait(lock, [&] { return delivered_ >= wanted; });
}

void StatusEvents::Watch(std::function<bool()> check, std::chrono::milliseconds period) {
  {
    std::lock_guard lock(mutex_);
    check_ = std::move(check);
    check_period_ = period;
    ++check_generation_;
  }
  changed_.notify_all();
}

void StatusEvents::Run(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    const auto has_work = [&] { return !queue_.empty() || stop.stop_requested(); };
    if (check_) {
      // With a check installed, wakes after each period even without work so the check runs.
      changed_.wait_for(lock, stop, check_period_, has_work);
    } else {
      changed_.wait(lock, stop, has_work);
    }
    while (!queue_.empty()) {
      const auto [type, value] = queue_.front();
      queue_.pop_front();
      lock.unlock();
      deliver_(type, value);
      lock.lock();
      ++delivered_;
      changed_.notify_all();
    }
    if (stop.stop_requested()) return;
    if (check_) {
      auto check = check_;
      const uint64_t generation = check_generation_;
      lock.unlock();
      // Both the check and deliver_ run unlocked, so they may call Raise without deadlocking.
      const bool done = check();
      lock.lock();
      // A check replaced while this one ran stays.
      if (done && generation == check_generation_) check_ = nullptr;
    }
  }
}

}  // namespace receiver::sdk
