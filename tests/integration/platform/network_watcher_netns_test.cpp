// The network watcher against the kernel: inside a network namespace made
// for the test (a veth pair from tests/env/netns-pair), the test changes
// links, addresses and routes with `ip` and reads what the watcher reports.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/network_watcher.h"
#include "platform/unique_fd.h"
#include "tests/support/child_process.h"

namespace platform {
namespace {

constexpr auto kNoticeWait = std::chrono::seconds(20);

// Runs argv, its output dropped; true when it exits with 0.
bool Run(const std::vector<std::string>& argv) {
  return test_support::ChildProcess(argv, {.quiet_stdout = true}).Wait() == 0;
}

// Namespace PREFIX-a, joined to PREFIX-b by a veth pair, with this thread
// (and the threads it starts) inside PREFIX-a until the end of the test.
class WatchedNamespace {
 public:
  WatchedNamespace() {
    prefix_ = "nw" + std::to_string(::getpid());
    if (const char* tag = std::getenv("VANTREL_RUN_TAG")) prefix_ += tag;
    FILE* up = ::popen((std::string(NETNS_PAIR) + " up " + prefix_ + " 2>/dev/null").c_str(), "r");
    if (up == nullptr) return;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, up) != nullptr;
    if (::pclose(up) != 0 || !read) return;
    std::istringstream(line) >> address_ >> peer_;
    // netns-pair names the ends after a number it derives from the prefix; the
    // subnet's third byte is that number.
    const std::string n = address_.substr(6, address_.rfind('.') - 6);
    link_ = "v" + n + "-a";
    home_ = UniqueFd(::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC));
    const UniqueFd target(::open(("/run/netns/" + a()).c_str(), O_RDONLY | O_CLOEXEC));
    entered_ = home_ && target && ::setns(target.get(), CLONE_NEWNET) == 0;
  }
  ~WatchedNamespace() {
    if (entered_) ::setns(home_.get(), CLONE_NEWNET);
    Run({NETNS_PAIR, "down", prefix_});
  }
  bool ok() const { return entered_; }
  std::string a() const { return prefix_ + "-a"; }
  const std::string& link() const { return link_; }
  const std::string& address() const { return address_; }
  const std::string& peer() const { return peer_; }
  // `ip -n A args...`
  bool Ip(std::vector<std::string> args) const {
    args.insert(args.begin(), {"ip", "-n", a()});
    return Run(args);
  }
  bool Sysctl(const std::string& setting) const { return Run({"ip", "netns", "exec", a(), "sysctl", "-qw", setting}); }

 private:
  std::string prefix_, link_, address_, peer_;
  UniqueFd home_;
  bool entered_ = false;
};

// The notices as they come, for a test to wait on.
class Notices {
 public:
  NetworkWatcher::ChangeHandler Handler() {
    return [this](bool connected) {
      std::lock_guard lock(mutex_);
      seen_.push_back(connected);
      arrived_.notify_all();
    };
  }
  // Waits until `count` notices came; all of them, or what came by then.
  std::vector<bool> WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, kNoticeWait, [&] { return seen_.size() >= count; });
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<bool> seen_;
};

class NetworkWatcherNetns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
    ASSERT_TRUE(ns_.ok()) << "could not make and enter the test's network namespace";
  }
  std::optional<NetworkRecord> Only(const std::vector<NetworkRecord>& records) {
    EXPECT_EQ(records.size(), 1u);
    if (records.size() != 1) return std::nullopt;
    EXPECT_EQ(records[0].name, ns_.link());
    return records[0];
  }

  WatchedNamespace ns_;
  Notices notices_;
};

TEST_F(NetworkWatcherNetns, LossAndReturnOfTheLinkEachGiveOneNotice) {
  // IPv4 only, so that the link's own IPv6 address does not count as a network.
  ASSERT_TRUE(ns_.Sysctl("net.ipv6.conf." + ns_.link() + ".disable_ipv6=1"));
  std::string error;
  const auto watcher = MakeNetlinkNetworkWatcher(notices_.Handler(), &error);
  ASSERT_TRUE(error.empty()) << error;

  std::optional<NetworkRecord> network = Only(watcher->TakeNetworkSnapshot());
  ASSERT_TRUE(network);
  EXPECT_EQ(network->connectivity, "| IPV4 Local Connectivity ");
  EXPECT_FALSE(network->internet);
  EXPECT_EQ(network->category, "Public Untrusted Network");
  EXPECT_EQ(network->domain_type, "Not a Domain Network");
  EXPECT_EQ(network->description, ns_.link());
  EXPECT_EQ(network->network_id.size(), 38u);
  EXPECT_EQ(network->network_id.front(), '{');
  EXPECT_LE(network->created, network->connected);
  EXPECT_LE(network->connected, std::chrono::system_clock::now());
  const std::string id = network->network_id;

  // A gateway: the same network now reaches the internet.
  ASSERT_TRUE(ns_.Ip({"route", "add", "default", "via", ns_.peer()}));
  EXPECT_EQ(notices_.WaitFor(1), (std::vector<bool>{true}));
  network = Only(watcher->TakeNetworkSnapshot());
  ASSERT_TRUE(network);
  EXPECT_EQ(network->connectivity, "| IPV4 Local Connectivity | IPV4 Internet Connectivity ");
  EXPECT_TRUE(network->internet);
  EXPECT_EQ(network->network_id, id);

  // The link goes down: one notice, not connected; its routes and addresses
  // going with it are part of the same change.
  ASSERT_TRUE(ns_.Ip({"link", "set", ns_.link(), "down"}));
  EXPECT_EQ(notices_.WaitFor(2), (std::vector<bool>{true, false}));
  EXPECT_TRUE(watcher->TakeNetworkSnapshot().empty());

  // Up again without an address: still no network, no notice. The address
  // coming back makes it one again.
  ASSERT_TRUE(ns_.Ip({"addr", "flush", "dev", ns_.link()}));
  ASSERT_TRUE(ns_.Ip({"link", "set", ns_.link(), "up"}));
  ASSERT_TRUE(ns_.Ip({"addr", "add", ns_.address() + "/24", "dev", ns_.link()}));
  EXPECT_EQ(notices_.WaitFor(3), (std::vector<bool>{true, false, true}));

  // A last loss marks the end: any repeated notice of the steps before would
  // stand before it.
  ASSERT_TRUE(ns_.Ip({"link", "set", ns_.link(), "down"}));
  EXPECT_EQ(notices_.WaitFor(4), (std::vector<bool>{true, false, true, false}));
}

TEST_F(NetworkWatcherNetns, Ipv6AddressesAndRoutesCountToo) {
  ASSERT_TRUE(ns_.Sysctl("net.ipv6.conf." + ns_.link() + ".disable_ipv6=0"));
  // Without IPv4 the link has only its own fe80:: address: a network with no traffic.
  ASSERT_TRUE(ns_.Ip({"-4", "addr", "flush", "dev", ns_.link()}));
  const auto watcher = MakeNetlinkNetworkWatcher(notices_.Handler());
  // The fe80:: address may still be checked for duplicates right after the link came up.
  std::optional<NetworkRecord> network;
  for (int tries = 0; tries < 200; ++tries) {
    const std::vector<NetworkRecord> records = watcher->TakeNetworkSnapshot();
    if (!records.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  network = Only(watcher->TakeNetworkSnapshot());
  ASSERT_TRUE(network);
  EXPECT_EQ(network->connectivity, "| IPV6 - No Traffic ");

  ASSERT_TRUE(ns_.Ip({"addr", "add", "fd77::1/64", "dev", ns_.link(), "nodad"}));
  ASSERT_TRUE(ns_.Ip({"-6", "route", "add", "default", "via", "fd77::2", "dev", ns_.link()}));
  // Whatever notices the two steps gave, each said connected.
  for (bool connected : notices_.WaitFor(1)) EXPECT_TRUE(connected);
  for (int tries = 0; tries < 200; ++tries) {
    network = Only(watcher->TakeNetworkSnapshot());
    if (network && network->internet) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(network);
  EXPECT_EQ(network->connectivity, "| IPV6 local Connectivity | IPV6 Internet Connectivity ");
  EXPECT_TRUE(network->internet);
}

}  // namespace
}  // namespace platform
