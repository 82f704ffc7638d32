// The bounded wait the reference receiver's sides offer to tests.
#include "receiver/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace receiver {
namespace {

constexpr auto kLongWait = std::chrono::seconds(30);

// A side's recorded state: a count guarded by the side's mutex, read through
// a getter that takes the lock, as the sides' own getters do.
struct Side {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  int seen = 0;

  int Seen() const {
    std::lock_guard lock(mutex);
    return seen;
  }
  void See(bool notify) {
    {
      std::lock_guard lock(mutex);
      ++seen;
    }
    if (notify) changed.notify_all();
  }
};

// Whether or not the change is notified, the wait sees it while it lasts: the
// condition runs without the side's lock (it takes it itself) and is checked
// again regularly. The state moves on long before the wait's time is up.
TEST(ReceiverWaitUntilTest, SeesChangesMadeByAnotherThread) {
  for (const bool notify : {true, false}) {
    Side side;
    std::atomic<bool> returned = false;
    std::jthread feeder([&] {
      for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        side.See(notify);
      }
      const auto late = std::chrono::steady_clock::now() + kLongWait;
      while (!returned.load() && std::chrono::steady_clock::now() < late)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::lock_guard lock(side.mutex);
      side.seen = 0;
    });
    EXPECT_TRUE(WaitUntil(side.mutex, side.changed, [&] { return side.Seen() >= 3; }, 2 * kLongWait)) << notify;
    returned = true;
  }
}

TEST(ReceiverWaitUntilTest, TimeOutGivesFalseAfterALastCheck) {
  Side side;
  int checks = 0;
  EXPECT_FALSE(WaitUntil(side.mutex, side.changed, [&] { return ++checks < 0; }, std::chrono::milliseconds(120)));
  EXPECT_GE(checks, 2);  // at the start and once the time was up
  checks = 0;
  EXPECT_FALSE(WaitUntil(side.mutex, side.changed, [&] { return ++checks < 0; }, std::chrono::milliseconds(0)));
  EXPECT_GE(checks, 1);
}

// A side that stops ends the wait at once, however long it was meant to be:
// the condition only comes true long after the stop, if the wait is still on.
TEST(ReceiverWaitUntilTest, GiveUpEndsTheWaitEarly) {
  Side side;
  bool stopping = false;  // guarded by side.mutex
  std::atomic<int> checks = 0;
  std::atomic<bool> returned = false, came_true = false;
  std::jthread stopper([&] {
    const auto begun = std::chrono::steady_clock::now() + kLongWait;
    while (checks.load() < 1 && std::chrono::steady_clock::now() < begun)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
      std::lock_guard lock(side.mutex);
      stopping = true;
    }
    side.changed.notify_all();
    const auto late = std::chrono::steady_clock::now() + kLongWait;
    while (!returned.load() && std::chrono::steady_clock::now() < late)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    came_true = true;
  });
  const bool held = WaitUntil(
      side.mutex, side.changed,
      [&] {
        ++checks;
        return came_true.load();
      },
      2 * kLongWait, [&] { return stopping; });
  returned = true;
  EXPECT_FALSE(held);
}

}  // namespace
}  // namespace receiver
