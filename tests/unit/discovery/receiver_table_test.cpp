#include "sender/discovery/receiver_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sender/api/cast_device.h"
#include "sender/api/status.h"
#include "sender/discovery/dnssd.h"
#include "sender/discovery/txt_ports.h"

namespace tarnels::discovery {
namespace {

// Records what a 505 handler sees when it reads the table from inside the
// notice, on the notifying thread (the lock is held and must be re-entrant).
struct NoticeLog {
  ReceiverTable* table = nullptr;
  std::vector<std::vector<std::string>> seen;
};
NoticeLog* g_log = nullptr;

void RecordNotice(int code) {
  ASSERT_EQ(code, TARNELS_STATUS_RECEIVERS_CHANGED);
  std::vector<std::string> names;
  for (int i = 0; i < g_log->table->Count(); ++i) {
    CastDevice d{};
    ASSERT_TRUE(g_log->table->CopyAt(i, d));
    names.push_back(FieldText(d.instanceName));
  }
  g_log->seen.push_back(names);
}

class ReceiverTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.table = &table_;
    g_log = &log_;
    SetStatusCallback(RecordNotice);
  }
  void TearDown() override {
    SetStatusCallback(nullptr);
    g_log = nullptr;
  }
  using Names = std::vector<std::string>;
  ReceiverTable table_;
  NoticeLog log_;
};

TEST_F(ReceiverTableTest, ChangesRaiseOneNoticeEachAndKeepOrder) {
  table_.Append(RecordForInstance("A"));
  table_.Append(RecordForInstance("B"));
  table_.Append(RecordForInstance("C"));
  EXPECT_EQ(table_.RemoveInstance("B"), 1);
  table_.Append(RecordForInstance("B"));  // announced again: goes to the end
  EXPECT_EQ(log_.seen, (std::vector<Names>{{"A"}, {"A", "B"}, {"A", "B", "C"}, {"A", "C"}, {"A", "C", "B"}}));
}

TEST_F(ReceiverTableTest, RemovingAnUnknownNameRaisesNothing) {
  table_.Append(RecordForInstance("A"));
  EXPECT_EQ(table_.RemoveInstance("Z"), 0);
  EXPECT_EQ(log_.seen.size(), 1u);
}

TEST_F(ReceiverTableTest, RemovalMatchesTheFirstThirtyTwoBytesAndEveryDuplicate) {
  const std::string long_name(32, 'q');
  table_.Append(RecordForInstance(long_name + "1"));
  table_.Append(RecordForInstance("other"));
  table_.Append(RecordForInstance(long_name + "2"));
  EXPECT_TRUE(table_.ContainsInstance(long_name + "3"));
  EXPECT_EQ(table_.RemoveInstance(long_name), 2);
  ASSERT_EQ(log_.seen.size(), 5u);  // three appends, one notice per removal
  EXPECT_EQ(log_.seen[3], (Names{"other", long_name}));
  EXPECT_EQ(log_.seen[4], (Names{"other"}));
}

TEST_F(ReceiverTableTest, CopyAtChecksTheIndex) {
  table_.Append(RecordForInstance("A"));
  CastDevice out{};
  CopyField(out.ip, "untouched");
  EXPECT_FALSE(table_.CopyAt(1, out));
  EXPECT_FALSE(table_.CopyAt(-1, out));
  EXPECT_EQ(FieldText(out.ip), "untouched");
  EXPECT_TRUE(table_.CopyAt(0, out));
  EXPECT_EQ(FieldText(out.displayName), "A");
}

TEST(DiscoveryExports, NullAndOutOfRangeArguments) {
  // Nothing is browsed in unit tests, so the library's table is empty.
  CastDevice device{};
  EXPECT_EQ(getDeviceNum(), 0);
  EXPECT_FALSE(getCastDevice(0, &device));
  EXPECT_FALSE(getCastDevice(-5, &device));
  EXPECT_FALSE(getCastDevice(0, nullptr));
  std::vector<CastDevice> devices(3);
  getDeviceInfo(&devices);
  EXPECT_TRUE(devices.empty());
  getDeviceInfo(nullptr);
}

TEST(DnssdCalls, FailCleanlyWithoutResponderOrArguments) {
  using namespace dnssd;
  auto browse = [](DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType, const char*, const char*,
                   const char*, void*) {};
  DNSServiceRef ref = nullptr;
  // Unit tests never start the responder (it would talk on the host's network).
  EXPECT_EQ(DNSServiceBrowse(&ref, 0, 0, "_ziloremote._tcp", nullptr, browse, nullptr),
            kDNSServiceErr_ServiceNotRunning);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(DNSServiceBrowse(nullptr, 0, 0, "_ziloremote._tcp", nullptr, browse, nullptr), kDNSServiceErr_BadParam);
  EXPECT_EQ(DNSServiceBrowse(&ref, 0, 0, nullptr, nullptr, browse, nullptr), kDNSServiceErr_BadParam);
  EXPECT_EQ(DNSServiceResolve(&ref, 0, 0, nullptr, "_ziloremote._tcp.", "local.", nullptr, nullptr),
            kDNSServiceErr_BadParam);
  EXPECT_EQ(DNSServiceGetAddrInfo(&ref, 0, 0, kDNSServiceProtocol_IPv4, nullptr, nullptr, nullptr),
            kDNSServiceErr_BadParam);
  EXPECT_EQ(DNSServiceRefSockFD(nullptr), -1);
  EXPECT_EQ(DNSServiceProcessResult(nullptr), kDNSServiceErr_BadReference);
  DNSServiceRefDeallocate(nullptr);
}

}  // namespace
}  // namespace tarnels::discovery
