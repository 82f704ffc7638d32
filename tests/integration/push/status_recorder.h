// Collects status codes raised on library threads, for assertions.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace tarnels::push::testing {

// Every member locks mutex_, so sinks called on library threads and queries from the test thread
// all see one ordered list of codes.
class StatusRecorder {
 public:
  std::function<void(int)> Sink() {
    // The sink captures this, so the recorder must outlive every copy of the sink it has handed
    // out.
    return [this](int code) {
      std::lock_guard lock(mutex_);
      codes_.push_back(code);
      changed_.notify_all();
    };
  }
  std::vector<int> Codes() const {
    std::lock_guard lock(mutex_);
    return codes_;
  }
  int Count(int code) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(codes_.begin(), codes_.end(), code));
  }
  // Returns true as soon as code is anywhere in the list, including codes recorded before the
  // call. It returns false only when the timeout passes without that code.
  bool WaitFor(int code, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return std::find(codes_.begin(), codes_.end(), code) != codes_.end(); });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<int> codes_;
};

}  // namespace tarnels::push::testing
