#include "sender/discovery/responder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sender/core/status.h"

namespace tarnels::discovery {
namespace {

std::atomic<int> g_failures{0};
void CountFailure(int code) {
  if (code == kStatusResponderFailed) ++g_failures;
}

// A server that cannot be created (its host name is invalid, so avahi refuses
// it before opening any socket) ends the run: 504, and no server to use.
TEST(Responder, FailedRunRaises504) {
  {
    Responder responder(CountFailure, "not.a.host.name");
    EXPECT_TRUE(responder.Start());  // the thread itself was started
    for (int i = 0; i < 500 && g_failures.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_failures.load(), 1);
    EXPECT_FALSE(responder.WithServer([](AvahiServer*) {}));
  }
}

}  // namespace
}  // namespace tarnels::discovery
