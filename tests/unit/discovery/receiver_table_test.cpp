/*
 * Checks that ReceiverTable raises one receivers-changed notice per change through its callback,
 * keeps entries in arrival order, and matches instance names on their first 32 bytes. It also
 * checks that the dnssd wrappers refuse bad arguments and a responder that was never started.
 * RecordNotice reaches the fixture's table through g_log, which SetUp points at the fixture and
 * TearDown clears, and it snapshots the names from inside each notice.
 */
#include "sender/discovery/receiver_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sender/core/cast_device.h"
#include "sender/core/status.h"
#include "sender/discovery/dnssd.h"
#include "sender/discovery/responder.h"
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

// Runs while the table's lock is held, so each Count and CopyAt here re-enters the table. The
// snapshot is the list as it stands after the change.
void RecordNotice(int code) {
  ASSERT_EQ(code, kStatusReceiversChanged);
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
  }
  void TearDown() override { g_log = nullptr; }
  using Names = std::vector<std::string>;
  ReceiverTable table_{RecordNotice};
  NoticeLog log_;
};

TEST_F(ReceiverTableTest, ChangesRaiseOneNoticeEachAndKeepOrder) {
  table_.Append(RecordForInstance("A"));
  table_.Append(RecordForInstance("B"));
  table_.Append(RecordForInstance("C"));
  // RemoveInstance returns how many entries it took out.
  EXPECT_EQ(table_.RemoveInstance("B"), 1);
  table_.Append(RecordForInstance("B"));  // announced again: goes to the end
  // One snapshot per change: three appends, one removal, then an append that goes to the end
  // rather than back to B's old place.
  EXPECT_EQ(log_.seen, (std::vector<Names>{{"A"}, {"A", "B"}, {"A", "B", "C"}, {"A", "C"}, {"A", "C", "B"}}));
}

TEST_F(ReceiverTableTest, RemovingAnUnknownNameRaisesNothing) {
  table_.Append(RecordForInstance("A"));
  // Nothing was removed, so no notice is raised beyond the one from the append.
  EXPECT_EQ(table_.RemoveInstance("Z"), 0);
  EXPECT_EQ(log_.seen.size(), 1u);
}

TEST_F(ReceiverTableTest, RemovalMatchesTheFirstThirtyTwoBytesAndEveryDuplicate) {
  const std::string long_name(32, 'q');
  table_.Append(RecordForInstance(long_name + "1"));
  table_.Append(RecordForInstance("other"));
  table_.Append(RecordForInstance(long_name + "2"));
  // Stored names are cut to 32 bytes, so a third name that agrees in those bytes is found.
  EXPECT_TRUE(table_.ContainsInstance(long_name + "3"));
  EXPECT_EQ(table_.RemoveInstance(long_name), 2);
  ASSERT_EQ(log_.seen.size(), 5u);  // three appends, one notice per removal
  // The snapshot after the first removal shows the remaining long entry as exactly 32 q's, the
  // stored cut of its name.
  EXPECT_EQ(log_.seen[3], (Names{"other", long_name}));
  EXPECT_EQ(log_.seen[4], (Names{"other"}));
}

TEST_F(ReceiverTableTest, CopyAtChecksTheIndex) {
  table_.Append(RecordForInstance("A"));
  CastDevice out{};
  // A marker in ip shows that a failing CopyAt leaves its output untouched.
  CopyField(out.ip, "untouched");
  EXPECT_FALSE(table_.CopyAt(1, out));
  EXPECT_FALSE(table_.CopyAt(-1, out));
  EXPECT_EQ(FieldText(out.ip), "untouched");
  EXPECT_TRUE(table_.CopyAt(0, out));
  EXPECT_EQ(FieldText(out.displayName), "A");
}

TEST(DnssdCalls, FailCleanlyWithoutResponderOrArguments) {
  using namespace dnssd;
  auto browse = [](DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType, const char*, const char*,
                   const char*, void*) {};
  DNSServiceRef ref = nullptr;
  // Unit tests never start the responder (it would talk on the host's network).
  Responder responder(nullptr);
  // A responder that was never started gives ServiceNotRunning and leaves ref null.
  EXPECT_EQ(DNSServiceBrowse(responder, &ref, 0, 0, "_ziloremote._tcp", nullptr, browse, nullptr),
            kDNSServiceErr_ServiceNotRunning);
  EXPECT_EQ(ref, nullptr);
  // Argument checks come before the running check: a null ref, type, name or host gives BadParam
  // even though the responder never ran.
  EXPECT_EQ(DNSServiceBrowse(responder, nullptr, 0, 0, "_ziloremote._tcp", nullptr, browse, nullptr),
            kDNSServiceErr_BadParam);
  EXPECT_EQ(DNSServiceBrowse(responder, &ref, 0, 0, nullptr, nullptr, browse, nullptr), kDNSServiceErr_BadParam);
  EXPECT_EQ(DNSServiceResolve(responder, &ref, 0, 0, nullptr, "_ziloremote._tcp.", "local.", nullptr, nullptr),
            kDNSServiceErr_BadParam);
  EXPECT_EQ(DNSServiceGetAddrInfo(responder, &ref, 0, 0, kDNSServiceProtocol_IPv4, nullptr, nullptr, nullptr),
            kDNSServiceErr_BadParam);
  // Null references are refused with -1 or BadReference, and deallocating null is accepted.
  EXPECT_EQ(DNSServiceRefSockFD(nullptr), -1);
  EXPECT_EQ(DNSServiceProcessResult(nullptr), kDNSServiceErr_BadReference);
  DNSServiceRefDeallocate(nullptr);
}

}  // namespace
}  // namespace tarnels::discovery
