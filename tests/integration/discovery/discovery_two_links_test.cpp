// A receiver reachable over two links at once (say Ethernet and Wi-Fi on one
// LAN) is browsed once per link, so its browse replies come in bursts flagged
// "more coming" and its lookups may be answered on either link. It must be
// listed once, with an address of one of its links, every time it is
// announced, and removed when it withdraws.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "netns_env.h"
#include "sender/api/tarnels.h"

namespace {

using namespace std::chrono_literals;
using discovery_test::Child;
using discovery_test::NamespacePair;

std::mutex g_mutex;
std::condition_variable g_changed;
int g_count = 0;
int g_max_count = 0;
std::string g_ip;

void OnStatus(int code) {
  if (code != TARNELS_STATUS_RECEIVERS_CHANGED) return;
  std::lock_guard lock(g_mutex);
  g_count = getDeviceNum();
  g_max_count = std::max(g_max_count, g_count);
  CastDevice d{};
  g_ip = g_count > 0 && getCastDevice(0, &d) ? std::string(d.ip, strnlen(d.ip, sizeof d.ip)) : "";
  g_changed.notify_all();
}

bool WaitForCount(int count) {
  std::unique_lock lock(g_mutex);
  return g_changed.wait_for(lock, 30s, [&] { return g_count == count; });
}

TEST(DiscoveryOverTwoLinks, ReceiverIsFoundEveryTime) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
  const NamespacePair env("tdisc2");
  ASSERT_TRUE(env.ok());
  ASSERT_TRUE(env.AddSecondLink());
  ASSERT_TRUE(env.EnterA());
  addVantrelCallback(OnStatus);
  ASSERT_NE(startMDNSService(), 0);
  ASSERT_NE(serviceBrowse(), 0);
  const std::string second_b = "10.78." + env.address_b().substr(6);
  for (int round = 0; round < 3; ++round) {
    Child receiver(env.InB({discovery_test::AnnounceTool(), "Dual Link Receiver", "--raop", "7000"}));
    ASSERT_TRUE(receiver.WaitForLine("established", 30s));
    ASSERT_TRUE(WaitForCount(1)) << "round " << round << ": the receiver was lost";
    {
      std::lock_guard lock(g_mutex);
      EXPECT_TRUE(g_ip == env.address_b() || g_ip == second_b) << g_ip;
    }
    receiver.Stop();
    ASSERT_TRUE(WaitForCount(0)) << "round " << round;
  }
  stopMDNSService();
  addVantrelCallback(nullptr);
  EXPECT_EQ(g_max_count, 1) << "listed twice";
}

}  // namespace
