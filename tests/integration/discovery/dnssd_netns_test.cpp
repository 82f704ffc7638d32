// The dns_sd-shaped calls over the in-process responder, in namespace a,
// against receivers announced by tarnel-announce in namespace b: reply shapes,
// the reference socket's readability, negative answers and release.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netns_env.h"
#include "sender/api/tarnels.h"
#include "sender/discovery/browser.h"
#include "sender/discovery/dnssd.h"
#include "sender/discovery/receiver_table.h"
#include "sender/discovery/responder.h"

namespace {

using namespace std::chrono_literals;
using namespace tarnels::dnssd;
using discovery_test::Child;
using discovery_test::NamespacePair;

// Upper bound, in milliseconds, for each wait on a reference's socket: 15 seconds.
constexpr int kWaitMs = 15000;

bool Readable(DNSServiceRef ref, int timeout_ms) {
  // A reference's socket turns readable when a reply is queued behind it. With a timeout of 0 the
  // poll only looks and never waits.
  pollfd p{DNSServiceRefSockFD(ref), POLLIN, 0};
  // True only when poll reports exactly one descriptor and that descriptor has POLLIN; a timeout
  // (0) or an error (-1) both give false.
  return ::poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN);
}

// One record per handler call. The three strings mean different things for each kind of call, as
// the field comment says. port and txt are set only by OnResolve, and has_address only by
// OnAddress.
struct Reply {
  DNSServiceFlags flags = 0;
  uint32_t interface_index = 0;
  DNSServiceErrorType error = 0;
  std::string a, b, c;  // browse: name, type, domain; resolve: fullname, host; address: host, address text
  uint16_t port = 0;
  std::vector<unsigned char> txt;
  bool has_address = false;
};

// Fills the fields every handler shares, so each handler only adds its own extras.
Reply Make(DNSServiceFlags flags, uint32_t index, DNSServiceErrorType error, std::string a, std::string b,
           std::string c) {
  Reply reply;
  reply.flags = flags;
  reply.interface_index = index;
  reply.error = error;
  reply.a = std::move(a);
  reply.b = std::move(b);
  reply.c = std::move(c);
  return reply;
}

void OnBrowse(DNSServiceRef, DNSServiceFlags flags, uint32_t index, DNSServiceErrorType error, const char* name,
              const char* type, const char* domain, void* context) {
  // context is the std::vector<Reply>* the test passed when it started the operation, so every
  // reply is appended in the order it was processed.
  static_cast<std::vector<Reply>*>(context)->push_back(Make(flags, index, error, name, type, domain));
}

void OnResolve(DNSServiceRef, DNSServiceFlags flags, uint32_t index, DNSServiceErrorType error, const char* fullname,
               const char* host, uint16_t port, uint16_t txt_length, const unsigned char* txt, void* context) {
  Reply reply = Make(flags, index, error, fullname, host, "");
  // port is stored as delivered. The tests compare it with htons(7000), so it arrives in network
  // byte order.
  reply.port = port;
  // The TXT bytes are copied only when a pointer is given. A null txt leaves an empty vector.
  if (txt != nullptr) reply.txt.assign(txt, txt + txt_length);
  static_cast<std::vector<Reply>*>(context)->push_back(reply);
}

void OnAddress(DNSServiceRef, DNSServiceFlags flags, uint32_t index, DNSServiceErrorType error, const char* host,
               const sockaddr* address, uint32_t, void* context) {
  Reply reply = Make(flags, index, error, host, "", "");
  // Only an IPv4 address is turned into text, and it goes into b. A negative reply gives no usable
  // address, so it keeps has_address false, which the unknown-host test relies on.
  if (address != nullptr && address->sa_family == AF_INET) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    reply.b = text;
    reply.has_address = true;
  }
  static_cast<std::vector<Reply>*>(context)->push_back(reply);
}

// Waits for and processes one reply; false when none arrives in time.
bool ProcessOne(DNSServiceRef ref) {
  // Fails when nothing arrives within kWaitMs, or when processing returns an error code.
  return Readable(ref, kWaitMs) && DNSServiceProcessResult(ref) == kDNSServiceErr_NoError;
}

class DnssdBetweenNamespaces : public ::testing::Test {
 protected:
  // Runs once for the whole suite. An early return leaves ready_ false, so SetUp then skips each
  // test (not root) or fails it (setup broke).
  static void SetUpTestSuite() {
    if (::geteuid() != 0) return;
    env_ = std::make_unique<NamespacePair>("tdnssd");
    // The namespace is entered before the responder starts, so the responder works inside
    // namespace a.
    if (!env_->ok() || !env_->EnterA()) return;
    responder_ = std::make_unique<tarnels::discovery::Responder>(nullptr);
    if (!responder_->Start()) return;
    // The first announcer gets an explicit port and three TXT entries. The last one, "x", has no
    // '=', which checks that entries without a value are kept in order.
    first_ = std::make_unique<Child>(env_->InB({discovery_test::AnnounceTool(), "Shell Receiver", "--port", "7000", "--txt",
                                  "raop=7000", "--txt", "airplay=7001", "--txt", "x"}));
    second_ = std::make_unique<Child>(env_->InB({discovery_test::AnnounceTool(), "Second Receiver", "--raop", "7200"}));
    // Becomes true only after both announcers have printed "established".
    ready_ = first_->WaitForLine("established", 30s) && second_->WaitForLine("established", 30s);
  }
  static void TearDownTestSuite() {
    // Releases in reverse of creation, announcers first, so the namespace pair outlives everything
    // that uses it.
    first_.reset();
    second_.reset();
    responder_.reset();
    env_.reset();
  }
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
    ASSERT_TRUE(ready_) << "environment or announcers did not come up";
  }
  static uint32_t VethIndexA() {
    // The veth end in namespace a is the interface that carries its address.
    ifaddrs* list = nullptr;
    // Returns 0 when the interface list can't be read or no address matches, and then the
    // interface-index checks fail.
    if (::getifaddrs(&list) != 0) return 0;
    uint32_t index = 0;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
      if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
      // If more than one interface carried the address, the last one listed would win.
      if (env_->address_a() == text) index = if_nametoindex(a->ifa_name);
    }
    ::freeifaddrs(list);
    return index;
  }

  // Static members, shared by every test in the suite, so all tests use one responder and the same
  // two announcers.
  static inline std::unique_ptr<NamespacePair> env_;
  static inline std::unique_ptr<tarnels::discovery::Responder> responder_;
  static inline std::unique_ptr<Child> first_;
  static inline std::unique_ptr<Child> second_;
  static inline bool ready_ = false;
};

TEST_F(DnssdBetweenNamespaces, BrowseQueuesRepliesBehindTheSocket) {
  std::vector<Reply> replies;
  DNSServiceRef ref = nullptr;
  // Given a type without a trailing dot and no domain, the replies still report
  // "_ziloremote._tcp." and "local.".
  ASSERT_EQ(DNSServiceBrowse(*responder_, &ref, 0, 0, "_ziloremote._tcp", nullptr, OnBrowse, &replies),
            kDNSServiceErr_NoError);
  ASSERT_TRUE(Readable(ref, kWaitMs));
  // The sleep lets both announcers' answers queue up before any processing, so the first reply can
  // see that a second one waits.
  std::this_thread::sleep_for(1500ms);  // both announcers answer the query well within this
  ASSERT_TRUE(ProcessOne(ref));
  ASSERT_TRUE(ProcessOne(ref));
  EXPECT_FALSE(Readable(ref, 0)) << "nothing else is queued";
  ASSERT_EQ(replies.size(), 2u);
  // MoreComing is set on a reply only while another reply is already queued behind it.
  EXPECT_TRUE(replies[0].flags & kDNSServiceFlagsMoreComing) << "the second reply was already queued";
  EXPECT_FALSE(replies[1].flags & kDNSServiceFlagsMoreComing);
  std::vector<std::string> names;
  for (const Reply& r : replies) {
    EXPECT_EQ(r.error, kDNSServiceErr_NoError);
    EXPECT_TRUE(r.flags & kDNSServiceFlagsAdd);
    EXPECT_EQ(r.interface_index, VethIndexA());
    EXPECT_EQ(r.b, "_ziloremote._tcp.");
    EXPECT_EQ(r.c, "local.");
    names.push_back(r.a);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Second Receiver", "Shell Receiver"}));
  DNSServiceRefDeallocate(ref);
}

TEST_F(DnssdBetweenNamespaces, ResolveThenAddressGiveTheReceiver) {
  std::vector<Reply> resolved;
  DNSServiceRef ref = nullptr;
  ASSERT_EQ(
      DNSServiceResolve(*responder_, &ref, 0, 0, "Shell Receiver", "_ziloremote._tcp.", "local.", OnResolve, &resolved),
      kDNSServiceErr_NoError);
  ASSERT_TRUE(ProcessOne(ref));
  DNSServiceRefDeallocate(ref);
  ASSERT_EQ(resolved.size(), 1u);
  const Reply& r = resolved[0];
  EXPECT_EQ(r.error, kDNSServiceErr_NoError);
  // The space in the instance name is escaped as \032, the decimal escape, in the full service
  // name.
  EXPECT_EQ(r.a, "Shell\\032Receiver._ziloremote._tcp.local.");
  ASSERT_GT(r.b.size(), 7u);
  EXPECT_EQ(r.b.substr(r.b.size() - 7), ".local.");
  EXPECT_EQ(r.port, htons(7000));
  // The wire form of the TXT record, each entry with a length byte in front: 9 for "raop=7000", 12
  // for "airplay=7001", 1 for "x".
  const std::string wire = std::string("\x09raop=7000") + "\x0c" "airplay=7001" + "\x01x";
  EXPECT_EQ(std::string(r.txt.begin(), r.txt.end()), wire) << "TXT entries in announced order";

  std::vector<Reply> addresses;
  // The host name from the resolve reply feeds the address lookup, as a client would chain the two
  // calls.
  ASSERT_EQ(DNSServiceGetAddrInfo(*responder_, &ref, kDNSServiceFlagsReturnIntermediates, 0, kDNSServiceProtocol_IPv4,
                                  r.b.c_str(), OnAddress, &addresses),
            kDNSServiceErr_NoError);
  ASSERT_TRUE(ProcessOne(ref));
  DNSServiceRefDeallocate(ref);
  ASSERT_EQ(addresses.size(), 1u);
  EXPECT_EQ(addresses[0].error, kDNSServiceErr_NoError);
  EXPECT_TRUE(addresses[0].flags & kDNSServiceFlagsAdd);
  EXPECT_EQ(addresses[0].a, r.b);
  EXPECT_TRUE(addresses[0].has_address);
  EXPECT_EQ(addresses[0].b, env_->address_b());
}

TEST_F(DnssdBetweenNamespaces, UnknownHostGivesANegativeReply) {
  std::vector<Reply> addresses;
  DNSServiceRef ref = nullptr;
  // Even with intermediates requested, an unknown name has to give exactly one reply, carrying
  // kDNSServiceErr_NoSuchRecord.
  ASSERT_EQ(DNSServiceGetAddrInfo(*responder_, &ref, kDNSServiceFlagsReturnIntermediates, 0, kDNSServiceProtocol_IPv4,
                                  "nobody-here.local.", OnAddress, &addresses),
            kDNSServiceErr_NoError);
  ASSERT_TRUE(ProcessOne(ref));
  DNSServiceRefDeallocate(ref);
  ASSERT_EQ(addresses.size(), 1u);
  EXPECT_EQ(addresses[0].error, kDNSServiceErr_NoSuchRecord);
  EXPECT_FALSE(addresses[0].has_address);
}

TEST_F(DnssdBetweenNamespaces, ReleasingPendingOperationsStopsThem) {
  std::vector<Reply> replies;
  // Twenty rounds of starting and at once releasing a browse and a resolve.
  for (int i = 0; i < 20; ++i) {
    DNSServiceRef browse = nullptr, resolve = nullptr;
    ASSERT_EQ(DNSServiceBrowse(*responder_, &browse, 0, 0, "_ziloremote._tcp.", "local.", OnBrowse, &replies),
              kDNSServiceErr_NoError);
    ASSERT_EQ(DNSServiceResolve(*responder_, &resolve, 0, 0, "Shell Receiver", "_ziloremote._tcp.", "local.", OnResolve,
                                &replies),
              kDNSServiceErr_NoError);
    // On odd rounds the 20 ms sleep lets replies reach the queue before release.
    if (i % 2 == 1) std::this_thread::sleep_for(20ms);  // sometimes with replies queued
    // The resolve is released before the browse, the opposite order from how they were started.
    DNSServiceRefDeallocate(resolve);
    DNSServiceRefDeallocate(browse);
  }
  // All rounds share one replies vector, so any handler call in any round would show up here.
  EXPECT_TRUE(replies.empty()) << "no handler runs without DNSServiceProcessResult";
}

// A browser closed while its browse was still to begin (a program that ends
// right after starting discovery): the browse thread it starts late owns the
// reference and releases it once; the responder goes on serving others.
TEST_F(DnssdBetweenNamespaces, ABrowserClosedBeforeItsBrowseBeganReleasesItOnce) {
  // A null argument is passed here, and this table is only a place for the browsers to report
  // into.
  tarnels::discovery::ReceiverTable table(nullptr);
  for (int round = 0; round < 3; ++round) {
    // Each browser is destroyed at the end of its round, right after StartBrowsing returns, often
    // before its browse thread has begun.
    tarnels::discovery::Browser browser(table, *responder_);
    ASSERT_TRUE(browser.StartBrowsing());
  }
  std::vector<Reply> replies;
  DNSServiceRef ref = nullptr;
  // A fresh browse after the three closed browsers must still get an answer, which shows the
  // responder is still serving.
  ASSERT_EQ(DNSServiceBrowse(*responder_, &ref, 0, 0, "_ziloremote._tcp", nullptr, OnBrowse, &replies),
            kDNSServiceErr_NoError);
  EXPECT_TRUE(ProcessOne(ref));
  DNSServiceRefDeallocate(ref);
}

}  // namespace
