/*
 * Exercises the sequence counter and the control connection over a local socket pair: the
 * counter's wrap rule, the receive time-out, closing while a receive waits, and requests that
 * arrive whole and in order under concurrent senders. Transact takes a builder, which draws its
 * CSeq from the counter it is handed, and a flag saying whether to read an answer. It reports
 * whether the text went out and the answer if one came. The checks read the library-wide counter
 * through LibraryCSeq, so tests Reset it before relying on its values.
 */
#include "sender/audio/rtsp_control.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "sender/audio/audio_cast.h"

namespace tarnels::audio {
namespace {

// Both ends of a connected local stream socket: ours goes to RtspControl and peer plays the
// receiver.
struct SocketPair {
  SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ours.reset(fds[0]);
    peer.reset(fds[1]);
  }
  platform::UniqueFd ours;
  platform::UniqueFd peer;
};

// Returns what a single recv delivers, at most 8192 bytes, or an empty string on end of stream or
// error; the reader loop below stops on that empty result.
std::string ReadSome(int fd) {
  char buffer[8192];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Next hands out 1 on a fresh counter. NextKeepAlive wraps after 999, so starting from 997 it
// gives 998, 999, 0 and 1, while Next from 999 goes on to 1000.
TEST(CSeqCounter, HandshakeAndKeepAliveRules) {
  CSeqCounter counter;
  EXPECT_EQ(counter.Next(), 1);
  counter.Reset(997);
  EXPECT_EQ(counter.NextKeepAlive(), 998);
  EXPECT_EQ(counter.NextKeepAlive(), 999);
  EXPECT_EQ(counter.NextKeepAlive(), 0);
  EXPECT_EQ(counter.NextKeepAlive(), 1);
  counter.Reset(999);
  EXPECT_EQ(counter.Next(), 1000);  // only the keep-alive wraps
}

TEST(RtspControl, ReceiveTimesOutInsteadOfBlocking) {
  SocketPair pair;
  // The peer never answers, so after the 200 ms time-out Transact reports sent but no answer, and
  // the peer still finds the exact text.
  RtspControl control(std::move(pair.ours), std::chrono::milliseconds(200));
  const auto result = control.Transact([](CSeqCounter&) { return std::string("OPTIONS * RTSP/1.0\r\n\r\n"); }, true);
  EXPECT_TRUE(result.sent);
  EXPECT_FALSE(result.answer.has_value());
  EXPECT_EQ(ReadSome(pair.peer.get()), "OPTIONS * RTSP/1.0\r\n\r\n");
}

TEST(RtspControl, CloseWakesAPendingReceiveAndLaterSendsFail) {
  SocketPair pair;
  RtspControl control(std::move(pair.ours), std::chrono::seconds(60));
  // This thread sends "A" and then waits in the receive for up to 60 s until Close wakes it.
  std::thread waiter([&] { control.Transact([](CSeqCounter&) { return std::string("A"); }, true); });
  EXPECT_EQ(ReadSome(pair.peer.get()), "A");
  control.Close();
  waiter.join();  // would hang for 60 s without the shutdown
  // After Close the builder still runs, so Next moves the counter from 41 to 42 even though
  // nothing is sent.
  LibraryCSeq().Reset(41);
  const auto result = control.Transact([](CSeqCounter& c) { return "X " + std::to_string(c.Next()); }, false);
  EXPECT_FALSE(result.sent);
  EXPECT_EQ(LibraryCSeq().Current(), 42);  // the counter still advances, as on a closed connection
}

// Keep-alive, volume and teardown requests from several threads arrive whole
// and in CSeq order.
TEST(RtspControl, ConcurrentRequestsNeverInterleave) {
  SocketPair pair;
  // None of the calls below reads an answer: the keep-alive Transact passes false, and volume and
  // teardown read none, so the peer only collects bytes.
  auto control = std::make_shared<RtspControl>(std::move(pair.ours), std::chrono::milliseconds(50));
  // Reset(0) makes the first request CSeq 1, and 101 requests never reach the keep-alive wrap at
  // 999, so expected_cseq can simply count up.
  LibraryCSeq().Reset(0);
  const RaopPeer peer{"127.0.0.1", "zilo", "12345678"};
  constexpr int kPerThread = 50;
  std::string received;
  // Reads until end of stream, which comes once SendTeardown closes the connection, so joining
  // this thread waits for every request.
  std::jthread reader([&] {
    for (;;) {
      std::string chunk = ReadSome(pair.peer.get());
      if (chunk.empty()) break;
      received += chunk;
    }
  });
  {
    // The inner scope joins both jthreads before SendTeardown, which makes TEARDOWN the last
    // request.
    std::jthread volume([&] {
      for (int i = 0; i < kPerThread; ++i) SendVolume(*control, peer, 10.0f);
    });
    std::jthread keep_alive([&] {
      for (int i = 0; i < kPerThread; ++i)
        control->Transact([&](CSeqCounter& c) { return BuildKeepAlive(peer.device_id, c.NextKeepAlive()); }, false);
    });
  }
  SendTeardown(*control, peer);
  reader.join();
  int expected_cseq = 1;
  size_t position = 0;
  int requests = 0;
  while (position < received.size()) {
    // Headers end at the first blank line; the volume request has a body after it, which is
    // skipped below by its known length.
    const size_t end = received.find("\r\n\r\n", position);
    ASSERT_NE(end, std::string::npos);
    std::string request = received.substr(position, end + 4 - position);
    position = end + 4;
    if (request.starts_with("SET_PARAMETER")) {
      const std::string body = "volume: -10.000000\r\n";
      ASSERT_EQ(received.compare(position, body.size(), body), 0);
      position += body.size();
      // Only the header part is compared here, since the body was matched separately just above.
      EXPECT_EQ(request, BuildVolumeChange(peer, expected_cseq, 10.0f).substr(0, request.size()));
    } else if (request.starts_with("OPTIONS")) {
      EXPECT_EQ(request, BuildKeepAlive(peer.device_id, expected_cseq));
    } else {
      EXPECT_EQ(request, BuildTeardown(peer, expected_cseq));
    }
    // Requests from both threads must carry consecutive CSeq values in arrival order, so drawing a
    // number and sending it never got split between threads.
    ++expected_cseq;
    ++requests;
  }
  EXPECT_EQ(requests, 2 * kPerThread + 1);
}

}  // namespace
}  // namespace tarnels::audio
