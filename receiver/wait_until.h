// Bounded wait on a receiver side's state, shared by the sides that record
// what they saw and let tests wait for it.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace receiver {

// Longest time between two checks of the condition. Conditions may depend on
// other objects that do not notify `changed`, and a notification sent while
// the condition runs is not waited for, so it is checked again at least this often.
inline constexpr std::chrono::milliseconds kWaitRecheckInterval{50};

// Waits until condition() holds (true) or timeout passes (false), checking
// it whenever `changed` is notified. The condition runs with `mutex` released,
// so it may call the side's own locking getters; it is checked once more when
// the time is up. give_up, when given, runs with `mutex` held and ends the
// wait early (false), e.g. once the side is stopping.
inline bool WaitUntil(std::mutex& mutex, std::condition_variable& changed, const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout, const std::function<bool()>& give_up = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (condition()) return true;
    std::unique_lock lock(mutex);
    if (give_up && give_up()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    changed.wait_until(lock, std::min(deadline, now + kWaitRecheckInterval));
  }
}

}  // namespace receiver
