// Delivers status codes to the receiver service's callback on one thread of
// its own, in the order they were raised, so the protocol threads that raise
// them never wait for the callback.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace receiver::sdk {

class StatusEvents {
 public:
  using Deliver = std::function<void(int type, int value)>;

  explicit StatusEvents(Deliver deliver);
  ~StatusEvents();  // delivers what is queued, then ends its thread
  StatusEvents(const StatusEvents&) = delete;
  StatusEvents& operator=(const StatusEvents&) = delete;

  void Raise(int type, int value);
  // Returns once everything raised before the call has been delivered. Not
  // on the delivering thread (it would wait for itself): there it returns at once.
  void Flush();
  // Runs check on the delivering thread about every period until it returns
  // true (replacing an earlier check).
  void Watch(std::function<bool()> check, std::chrono::milliseconds period);

 private:
  void Run(const std::stop_token& stop);

  Deliver deliver_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::pair<int, int>> queue_;
  uint64_t raised_ = 0, delivered_ = 0;
  std::function<bool()> check_;
  std::chrono::milliseconds check_period_{0};
  uint64_t check_generation_ = 0;
  std::jthread thread_;  // last: it ends before the members it uses
};

}  // namespace receiver::sdk
