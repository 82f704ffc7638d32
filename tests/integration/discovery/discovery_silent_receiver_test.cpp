// A receiver that announces itself but never answers the lookups that follow
// (only its browse record exists) must not hold browsing up: it is left out,
// and a receiver announced right after it is still found.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "netns_env.h"
#include "sender/api/tarnels.h"

namespace {

using namespace std::chrono_literals;
using discovery_test::Child;
using discovery_test::NamespacePair;

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<std::string> g_names;
int g_notices = 0;

void OnStatus(int code) {
  if (code != TARNELS_STATUS_RECEIVERS_CHANGED) return;
  std::vector<std::string> names;
  for (int i = 0; i < getDeviceNum(); ++i) {
    CastDevice d{};
    if (getCastDevice(i, &d)) names.emplace_back(d.displayName, strnlen(d.displayName, sizeof d.displayName));
  }
  std::lock_guard lock(g_mutex);
  g_names = names;
  ++g_notices;
  g_changed.notify_all();
}

void AppendName(std::vector<unsigned char>& packet, const std::vector<std::string>& labels) {
  for (const std::string& label : labels) {
    packet.push_back(static_cast<unsigned char>(label.size()));
    packet.insert(packet.end(), label.begin(), label.end());
  }
}

// An mDNS announcement holding only "_ziloremote._tcp.local PTR <instance>":
// browsers learn the instance, but nothing answers for its service record.
std::vector<unsigned char> PtrOnlyAnnouncement(const std::string& instance) {
  std::vector<unsigned char> packet = {0, 0, 0x84, 0x00, 0, 0, 0, 1, 0, 0, 0, 0};
  AppendName(packet, {"_ziloremote", "_tcp", "local"});
  packet.push_back(0);
  const unsigned char fixed[] = {0, 12, 0, 1, 0, 0, 0, 120};  // PTR, IN, TTL 120
  packet.insert(packet.end(), fixed, fixed + sizeof fixed);
  std::vector<unsigned char> rdata;
  AppendName(rdata, {instance});
  rdata.push_back(0xC0);  // then the service type, by pointer to offset 12
  rdata.push_back(12);
  packet.push_back(0);
  packet.push_back(static_cast<unsigned char>(rdata.size()));
  packet.insert(packet.end(), rdata.begin(), rdata.end());
  return packet;
}

// Sends the announcement from namespace ns (address source) in a child process,
// which joins the namespace so this process stays where it is.
bool SendFromNamespace(const std::string& ns, const std::string& source, const std::vector<unsigned char>& packet) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int ns_fd = ::open(("/var/run/netns/" + ns).c_str(), O_RDONLY);
    if (ns_fd < 0 || ::setns(ns_fd, CLONE_NEWNET) != 0) ::_exit(1);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    const unsigned char ttl = 255;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    in_addr interface{};
    inet_pton(AF_INET, source.c_str(), &interface);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(5353);  // mDNS answers must come from port 5353
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) ::_exit(2);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(5353);
    inet_pton(AF_INET, "224.0.0.251", &group.sin_addr);
    for (int i = 0; i < 2; ++i) {
      if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group) < 0) {
        ::_exit(3);
      }
      ::usleep(200000);
    }
    ::_exit(0);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(DiscoveryWithSilentReceiver, OthersAreStillFound) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
  const NamespacePair env("tdisc3");
  ASSERT_TRUE(env.ok());
  ASSERT_TRUE(env.EnterA());
  addVantrelCallback(OnStatus);
  ASSERT_NE(startMDNSService(), 0);
  ASSERT_NE(serviceBrowse(), 0);
  std::this_thread::sleep_for(500ms);  // browsing runs

  ASSERT_TRUE(SendFromNamespace(env.b(), env.address_b(), PtrOnlyAnnouncement("Silent Receiver")));
  Child real(env.InB({discovery_test::AnnounceTool(), "Real Receiver", "--raop", "7000"}));
  ASSERT_TRUE(real.WaitForLine("established", 30s));
  {
    std::unique_lock lock(g_mutex);
    ASSERT_TRUE(g_changed.wait_for(lock, 30s, [] { return !g_names.empty(); }));
    EXPECT_EQ(g_names, std::vector<std::string>{"Real Receiver"});
    EXPECT_EQ(g_notices, 1);
  }
  stopMDNSService();
  addVantrelCallback(nullptr);
}

}  // namespace
