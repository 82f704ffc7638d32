// Framing of RTSP/HTTP-style messages and the bounded answer reader.
#include "sender/core/socket_io.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "platform/tcp.h"
#include "platform/unique_fd.h"

namespace tarnels {
namespace {

// Each case pairs a received text with the length of the first whole message in it, or nullopt
// while the header block or the declared body is still incomplete.
TEST(CompleteMessageLength, HeaderBlockAndBody) {
  // Worked example: "RTSP/1.0 200 OK\r\n" (17 bytes), "Content-Length: 5\r\n" (19) and the blank
  // "\r\n" (2) make 38, and five body bytes give 43. Bytes past the body, such as "XY", are not
  // counted. An unreadable or overflowing length counts as no body, so those messages end at their
  // header block (38 and 60).
  const std::vector<std::pair<std::string, std::optional<size_t>>> cases = {
      {"RTSP/1.0 200 OK\r\nCSeq: 1", std::nullopt},
      {"RTSP/1.0 200 OK\r\n\r\n", 19},
      {"RTSP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nab", std::nullopt},
      {"RTSP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nabcde", 43},
      {"RTSP/1.0 200 OK\r\ncontent-length:2\r\n\r\nabXY", 39},
      {"RTSP/1.0 200 OK\r\nContent-Length: x\r\n\r\n", 38},
      {"RTSP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", 60},
  };
  for (const auto& [answer, length] : cases) EXPECT_EQ(CompleteMessageLength(answer), length) << answer;
  // The second argument is a body limit. A declared 101 bytes over a limit of 100 is not waited
  // for, so the message is the 26-byte header block alone.
  EXPECT_EQ(CompleteMessageLength("H\r\nContent-Length: 101\r\n\r\n", 100), 26u) << "beyond the limit: no body";
}

// Every cut point from 1 to size-1 splits the message over two appends. Nothing may come out after
// the first half, and exactly one whole message must come out after the second, with nothing left
// buffered.
TEST(MessageFramerTest, SplitMessageIsSeenOnceAndWhole) {
  const std::string message = "POST /event HTTP/1.1\r\nContent-Length: 12\r\n\r\nstate: ended";
  for (std::size_t cut = 1; cut < message.size(); ++cut) {
    MessageFramer framer;
    std::vector<std::string> out;
    framer.Append(std::string_view(message).substr(0, cut), out);
    EXPECT_TRUE(out.empty()) << cut;
    framer.Append(std::string_view(message).substr(cut), out);
    ASSERT_EQ(out.size(), 1u) << cut;
    EXPECT_EQ(out[0], message);
    EXPECT_EQ(framer.Buffered(), 0u);
  }
}

TEST(MessageFramerTest, TwoMessagesInOneReceiveAreSeparate) {
  const std::string first = "POST /event HTTP/1.1\r\nContent-Length: 6\r\n\r\npaused";
  const std::string second = "POST /heartbat HTTP/1.1\r\ncontent-length:0\r\n\r\n";
  const std::string third_start = "POST /event HTTP/1.1\r\nContent-Le";
  MessageFramer framer;
  std::vector<std::string> out;
  // The CRLF between the first and second messages belongs to neither of them, and the unfinished
  // third message stays in the framer.
  framer.Append(first + "\r\n" + second + third_start, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], first);
  EXPECT_EQ(out[1], second);
  EXPECT_EQ(framer.TakeRemainder(), third_start);
}

// An unreadable, negative or overflowing Content-Length gives a body of zero bytes, so the message
// ends at its header block and "abcdef" waits as the start of the next one. Extra spaces around
// the digits and the case of the name do not matter.
TEST(MessageFramerTest, PeerLengthsAreBounded) {
  struct Case {
    const char* header;
    std::size_t expected_body;
  };
  const Case cases[] = {
      {"Content-Length: 99999999999999999999", 0},  // absurd: no body trusted
      {"Content-Length: -5", 0},
      {"Content-Length: 5x", 0},
      {"Content-Length:  3 ", 3},
      {"CONTENT-LENGTH: 2", 2},
  };
  for (const Case& c : cases) {
    MessageFramer framer;
    std::vector<std::string> out;
    const std::string header = "POST /x HTTP/1.1\r\n" + std::string(c.header) + "\r\n\r\n";
    framer.Append(header + "abcdef", out);
    ASSERT_EQ(out.size(), 1u) << c.header;
    EXPECT_EQ(out[0], header + std::string("abcdef").substr(0, c.expected_body)) << c.header;
  }
  // An endless header block is examined as it stands once it passes the limit.
  constexpr size_t kLimit = 16384;
  MessageFramer framer(kLimit);
  std::vector<std::string> out;
  const std::string chunk(1000, 'a');
  // Twenty 1000-byte chunks with no line end: the total passes 16384 during the seventeenth
  // append. That must yield exactly one message and leave no more than the limit buffered.
  for (int i = 0; i < 20; ++i) framer.Append(chunk, out);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_LE(framer.Buffered(), kLimit);
}

// A socketpair gives a connected local stream without touching the network, and UniqueFd closes
// both ends when the test leaves.
TEST(ReadAnswer, OneMessageAndWhatCameBehindIt) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  platform::UniqueFd reader(fds[0]), writer(fds[1]);
  const std::string first = "RTSP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc";
  const std::string second = "RTSP/1.0 200 OK\r\n\r\n";
  ASSERT_TRUE(platform::SendAll(writer.get(), first + second));
  // Both messages arrive in one send. ReadAnswer returns the first in text and the bytes that came
  // behind it in leftover.
  const Answer answer = ReadAnswer(reader.get(), std::chrono::seconds(5));
  EXPECT_EQ(answer.text, first);
  EXPECT_EQ(answer.leftover, second);
  EXPECT_FALSE(answer.connection_closed);

  // A peer that stops halfway and closes: what arrived is the answer.
  ASSERT_TRUE(platform::SendAll(writer.get(), "RTSP/1.0 200"));
  writer.reset();
  const Answer cut = ReadAnswer(reader.get(), std::chrono::seconds(5));
  EXPECT_EQ(cut.text, "RTSP/1.0 200");
  EXPECT_TRUE(cut.connection_closed);
}

// With nothing sent and the writer still open, the read ends only at the 50 ms time-out, with
// empty text and the connection not marked closed.
TEST(ReadAnswer, SilentPeerEndsAtTheTimeOut) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  platform::UniqueFd reader(fds[0]), writer(fds[1]);
  const Answer answer = ReadAnswer(reader.get(), std::chrono::milliseconds(50));
  EXPECT_TRUE(answer.text.empty());
  EXPECT_FALSE(answer.connection_closed);
}

}  // namespace
}  // namespace tarnels
