// The mirroring event port: "POST /occupy" from the receiver becomes 509 and
// bexitoccupyed while a cast runs; one listener that stays open from the
// first start to Close, on the port it announces.
#include "sender/push/event_port.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/tcp.h"
#include "tests/integration/push/status_recorder.h"
#include "receiver/push/push_receiver.h"

namespace tarnels::push {
namespace {

using receiver::push::PushReceiver;
using testing::StatusRecorder;

constexpr auto kWait = std::chrono::seconds(10);

// A socket bound to a loopback port (0: any free one).
platform::UniqueFd BindLoopback(int port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  return fd;
}

int PortOf(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// The first of kEventPortAttempts consecutive ports that are all free right now.
int FreePortRun() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    platform::UniqueFd probe = BindLoopback(0);
    const int first = PortOf(probe.get());
    if (first + kEventPortAttempts > 65535) continue;
    bool all_free = true;
    for (int port = first + 1; port < first + kEventPortAttempts && all_free; ++port) all_free = static_cast<bool>(BindLoopback(port));
    if (all_free) return first;
  }
  return 0;
}

bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

bool Accepts(int port) {
  return static_cast<bool>(platform::ConnectTcp("127.0.0.1", port, std::chrono::milliseconds(2000)));
}

class EventPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first_port_ = FreePortRun();
    ASSERT_NE(first_port_, 0);
    state_.bexitsession = false;
    server_ = std::make_unique<EventPortServer>(state_, statuses_.Sink(), first_port_);
  }

  SessionState state_;
  StatusRecorder statuses_;
  int first_port_ = 0;
  std::unique_ptr<EventPortServer> server_;
};

TEST_F(EventPortTest, OccupyRaises509OnceAndTheClosedStreamRaisesNothingMore) {
  EXPECT_EQ(server_->Port(), first_port_);  // announced before any start
  server_->Start();
  ASSERT_TRUE(server_->Listening());
  EXPECT_EQ(server_->Port(), first_port_);

  platform::UniqueFd occupier = PushReceiver::SendOccupy("127.0.0.1", static_cast<uint16_t>(first_port_));
  ASSERT_TRUE(occupier);
  ASSERT_TRUE(statuses_.WaitFor(kStatusOccupied, kWait));
  EXPECT_TRUE(state_.bexitoccupyed);
  occupier.reset();  // the receiver closes the stream
  // A second connection proves the first one's handler has run to its end.
  platform::UniqueFd probe = platform::ConnectTcp("127.0.0.1", first_port_, std::chrono::milliseconds(2000));
  ASSERT_TRUE(probe);
  EXPECT_TRUE(Eventually([&] { return !state_.bexitoccupyed; }));  // a new handler clears the flag
  EXPECT_EQ(statuses_.Codes(), std::vector<int>{kStatusOccupied});
}

TEST_F(EventPortTest, OccupySplitAcrossSendsIsSeenOnce) {
  server_->Start();
  platform::UniqueFd fd = platform::ConnectTcp("127.0.0.1", first_port_, std::chrono::milliseconds(2000));
  ASSERT_TRUE(fd);
  ASSERT_TRUE(platform::SendAll(fd.get(), "POST /occ"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(platform::SendAll(fd.get(), "upy HTTP/1.1\r\nContent-Length: 0\r\n\r\nPOST /occupy HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(Eventually([&] { return statuses_.Count(kStatusOccupied) == 2; }));
  fd.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(statuses_.Count(kStatusOccupied), 2);
}

TEST_F(EventPortTest, OccupyIsSeenAsItArrivesWhateverItsFraming) {
  server_->Start();
  const std::string requests[] = {
      "POST /occupy HTTP/1.1\nContent-Length: 0\n\n",               // line feeds only
      "POST /occupy HTTP/1.1\r\nContent-Length: 0\r\n",             // no blank line yet
      "POST /occupy HTTP/1.1\r\nContent-Length: 500\r\n\r\nshort",  // overstated length
  };
  std::vector<platform::UniqueFd> connections;
  int expected = 0;
  for (const std::string& request : requests) {
    connections.push_back(platform::ConnectTcp("127.0.0.1", first_port_, std::chrono::milliseconds(2000)));
    ASSERT_TRUE(connections.back());
    ASSERT_TRUE(platform::SendAll(connections.back().get(), request));
    ++expected;
    EXPECT_TRUE(Eventually([&] { return statuses_.Count(kStatusOccupied) == expected; })) << request;
  }
}

// An accept that keeps failing (no descriptors left, say) is retried after a
// pause, not in a loop that takes a whole core.
TEST_F(EventPortTest, AnAcceptThatKeepsFailingDoesNotSpin) {
  std::atomic<int> attempts{0};
  EventPortServer server(state_, statuses_.Sink(), 0, [&](int) {
    ++attempts;
    errno = EMFILE;
    return -1;
  });
  server.Start();
  ASSERT_TRUE(server.Listening());
  // A waiting connection keeps the listener readable.
  platform::UniqueFd client = platform::ConnectTcp("127.0.0.1", server.Port(), std::chrono::milliseconds(2000));
  ASSERT_TRUE(client);
  ASSERT_TRUE(Eventually([&] { return attempts >= 2; }));
  const int before = attempts;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(attempts - before, 50) << "accept was retried " << attempts - before << " times in a second";
  server.Close();
}

TEST_F(EventPortTest, OneListenerServesEveryCastUntilClosed) {
  server_->Start();
  server_->Start();  // still one listener: the port stays
  EXPECT_EQ(server_->Port(), first_port_);
  ASSERT_TRUE(Accepts(first_port_));

  state_.bexitsession = true;  // the cast stops: the port stays open for the next one
  EXPECT_TRUE(Accepts(first_port_)) << "the listener closed with the cast";
  EXPECT_TRUE(server_->Listening());

  state_.bexitsession = false;  // the next cast
  server_->Start();
  EXPECT_EQ(server_->Port(), first_port_);
  platform::UniqueFd occupier = PushReceiver::SendOccupy("127.0.0.1", static_cast<uint16_t>(first_port_));
  ASSERT_TRUE(occupier);
  EXPECT_TRUE(statuses_.WaitFor(kStatusOccupied, kWait));
  EXPECT_EQ(statuses_.Count(kStatusOccupied), 1);

  server_->Close();
  EXPECT_FALSE(server_->Listening());
  EXPECT_FALSE(Accepts(first_port_));
}

TEST_F(EventPortTest, PortZeroListensOnAFreePortAndAnnouncesIt) {
  EventPortServer any(state_, statuses_.Sink(), 0);
  any.Start();
  ASSERT_TRUE(any.Listening());
  EXPECT_NE(any.Port(), 0);
  EXPECT_TRUE(Accepts(any.Port()));
}

TEST_F(EventPortTest, BusyPortsAreSkippedAndElevenBusyPortsMeanNoListener) {
  {
    platform::UniqueFd taken = BindLoopback(first_port_);
    ASSERT_TRUE(taken);
    ::listen(taken.get(), 1);
    server_->Start();
    EXPECT_TRUE(server_->Listening());
    EXPECT_EQ(server_->Port(), first_port_ + 1);
    server_->Close();
  }
  std::vector<platform::UniqueFd> taken;
  EventPortServer blocked(state_, statuses_.Sink(), first_port_);
  for (int port = first_port_; port < first_port_ + kEventPortAttempts; ++port) {
    taken.push_back(BindLoopback(port));
    ASSERT_TRUE(taken.back()) << port;
    ::listen(taken.back().get(), 1);
  }
  blocked.Start();
  EXPECT_FALSE(blocked.Listening());
  EXPECT_EQ(blocked.Port(), first_port_ + kEventPortAttempts - 1);  // the next start begins here
}

}  // namespace
}  // namespace tarnels::push
