// Discovery through the exported interface, between two network namespaces:
// this process browses in namespace a (next to a system-style avahi-daemon,
// sharing port 5353 with it); receivers are announced in namespace b by
// tarnel-announce and by avahi-publish through the avahi-daemon there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "netns_env.h"
#include "sender/api/tarnels.h"

namespace {

using namespace std::chrono_literals;
using discovery_test::Child;
using discovery_test::NamespacePair;

constexpr auto kWait = 30s;

std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
#define FIELD(f) Text(f, sizeof(f))

// Every 505 notice with the table as the notice's handler read it, on the
// browse thread, inside the notice.
struct Notices {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<CastDevice>> tables;
  std::vector<int> other_codes;
};
Notices g_notices;

void OnStatus(int code) {
  std::vector<CastDevice> table;
  if (code == TARNELS_STATUS_RECEIVERS_CHANGED) {
    const int count = getDeviceNum();
    for (int i = 0; i < count; ++i) {
      CastDevice d{};
      if (getCastDevice(i, &d)) table.push_back(d);
    }
  }
  std::lock_guard lock(g_notices.mutex);
  if (code == TARNELS_STATUS_RECEIVERS_CHANGED) {
    g_notices.tables.push_back(std::move(table));
  } else {
    g_notices.other_codes.push_back(code);
  }
  g_notices.changed.notify_all();
}

std::vector<std::string> Names(const std::vector<CastDevice>& table) {
  std::vector<std::string> names;
  for (const CastDevice& d : table) names.push_back(FIELD(d.displayName));
  return names;
}

// Waits until the latest notice's table has exactly these names in this order.
bool WaitForNames(const std::vector<std::string>& names) {
  std::unique_lock lock(g_notices.mutex);
  return g_notices.changed.wait_for(lock, kWait, [&] {
    return !g_notices.tables.empty() && Names(g_notices.tables.back()) == names;
  });
}

size_t NoticeCount() {
  std::lock_guard lock(g_notices.mutex);
  return g_notices.tables.size();
}

const CastDevice* Find(const std::vector<CastDevice>& table, const std::string& name) {
  for (const CastDevice& d : table) {
    if (FIELD(d.displayName) == name) return &d;
  }
  return nullptr;
}

std::vector<CastDevice> LatestTable() {
  std::lock_guard lock(g_notices.mutex);
  return g_notices.tables.empty() ? std::vector<CastDevice>{} : g_notices.tables.back();
}

// Polls avahi-browse in namespace a (bounded) until pred holds for its names.
bool WaitForAvahiBrowse(const NamespacePair& env, const std::function<bool(const std::vector<std::string>&)>& pred,
                        std::vector<std::string>* last = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto names = discovery_test::AvahiBrowseNames(env, "_ziloremote._tcp");
    if (last != nullptr) *last = names;
    if (pred(names)) return true;
    std::this_thread::sleep_for(300ms);
  }
  return false;
}

TEST(DiscoveryBetweenNamespaces, FindsFollowsAndStops) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
  const NamespacePair env("tdisc");
  ASSERT_TRUE(env.ok()) << "namespaces or avahi-daemons did not come up";
  ASSERT_TRUE(env.EnterA());

  const std::string ours = "Tarnel Receiver";
  const std::string theirs = "Daemon \xe7\x94\xb5\xe8\xa7\x86 TV";  // UTF-8 in the name
  const std::string late = "Late Receiver";
  auto announce_ours = [&](std::vector<std::string> extra) {
    std::vector<std::string> argv = env.InB({discovery_test::AnnounceTool(), ours});
    argv.insert(argv.end(), extra.begin(), extra.end());
    return std::make_unique<Child>(argv);
  };

  // A reader on another thread, as the desktop program's UI thread would be,
  // reads the table all along while the browse thread changes it: every read
  // must give a whole entry or a clean "no such index".
  std::atomic<int> torn_reads{0};
  std::jthread reader([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      const int count = getDeviceNum();
      for (int i = 0; i <= count; ++i) {
        CastDevice d{};
        if (!getCastDevice(i, &d)) continue;
        const std::string name = FIELD(d.displayName);
        if (name != ours && name != theirs && name != late) ++torn_reads;
      }
      std::this_thread::sleep_for(1ms);
    }
  });

  addVantrelCallback(OnStatus);
  ASSERT_NE(startMDNSService(), 0);
  ASSERT_NE(serviceBrowse(), 0);

  // Both receivers are found, with their TXT ports (defaults where the record
  // names none) and the address they have in namespace b.
  auto ours_child = announce_ours({"--raop", "7000", "--airplay", "7001", "--mirror", "7100", "--quenta", "7002"});
  auto theirs_child = std::make_unique<Child>(
      env.InDaemonB({"avahi-publish", "-s", theirs, "_ziloremote._tcp", "7300", "raop=7300", "airplay=7301"}));
  ASSERT_TRUE(ours_child->WaitForLine("established", kWait));
  {
    std::unique_lock lock(g_notices.mutex);
    ASSERT_TRUE(g_notices.changed.wait_for(lock, kWait, [] { return !g_notices.tables.empty() && g_notices.tables.back().size() == 2; }));
  }
  {
    const auto table = LatestTable();
    EXPECT_EQ(NoticeCount(), 2u) << "one notice per append";
    const CastDevice* a = Find(table, ours);
    const CastDevice* b = Find(table, theirs);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(FIELD(a->ip), env.address_b());
    EXPECT_EQ(FIELD(b->ip), env.address_b());
    EXPECT_EQ(a->raopPort, 7000);
    EXPECT_EQ(a->airplayPort, 7001);
    EXPECT_EQ(a->mirrorPort, 7100);
    EXPECT_EQ(a->quentaPort, 7002);
    EXPECT_EQ(b->raopPort, 7300);
    EXPECT_EQ(b->airplayPort, 7301);
    EXPECT_EQ(b->mirrorPort, 7020);
    EXPECT_EQ(b->quentaPort, 54566);
    for (const CastDevice* d : {a, b}) {
      EXPECT_EQ(FIELD(d->name), FIELD(d->displayName));
      EXPECT_EQ(FIELD(d->serviceName), FIELD(d->displayName));
      EXPECT_EQ(FIELD(d->instanceName), FIELD(d->displayName));
      EXPECT_EQ(d->reserved, 0);
      EXPECT_EQ(d->deviceId[0], 0);
    }
  }
  // The avahi-daemon next to us sees the same receivers.
  std::vector<std::string> seen;
  EXPECT_TRUE(WaitForAvahiBrowse(env, [&](const auto& names) { return names.size() == 2; }, &seen));
  std::vector<std::string> ours_sorted = Names(LatestTable());
  std::sort(ours_sorted.begin(), ours_sorted.end());
  EXPECT_EQ(seen, ours_sorted);

  // tarnelcast discover, a second process browsing next to us, lists them too.
  const auto listed = discovery_test::RunCapture({discovery_test::Tarnelcast(), "--json", "discover", "--seconds", "3"}, 20s);
  ASSERT_TRUE(listed.has_value());
  EXPECT_NE(listed->find("{\"event\":\"device\",\"name\":\"Tarnel Receiver\",\"ip\":\"" + env.address_b() +
                         "\",\"airplayPort\":7001,\"raopPort\":7000,\"mirrorPort\":7100,\"quentaPort\":7002}"),
            std::string::npos)
      << *listed;
  EXPECT_NE(listed->find("{\"event\":\"end\",\"count\":2}"), std::string::npos) << *listed;

  // Withdrawal removes the entry with one notice.
  size_t notices = NoticeCount();
  ours_child->Stop();
  ASSERT_TRUE(WaitForNames({theirs})) << "withdrawal of " << ours;
  EXPECT_EQ(NoticeCount(), notices + 1);

  // Announced again, it goes to the end. Its TXT names raop twice: the last wins.
  notices = NoticeCount();
  ours_child = announce_ours({"--txt", "raop=6000", "--txt", "airplay=7001", "--txt", "raop=7000"});
  ASSERT_TRUE(WaitForNames({theirs, ours})) << "re-announcement of " << ours;
  EXPECT_EQ(NoticeCount(), notices + 1);
  EXPECT_EQ(LatestTable()[1].raopPort, 7000);
  EXPECT_EQ(LatestTable()[1].mirrorPort, 7020);

  theirs_child->Stop();
  ASSERT_TRUE(WaitForNames({ours})) << "withdrawal through the avahi-daemon";

  // After the stop nothing changes, while the daemon next to us sees both changes.
  stopMDNSService();
  notices = NoticeCount();
  auto late_child = std::make_unique<Child>(env.InB({discovery_test::AnnounceTool(), late, "--raop", "7400"}));
  ASSERT_TRUE(late_child->WaitForLine("established", kWait));
  ours_child->Stop();
  EXPECT_TRUE(WaitForAvahiBrowse(env, [&](const auto& names) {
    return names == std::vector<std::string>{late};
  }, &seen)) << "avahi-browse saw " << seen.size() << " receivers";
  std::this_thread::sleep_for(1s);  // let a (wrongly) still running browse thread catch up
  EXPECT_EQ(NoticeCount(), notices);
  ASSERT_EQ(getDeviceNum(), 1);
  CastDevice remaining{};
  ASSERT_TRUE(getCastDevice(0, &remaining));
  EXPECT_EQ(FIELD(remaining.displayName), ours);
  EXPECT_FALSE(getCastDevice(1, &remaining));

  // A second browse after the stop changes nothing either.
  EXPECT_NE(serviceBrowse(), 0);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(NoticeCount(), notices);
  {
    std::lock_guard lock(g_notices.mutex);
    EXPECT_TRUE(g_notices.other_codes.empty()) << "unexpected status " << g_notices.other_codes.front();
  }
  reader.request_stop();
  reader.join();
  EXPECT_EQ(torn_reads.load(), 0);
  addVantrelCallback(nullptr);
}

}  // namespace
