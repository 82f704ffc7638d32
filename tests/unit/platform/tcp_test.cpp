#include "platform/tcp.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr auto kConnectWait = std::chrono::milliseconds(5000);

// Accepts one connection on listener and checks bytes pass from client to it.
void ExpectServes(const UniqueFd& listener, const UniqueFd& client) {
  ASSERT_TRUE(client) << std::strerror(errno);
  UniqueFd served(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(served) << std::strerror(errno);
  ASSERT_TRUE(SendAll(client.get(), "ping"));
  char got[4] = {};
  ASSERT_EQ(recv(served.get(), got, sizeof got, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(got, sizeof got), "ping");
}

TEST(ListenTcpTest, AnyFreePortIsNamedAndTakesConnections) {
  uint16_t port = 0;
  const UniqueFd listener = ListenTcp("127.0.0.1", 0, 4, &port);
  ASSERT_TRUE(listener) << std::strerror(errno);
  ASSERT_NE(port, 0);
  ExpectServes(listener, ConnectTcp("127.0.0.1", port, kConnectWait));
}

TEST(ListenTcpTest, UnreadableAddressFailsWithEinval) {
  for (const char* address : {"", "localhost", "256.0.0.1", "127.0.0", "::1", "127.0.0.1 "}) {
    uint16_t port = 4242;
    errno = 0;
    EXPECT_FALSE(ListenTcp(address, 0, 4, &port)) << '"' << address << '"';
    EXPECT_EQ(errno, EINVAL) << '"' << address << '"';
    EXPECT_EQ(port, 4242) << "bound port written on failure";
  }
}

TEST(ListenTcpTest, PortAlreadyListenedOnFailsWithEaddrinuse) {
  uint16_t port = 0;
  const UniqueFd first = ListenTcp("127.0.0.1", 0, 4, &port);
  ASSERT_TRUE(first) << std::strerror(errno);
  for (const char* address : {"127.0.0.1", "0.0.0.0"}) {
    errno = 0;
    EXPECT_FALSE(ListenTcp(address, port, 4)) << address;
    EXPECT_EQ(errno, EADDRINUSE) << address;
  }
  // The first listener is unharmed by the failed attempts.
  ExpectServes(first, ConnectTcp("127.0.0.1", port, kConnectWait));
}

// A server that closed its side of a connection first leaves the port in
// TIME_WAIT; listening there again must still work (a restarted receiver
// keeps its port).
TEST(ListenTcpTest, PortInTimeWaitCanBeListenedOnAgain) {
  uint16_t port = 0;
  {
    UniqueFd listener = ListenTcp("127.0.0.1", 0, 4, &port);
    ASSERT_TRUE(listener) << std::strerror(errno);
    const UniqueFd client = ConnectTcp("127.0.0.1", port, kConnectWait);
    ASSERT_TRUE(client) << std::strerror(errno);
    UniqueFd served(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(served);
    served.reset();  // the server's side closes first
    char byte = 0;
    ASSERT_EQ(recv(client.get(), &byte, 1, 0), 0);  // the client saw the close
  }
  uint16_t again = 0;
  const UniqueFd listener = ListenTcp("127.0.0.1", port, 4, &again);
  ASSERT_TRUE(listener) << std::strerror(errno);
  EXPECT_EQ(again, port);
  ExpectServes(listener, ConnectTcp("127.0.0.1", port, kConnectWait));
}

}  // namespace
}  // namespace platform
