// The HTTP client against a scripted loopback peer (one table of response
// cases, plus the request bytes the peer receives) and against nginx.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/services/http/http_exchange.h"
#include "app/services/http/http_request.h"
#include "app/services/http/http_response.h"
#include "loopback_server.h"
#include "scratch_folder.h"
#include "test_gzip.h"
#include "tests/support/nginx_server.h"

namespace vantrel::services {
namespace {

using testing_support::GzipWithZlib;
using testing_support::LoopbackServer;
using testing_support::ScriptedAnswer;
using namespace std::chrono_literals;

// Short passes keep the cases that wait for their passes to run out quick.
HttpReadLimits QuickLimits() {
  // 40 passes of 25 ms, about one second in all, against the default 300 passes of 100 ms.
  HttpReadLimits limits;
  limits.max_passes = 40;
  limits.wait_ms = 25;
  return limits;
}

// The length 32 is given because the literal holds a NUL, where the const char* constructor would
// stop. The CRLF CRLF inside also makes the decoded body resemble an end of headers.
std::string TextWithNul() { return std::string("before\0after the NUL\r\n\r\nand more", 32); }

// Writes each piece-sized part as a lower-case hex size line, the data and CRLF, then the zero
// chunk. For 9 bytes with piece 4 the sizes are 4, 4, 1, 0. A piece of 0 never moves `at` forward.
std::string Chunked(const std::string& data, size_t piece) {
  std::string wire;
  for (size_t at = 0; at < data.size(); at += piece) {
    const std::string part = data.substr(at, piece);
    char size[16];
    snprintf(size, sizeof(size), "%zx", part.size());
    wire += std::string(size) + "\r\n" + part + "\r\n";
  }
  return wire + "0\r\n\r\n";
}

// `result` is what ReadResponse should return and `status` the code text it should store. `body`
// is compared only when the body is done and the result is true.
struct ResponseCase {
  const char* name;
  ScriptedAnswer answer;
  bool result;
  const char* status;
  std::string body;
};

// The gzip text is built once and its size is written as Content-Length. Cases with close_after
// false leave the socket open, so the reader has to stop on its own or use up its passes.
std::vector<ResponseCase> ResponseCases() {
  const std::string gz = GzipWithZlib(TextWithNul());
  std::string corrupt = gz;
  // Flips one bit of the middle byte of the compressed bytes; the table expects reading this body
  // to fail.
  corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x40);
  const std::string len = std::to_string(gz.size());
  return {
      {"length 5", {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}}, true, "200", "hello"},
      {"length with trailing space", {{"HTTP/1.1 200 OK\r\nContent-Length: 5 \r\n\r\nhello"}}, true, "200", "hello"},
      {"minus sign in length", {{"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello"}}, false, "200", ""},
      {"huge length", {{"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nhello"}}, false, "200", ""},
      {"lower-case content-length, peer closes", {{"HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nhello"}}, true, "200",
       "hello"},
      {"lower-case content-length, blank line ends the body",
       {{"HTTP/1.1 200 OK\r\ncontent-length: 9\r\n\r\nhello\r\n\r\n"}, 0ms, false}, true, "200", "hello\r\n\r\n"},
      {"length 0", {{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, 0ms, false}, true, "200", ""},
      {"body cut short by the peer", {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel"}}, true, "200", "hel"},
      {"headers in pieces", {{"HTTP/1.1 200 OK\r\nContent-Le", "ngth: 3\r\n\r", "\nabc"}, 30ms, false}, true, "200",
       "abc"},
      {"no reason phrase", {{"HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok"}}, true, "200", "ok"},
      {"reason phrase of words", {{"HTTP/1.1 200 Very OK\r\nContent-Length: 2\r\n\r\nok"}}, true, "200", "ok"},
      {"status 500", {{"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 2\r\n\r\nno"}}, false, "500", "no"},
      {"capitalised Transfer-Encoding",
       {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n"}}, true, "200",
       "Wikipedia"},
      {"chunks in pieces",
       {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r", "\nWi", "ki\r\n5\r\npedia\r", "\n0\r\n\r\n"},
        30ms,
        false},
       true, "200", "Wikipedia"},
      {"chunked, peer closes early", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5\r\npe"}},
       true, "200", "Wiki"},
      {"huge chunk size", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFF\r\nabc"}}, false, "200",
       ""},
      {"chunk size not hexadecimal", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\nabc\r\n"}}, false,
       "200", ""},
      {"gzip body with a NUL",
       {{"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + len + "\r\n\r\n" + gz}}, true, "200",
       TextWithNul()},
      {"chunked gzip body",
       {{"HTTP/1.1 200 OK\r\nContent-Encoding: GZIP\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(gz, 7)}}, true,
       "200", TextWithNul()},
      {"corrupt gzip body",
       {{"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + len + "\r\n\r\n" + corrupt}}, false,
       "200", ""},
      {"no end of headers before close", {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"}}, false, "", ""},
      {"header flood", {{"HTTP/1.1 200 OK\r\n" + std::string(70000, 'X')}, 0ms, false}, false, "", ""},
  };
}

// Each case gets a new peer whose script returns that case's answer. A real POST goes first
// because the peer answers only once it has the headers plus the 2 body bytes of "{}". The
// uncounted CRLF CRLF that follows is read later, during the peer's drain.
TEST(HttpResponseReader, Table) {
  for (const ResponseCase& c : ResponseCases()) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&c](const std::string&) { return c.answer; });
    CClientSocket connection;
    ASSERT_TRUE(connection.Connect("127.0.0.1", server.port()));
    std::string request;
    BuildPostRequest(request, "{}", server.Url(), "127.0.0.1");
    ASSERT_EQ(connection.Send(request.data(), static_cast<int>(request.size())), static_cast<int>(request.size()));
    std::atomic<bool> stop{false};
    CHttpResponse response(connection);
    EXPECT_EQ(ReadResponse(connection, stop, QuickLimits(), &response), c.result);
    EXPECT_EQ(response.StatusCode(), c.status);
    // Reads that end without a done body check only the result and the status.
    if (response.BodyDone() && c.result) {
      EXPECT_EQ(response.Body(), c.body);
    }
    // Closing ends the peer's drain loop, which sees end of stream before the server is destroyed
    // at the end of the iteration.
    connection.Close();
  }
}

// The peer records every byte of the connection, including those read while it drains. Comparing
// them with a freshly built request checks that PostToService sends exactly BuildPostRequest's
// bytes. WaitForRequests is needed because the record is made on the server thread after the
// client closes.
TEST(HttpExchange, PeerReceivesTheExactRequest) {
  LoopbackServer server(
      [](const std::string&) { return ScriptedAnswer{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}; });
  std::atomic<bool> stop{false};
  const std::string body = "{\"phone_type\":3}";
  const PostOutcome outcome = PostToService("127.0.0.1", server.port(), server.Url() + "/?a=zilo_feedback",
                                            "localhost", body, stop, QuickLimits());
  EXPECT_TRUE(outcome.sent);
  EXPECT_TRUE(outcome.answered_ok);
  ASSERT_TRUE(server.WaitForRequests(1));
  std::string expected;
  BuildPostRequest(expected, body, server.Url() + "/?a=zilo_feedback", "localhost");
  EXPECT_EQ(server.Requests().at(0), expected);
}

// The peer sends one header line and keeps the socket open, so only the stop flag or the long
// default pass budget can end the read. The 10 s bound is far below the 30 s of the defaults.
TEST(HttpExchange, StopFlagEndsTheExchangeAtOnce) {
  LoopbackServer server([](const std::string&) {
    return ScriptedAnswer{{"HTTP/1.1 200 OK\r\n"}, 0ms, false};  // never finishes its headers
  });
  HttpReadLimits slow;  // 300 passes of 100 ms: only the stop flag can end this quickly
  // Stopped before it starts: nothing is sent.
  std::atomic<bool> stopped{true};
  EXPECT_FALSE(PostToService("127.0.0.1", server.port(), server.Url(), "127.0.0.1", "", stopped, slow).sent);
  // Stopped while it waits for the answer.
  std::atomic<bool> stop{false};
  // The jthread joins when the test ends, after it has set the flag.
  std::jthread stopper([&stop] {
    std::this_thread::sleep_for(300ms);
    stop = true;
  });
  const auto started = std::chrono::steady_clock::now();
  const PostOutcome outcome = PostToService("127.0.0.1", server.port(), server.Url(), "127.0.0.1", "", stop, slow);
  EXPECT_TRUE(outcome.sent);
  EXPECT_FALSE(outcome.answered_ok);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// Connect refuses text that is not an address and ports 0 and 70000, which lie outside 1 to 65535.
// After these failures Send gives -1 and Receive(0) gives 0.
TEST(HttpExchange, ConnectFailures) {
  CClientSocket connection;
  EXPECT_FALSE(connection.Connect("not an address", 80));
  EXPECT_FALSE(connection.Connect("127.0.0.1", 0));
  EXPECT_FALSE(connection.Connect("127.0.0.1", 70000));
  int closed_port = 0;
  {
    // The server lives only in this block, so by the Connect below no one listens on its port.
    LoopbackServer server([](const std::string&) { return ScriptedAnswer{}; });
    closed_port = server.port();
  }
  EXPECT_FALSE(connection.Connect("127.0.0.1", closed_port));
  EXPECT_FALSE(connection.IsConnected());
  EXPECT_EQ(connection.Send("x", 1), -1);
  EXPECT_EQ(connection.Receive(0), 0);
}

}  // namespace
}  // namespace vantrel::services

namespace vantrel::services {
namespace {

// Under /post/ the nginx set-up answers a POST with the file, gzip-compressed and sent chunked.
// This checks both headers and that the decoded body matches the file byte for byte.
TEST(HttpExchangeWithNginx, GzipChunkedAnswerOfARealServer) {
  testing_support::ScratchFolder folder;
  std::filesystem::create_directories(folder.File("www/post"));
  std::filesystem::create_directories(folder.File("nginx"));
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  // The NULs at the end check that the body is not cut at a NUL byte.
  text += std::string(3, '\0') + "after NULs";
  testing_support::WriteWholeFile(folder.File("www/post/answer.txt"), text);
  vantrel::testing_support::NginxServer nginx(folder.File("www"), folder.File("nginx"));
  ASSERT_TRUE(nginx.running());

  CClientSocket connection;
  ASSERT_TRUE(connection.Connect("127.0.0.1", nginx.port()));
  std::string request;
  const std::string url = "http://" + nginx.HostText() + "/post/answer.txt";
  BuildPostRequest(request, "{\"a\":1}", url, nginx.HostText());
  ASSERT_EQ(connection.Send(request.data(), static_cast<int>(request.size())), static_cast<int>(request.size()));
  std::atomic<bool> stop{false};
  CHttpResponse response(connection);
  // `{}` uses the default read limits.
  EXPECT_TRUE(ReadResponse(connection, stop, {}, &response));
  EXPECT_EQ(response.Header("Content-Encoding"), "gzip");
  EXPECT_EQ(response.Header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(response.Body(), text);
}

}  // namespace
}  // namespace vantrel::services
