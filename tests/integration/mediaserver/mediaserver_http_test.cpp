// The media server on loopback, driven by a raw-socket client and by curl.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/mediaserver/http_date.h"
#include "app/mediaserver/media_server.h"
#include "tests/integration/mediaserver/http_client.h"
#include "tests/unit/mediaserver/temp_tree.h"

namespace mediaserver {
namespace {

using testing::Exchange;
using testing::HttpAnswer;

// The expected heads below derive from this size: "0-99999/100000", and 99000 bytes left from
// offset 1000.
constexpr std::size_t kMovieSize = 100000;
// Last change of the movie file: 2020-01-01 00:00:00 UTC.
const std::int64_t kMovieTime = CalendarSeconds(2020, 1, 1, 0, 0, 0);

// Byte i is (i*131 + i/977 + seed) & 0xFF; for seed 7, byte 0 is 7 and byte 1 is 138. The value
// depends on the position, so a body taken from the wrong offset does not match, and different
// seeds give different files.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977 + seed) & 0xFF);
  return bytes;
}

// A missing file gives an empty string, which then fails the comparison with the movie.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test gets a fresh tree and a fresh server on loopback with the movie chosen. Log lines are
// appended to log_ under log_mutex_.
class MediaServerHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    movie_ = Pattern(kMovieSize, 7);
    tree_.Write("media/movie.mp4", movie_);
    const timespec times[2] = {{kMovieTime, 0}, {kMovieTime, 0}};
    // Access and change times are both set to kMovieTime, so the If-Modified-Since cases compare
    // against 2020-01-01 00:00:00.
    ASSERT_EQ(::utimensat(AT_FDCWD, tree_.Path("media/movie.mp4").c_str(), times, 0), 0);
    tree_.Write("media/sub/clip.mkv", "clip-bytes");
    tree_.Write("media/.hidden.mp4", "hidden");
    tree_.Write("outside/secret.txt", "secret");
    // outside/ can be reached from media/ only through this link, which the escape cases use.
    tree_.Link("media/escape", tree_.Path("outside"));
    // A FIFO with a media name exists but cannot be served as a file; this is the 503 case.
    ASSERT_EQ(::mkfifo(tree_.Path("media/pipe.mp4").c_str(), 0644), 0);

    MediaServer::Options options;
    options.bind_address = "127.0.0.1";
    // UnfinishedRequestIsClosedWithoutAnswer relies on the server closing after this 500 ms, well
    // before ReadAnswer's 20 s timeout.
    options.head_timeout = std::chrono::milliseconds(500);
    options.log = [this](const std::string& line) {
      std::lock_guard lock(log_mutex_);
      log_.push_back(line);
    };
    server_ = std::make_unique<MediaServer>(std::move(options));
    ASSERT_TRUE(server_->StartMediaServer());
    port_ = server_->port();
    // This comes last so that every test starts with movie.mp4 chosen.
    ChooseMovie();
  }

  void ChooseMovie() { server_->ChooseFile(tree_.Path("media/movie.mp4")); }

  testing::TempTree tree_;
  std::string movie_;
  std::unique_ptr<MediaServer> server_;
  std::uint16_t port_ = 0;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

// The head is compared byte for byte, including the fixed Date line. A whole-file answer is also a
// 206 that carries a Content-Range.
std::string FileHead(const std::string& length, const std::string& range, const std::string& type = "video/mp4") {
  return "HTTP/1.0 206 Partial Content\r\n"
         "Date: 2017-08-29 12:00:00\r\n"
         "Content-Type: " + type + "\r\n"
         "Accept-Ranges: bytes\r\n"
         "Content-Length: " + length + "\r\n"
         "Content-Range: bytes " + range + "\r\n"
         "Connection: close\r\n\r\n";
}

// The status line and Date, then any extra header lines, then the empty line that ends the head.
std::string Bare(const std::string& status_line, const std::string& extra = {}) {
  return status_line + "\r\nDate: 2017-08-29 12:00:00\r\n" + extra + "\r\n";
}

// Each case sends one request on a new connection and checks the exact head and the kind of body.
TEST_F(MediaServerHttpTest, EdgeCases) {
  enum class Body { kEmpty, kWhole, kFrom1000, kLast500, kClip };
  struct Case {
    const char* name;
    std::string request;
    bool chosen;
    std::string head;
    Body body;
  };
  const std::string whole = FileHead("100000", "0-99999/100000");
  const Case cases[] = {
      {"any path serves the chosen file", "GET /anything HTTP/1.1\r\nHost: x\r\n\r\n", true, whole, Body::kWhole},
      {"lower-case method", "get /x HTTP/1.0\r\n\r\n", true, whole, Body::kWhole},
      {"range start", "GET /m HTTP/1.1\r\nRange: bytes=1000-1999\r\n\r\n", true,
       FileHead("99000", "1000-99999/100000"), Body::kFrom1000},
      {"range header name in any case", "GET /m HTTP/1.1\r\nrAnGe: bytes=1000-\r\n\r\n", true,
       FileHead("99000", "1000-99999/100000"), Body::kFrom1000},
      {"suffix range gives the last bytes", "GET /m HTTP/1.1\r\nRange: bytes=-500\r\n\r\n", true,
       FileHead("500", "99500-99999/100000"), Body::kLast500},
      {"empty suffix range", "GET /m HTTP/1.1\r\nRange: bytes=-0\r\n\r\n", true,
       Bare("HTTP/1.0 416 Requested Range Not Satisfiable", "Content-Range: bytes */100000\r\n"), Body::kEmpty},
      {"range at the end", "GET /m HTTP/1.1\r\nRange: bytes=100000-\r\n\r\n", true,
       Bare("HTTP/1.0 416 Requested Range Not Satisfiable", "Content-Range: bytes */100000\r\n"), Body::kEmpty},
      {"range beyond the end", "GET /m HTTP/1.1\r\nRange: bytes=250000-\r\n\r\n", true,
       Bare("HTTP/1.0 416 Requested Range Not Satisfiable", "Content-Range: bytes */100000\r\n"), Body::kEmpty},
      {"If-Modified-Since RFC 1123, equal", "GET /m HTTP/1.1\r\nIf-Modified-Since: Wed, 01 Jan 2020 00:00:00 GMT\r\n\r\n",
       true, Bare("HTTP/1.0 304 Not Modified"), Body::kEmpty},
      {"If-Modified-Since RFC 850, later", "GET /m HTTP/1.1\r\nIf-Modified-Since: Wednesday, 01-Jan-20 00:00:01 GMT\r\n\r\n",
       true, Bare("HTTP/1.0 304 Not Modified"), Body::kEmpty},
      {"If-Modified-Since asctime, later", "GET /m HTTP/1.1\r\nIf-Modified-Since: Thu Jan  2 00:00:00 2020\r\n\r\n",
       true, Bare("HTTP/1.0 304 Not Modified"), Body::kEmpty},
      {"If-Modified-Since earlier", "GET /m HTTP/1.1\r\nIf-Modified-Since: Tue, 31 Dec 2019 23:59:59 GMT\r\n\r\n",
       true, whole, Body::kWhole},
      {"If-Modified-Since unparsable", "GET /m HTTP/1.1\r\nIf-Modified-Since: yesterday\r\n\r\n", true, whole,
       Body::kWhole},
      {"no version: own path", "GET /sub/clip.mkv\r\n\r\n", true, FileHead("10", "0-9/10", "video/x-matroska"),
       Body::kClip},
      {"no version: percent-encoded path", "GET /s%75b/clip%2emkv\r\n\r\n", true,
       FileHead("10", "0-9/10", "video/x-matroska"), Body::kClip},
      {"dot-dot climbs out", "GET /../x\r\n\r\n", true, Bare("HTTP/1.0 400 Bad Request"), Body::kEmpty},
      {"encoded dots and slash", "GET /%2e%2e%2foutside%2fsecret.txt\r\n\r\n", true, Bare("HTTP/1.0 400 Bad Request"),
       Body::kEmpty},
      {"symbolic link out", "GET /escape/secret.txt\r\n\r\n", true, Bare("HTTP/1.0 400 Bad Request"), Body::kEmpty},
      {"nothing chosen, with version", "GET /movie.mp4 HTTP/1.1\r\n\r\n", false, Bare("HTTP/1.0 400 Bad Request"),
       Body::kEmpty},
      {"nothing chosen, without version", "GET /movie.mp4\r\n\r\n", false, Bare("HTTP/1.0 400 Bad Request"),
       Body::kEmpty},
      {"HEAD has no body", "HEAD /m HTTP/1.1\r\n\r\n", true, whole, Body::kEmpty},
      {"missing file", "GET /nothing.mp4\r\n\r\n", true, Bare("HTTP/1.0 404 Not Found"), Body::kEmpty},
      {"hidden file", "GET /.hidden.mp4\r\n\r\n", true, Bare("HTTP/1.0 403 Forbidden"), Body::kEmpty},
      {"file that cannot be opened", "GET /pipe.mp4\r\n\r\n", true, Bare("HTTP/1.0 503 Service Unavailable"),
       Body::kEmpty},
      {"unknown method", "PUT /m HTTP/1.1\r\nContent-Length: 1\r\n\r\nx", true, Bare("HTTP/1.0 501 Not Implemented"),
       Body::kEmpty},
      {"GET with a body", "GET /m HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", true,
       Bare("HTTP/1.0 501 Not Implemented"), Body::kEmpty},
      {"POST for a file", "POST /m HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", true, Bare("HTTP/1.0 400 Bad Request"),
       Body::kEmpty},
      {"script query for a folder", "GET /sub?cmd=rm\r\n\r\n", true, Bare("HTTP/1.0 403 Forbidden"), Body::kEmpty},
      {"POST for a folder", "POST /sub\r\nContent-Length: 3\r\n\r\nabc", true, Bare("HTTP/1.0 403 Forbidden"),
       Body::kEmpty},
      {"head too large", "GET /m HTTP/1.1\r\nX: " + std::string(100000, 'x') + "\r\n\r\n", true,
       Bare("HTTP/1.0 431 Request Header Fields Too Large"), Body::kEmpty},
      {"body too large", "POST /m HTTP/1.1\r\nContent-Length: 1000000000\r\n\r\n", true,
       Bare("HTTP/1.0 413 Request Entity Too Large"), Body::kEmpty},
  };
  // SCOPED_TRACE adds the case name to any failure inside the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Choosing the movie again undoes the SetMedia({}) of an earlier case that had nothing chosen.
    if (c.chosen) ChooseMovie();
    else server_->SetMedia({});
    const HttpAnswer answer = Exchange(port_, c.request);
    ASSERT_TRUE(answer.connected);
    EXPECT_FALSE(answer.timed_out);
    // Every answer must end with the server closing the connection. Without the close, ReadAnswer
    // would wait 20 s and set timed_out instead.
    EXPECT_TRUE(answer.closed_by_server);
    EXPECT_EQ(answer.head, c.head);
    switch (c.body) {
      case Body::kEmpty: EXPECT_EQ(answer.body.size(), 0u); break;
      // Using == inside EXPECT_TRUE reports a mismatch without printing both 100000-byte strings.
      case Body::kWhole: EXPECT_TRUE(answer.body == movie_); break;
      // The end of a range is not honoured: bytes=1000-1999 still gets all 99000 bytes up to the
      // end of the file.
      case Body::kFrom1000: EXPECT_TRUE(answer.body == movie_.substr(1000)); break;
      // 99500 = 100000 - 500, the start of the suffix range bytes=-500.
      case Body::kLast500: EXPECT_TRUE(answer.body == movie_.substr(99500)); break;
      case Body::kClip: EXPECT_EQ(answer.body, "clip-bytes"); break;
    }
  }
}

// A request without a version names a path next to the chosen file. Folders, non-media files and
// hidden folders all answer 404, and only media files are served.
TEST_F(MediaServerHttpTest, VersionLessRequestsReachOnlyMediaFiles) {
  // Choosing ~/movie.mp4 must not open the rest of the home folder to the LAN.
  tree_.Write("media/.ssh/id_rsa", "key");
  tree_.Write("media/notes.txt", "private notes");
  tree_.Write("media/sub/photo.jpg", "jpeg");
  const std::pair<const char*, std::string> cases[] = {
      {"GET /\r\n\r\n", Bare("HTTP/1.0 404 Not Found")},
      {"GET /sub/\r\n\r\n", Bare("HTTP/1.0 404 Not Found")},
      {"GET /notes.txt\r\n\r\n", Bare("HTTP/1.0 404 Not Found")},
      {"GET /sub/photo.jpg\r\n\r\n", Bare("HTTP/1.0 404 Not Found")},
      {"GET /.ssh/id_rsa\r\n\r\n", Bare("HTTP/1.0 404 Not Found")},
      {"HEAD /notes.txt\r\n\r\n", Bare("HTTP/1.0 404 Not Found")},
      {"GET /sub/clip.mkv\r\n\r\n", FileHead("10", "0-9/10", "video/x-matroska")},
      {"GET /movie.mp4\r\n\r\n", FileHead("100000", "0-99999/100000")},
  };
  for (const auto& [request, head] : cases) {
    const HttpAnswer answer = Exchange(port_, request);
    EXPECT_EQ(answer.head, head) << request;
    // 404 answers must also carry no body.
    if (head.find("404") != std::string::npos) {
      EXPECT_EQ(answer.body, "") << request;
    }
  }
}

// The chosen path is itself a symbolic link that points out of the media folder.
TEST_F(MediaServerHttpTest, ChosenSymbolicLinkIsResolvedWhenChosen) {
  // A link to a file elsewhere, as a NAS mount gives.
  tree_.Write("nas/films/film.mp4", "film-bytes");
  tree_.Link("media/film.mp4", tree_.Path("nas/films/film.mp4"));
  // The link is resolved when it is chosen, so both the versioned request and the version-less
  // path reach the target.
  server_->ChooseFile(tree_.Path("media/film.mp4"));
  const HttpAnswer answer = Exchange(port_, "GET /film.mp4 HTTP/1.1\r\n\r\n");
  EXPECT_EQ(answer.head, FileHead("10", "0-9/10"));
  EXPECT_EQ(answer.body, "film-bytes");
  // This is the same file reached through the version-less form, by its name next to the chosen
  // file.
  EXPECT_EQ(Exchange(port_, "GET /film.mp4\r\n\r\n").body, "film-bytes");
  // Other links out of the folder stay closed.
  EXPECT_EQ(Exchange(port_, "GET /escape/secret.txt\r\n\r\n").head, Bare("HTTP/1.0 400 Bad Request"));
}

// The file name holds a space and non-ASCII UTF-8. Requests name it by its percent-encoded bytes,
// both with and without a version.
TEST_F(MediaServerHttpTest, Utf8NameInPercentEncodedUrl) {
  const std::string name = "my clip 视频.mp4";
  tree_.Write("media/" + name, "utf8-name");
  server_->ChooseFile(tree_.Path("media/" + name));
  const std::string encoded = "/my%20clip%20%E8%A7%86%E9%A2%91.mp4";
  EXPECT_EQ(Exchange(port_, "GET " + encoded + "\r\n\r\n").body, "utf8-name");
  EXPECT_EQ(Exchange(port_, "GET " + encoded + " HTTP/1.1\r\n\r\n").body, "utf8-name");
  // The same name next to the chosen file is found by its encoded path too.
  tree_.Write("media/第二集.mkv", "episode-2");
  // A second UTF-8 name next to the chosen file is decoded the same way.
  EXPECT_EQ(Exchange(port_, "GET /%E7%AC%AC%E4%BA%8C%E9%9B%86.mkv\r\n\r\n").body, "episode-2");
}

// The pieces split the method and the CRLF, with 20 ms pauses between them, so the server must
// keep buffering until the empty line arrives.
TEST_F(MediaServerHttpTest, RequestArrivingInPieces) {
  const HttpAnswer answer =
      Exchange(port_, std::vector<std::string>{"GE", "T /x HTTP/1.1\r", "\nRange: bytes=99990-\r\n", "\r\n"});
  EXPECT_EQ(answer.head, FileHead("10", "99990-99999/100000"));
  EXPECT_EQ(answer.body, movie_.substr(99990));
  // A POST body that arrives in pieces is still refused with 403, like the single-piece case in
  // EdgeCases.
  const HttpAnswer post = Exchange(port_, std::vector<std::string>{"POST /sub\r\nContent-Length: 6\r\n\r\nab", "cd", "ef"});
  EXPECT_EQ(post.StatusLine(), "HTTP/1.0 403 Forbidden");
}

// The head never ends. The server closes after head_timeout without sending anything, so
// ReadAnswer stores the empty received text as the head.
TEST_F(MediaServerHttpTest, UnfinishedRequestIsClosedWithoutAnswer) {
  const HttpAnswer answer = Exchange(port_, "GET /x HTTP/1.1\r\nHost: x\r\n");
  EXPECT_FALSE(answer.timed_out);
  EXPECT_TRUE(answer.closed_by_server);
  EXPECT_EQ(answer.head, "");
}

TEST_F(MediaServerHttpTest, ClientLeavingMidBodyDoesNotHurtTheServer) {
  // 8 << 20 = 8388608 bytes, far more than one ReadAnswer buffer or the socket buffers hold.
  tree_.Write("media/big.mp4", Pattern(8 << 20, 3));
  server_->ChooseFile(tree_.Path("media/big.mp4"));
  for (int i = 0; i < 5; ++i) {
    // The client reads only 4096 body bytes and closes with data still unread.
    const HttpAnswer partial = Exchange(port_, "GET /x HTTP/1.1\r\n\r\n", 4096);
    EXPECT_EQ(partial.Header("Content-Length"), std::to_string(8 << 20));
  }
  // Clients that close with nothing left unread send FIN rather than reset:
  // the server's next write then fails with EPIPE, which must not raise SIGPIPE.
  for (int i = 0; i < 100; ++i) {
    platform::UniqueFd fd = testing::ConnectLoopback(port_);
    ASSERT_TRUE(fd);
    // A 4 KiB receive buffer keeps only a little of the answer queued at the client.
    const int small = 4096;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(testing::SendAll(fd.get(), "GET /x HTTP/1.1\r\n\r\n"));
    char buffer[65536];
    pollfd ready{fd.get(), POLLIN, 0};
    // The loop waits for the first bytes, then drains whatever is queued without blocking until
    // recv returns -1 or 0. The descriptor closes at the end of each round while the server is
    // still writing.
    ASSERT_EQ(::poll(&ready, 1, 20000), 1);
    while (::recv(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
  }
  // After 105 abandoned answers, a full ranged answer must still arrive intact: (8 << 20) - 1000 =
  // 8387608 bytes.
  const HttpAnswer full = Exchange(port_, "GET /x HTTP/1.1\r\nRange: bytes=1000-\r\n\r\n");
  EXPECT_EQ(full.body.size(), (8u << 20) - 1000);
  EXPECT_TRUE(full.body == Pattern(8 << 20, 3).substr(1000));
}

// The second server starts its search at port_, which is taken, so it must bind a higher port.
// MediaServerPortText() then equals the second server's text.
TEST_F(MediaServerHttpTest, PortTextAndNextFreePort) {
  EXPECT_EQ(server_->PortText(), std::to_string(port_));
  EXPECT_GE(port_, kFirstPort);
  MediaServer::Options options;
  options.bind_address = "127.0.0.1";
  options.first_port = port_;
  MediaServer second(std::move(options));
  ASSERT_TRUE(second.StartMediaServer());
  EXPECT_GT(second.port(), port_);
  EXPECT_EQ(MediaServerPortText(), second.PortText());
  second.ChooseFile(tree_.Path("media/sub/clip.mkv"));
  // Each server serves its own chosen file. A versioned request for "/" gets the chosen file
  // whatever the path.
  EXPECT_EQ(Exchange(second.port(), "GET / HTTP/1.0\r\n\r\n").body, "clip-bytes");
  EXPECT_TRUE(Exchange(port_, "GET / HTTP/1.0\r\n\r\n").body == movie_);
}

TEST_F(MediaServerHttpTest, AnswerSurvivesUnreadRequestBytes) {
  // Bytes after the request are never parsed. Closing with them unread would
  // reset the connection and drop the part of the answer still queued for a
  // client that reads slower than the server writes.
  const std::string big = Pattern(8 << 20, 5);
  tree_.Write("media/big.mp4", big);
  server_->ChooseFile(tree_.Path("media/big.mp4"));
  for (int i = 0; i < 3; ++i) {
    // 32 KiB of extra bytes follow the empty line. The whole 8 MiB body must still arrive,
    // followed by an orderly close.
    const HttpAnswer answer = Exchange(port_, "GET / HTTP/1.0\r\n\r\n" + std::string(32 * 1024, 'j'));
    EXPECT_TRUE(answer.closed_by_server);
    EXPECT_EQ(answer.Header("Content-Length"), std::to_string(big.size()));
    EXPECT_EQ(answer.body.size(), big.size());
    EXPECT_TRUE(answer.body == big);
  }
}

TEST_F(MediaServerHttpTest, StartingAgainReplacesTheListener) {
  // Starting again while already listening must come back on the same port_.
  ASSERT_TRUE(server_->StartMediaServer());
  EXPECT_EQ(server_->port(), port_);  // the old socket was closed before binding
  EXPECT_TRUE(Exchange(port_, "GET / HTTP/1.0\r\n\r\n").body == movie_);
}

TEST_F(MediaServerHttpTest, StopClosesTheListener) {
  // Once stopped, connect fails and ConnectLoopback returns an empty descriptor.
  server_->Stop();
  EXPECT_FALSE(testing::ConnectLoopback(port_));
  ASSERT_TRUE(server_->StartMediaServer());
  // The port is read again, because a restart after Stop need not get port_.
  EXPECT_TRUE(Exchange(server_->port(), "GET / HTTP/1.0\r\n\r\n").body == movie_);
}

// Runs curl with args and returns what it prints (headers via -D -).
std::string Curl(const std::string& args) {
  // -sS hides the progress output but keeps errors, and 2>&1 puts any error text into the compared
  // output.
  const std::string command = "curl -sS --max-time 20 " + args + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string output;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
  return output;
}

TEST_F(MediaServerHttpTest, Curl) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/movie.mp4";
  const std::string out = tree_.Path("curl.out");

  // -D - writes the received head to stdout, and -o sends the body to the file.
  EXPECT_EQ(Curl("-D - -o " + out + " " + url), FileHead("100000", "0-99999/100000"));
  EXPECT_TRUE(ReadWholeFile(out) == movie_);

  // curl asks for 1000-1999 but is given, and writes, all 99000 bytes up to the end.
  EXPECT_EQ(Curl("-D - -r 1000-1999 -o " + out + " " + url), FileHead("99000", "1000-99999/100000"));
  EXPECT_TRUE(ReadWholeFile(out) == movie_.substr(1000));

  // -z sends If-Modified-Since with the movie's own time, so the answer is 304.
  EXPECT_EQ(Curl("--http1.0 -D - -z 'Wed, 01 Jan 2020 00:00:00 GMT' -o " + out + " " + url),
            Bare("HTTP/1.0 304 Not Modified"));
  // -I sends HEAD; the head is the same one a GET gets.
  EXPECT_EQ(Curl("-I " + url), FileHead("100000", "0-99999/100000"));
  // 200000 is past the 100000-byte file, so the answer is 416.
  EXPECT_EQ(Curl("-D - -o /dev/null -r 200000- " + url),
            Bare("HTTP/1.0 416 Requested Range Not Satisfiable", "Content-Range: bytes */100000\r\n"));
  // curl does not send ".." parts; --path-as-is makes it.
  // curl sends a version, so the chosen file is served whatever the path names.
  EXPECT_EQ(Curl("--path-as-is -D - -o " + out + " http://127.0.0.1:" + std::to_string(port_) + "/../../etc/passwd"),
            FileHead("100000", "0-99999/100000"));
  // The chosen movie is written to the file, not /etc/passwd.
  EXPECT_TRUE(ReadWholeFile(out) == movie_);
}

TEST_F(MediaServerHttpTest, ThreeGibSparseFileFromAbove2Gib) {
  // kSize = 3 * 2^30 = 3221225472. kStart = 2^31 + 1000 = 2147484648, which is beyond any signed
  // 32-bit offset.
  constexpr std::int64_t kSize = 3LL << 30;
  constexpr std::int64_t kStart = (2LL << 30) + 1000;
  const std::string path = tree_.Path("media/huge.mp4");
  {
    platform::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(file);
    // ftruncate leaves the file sparse: every byte not written below reads as zero.
    ASSERT_EQ(::ftruncate(file.get(), kSize), 0);
    ASSERT_EQ(::pwrite(file.get(), "MARK-A", 6, kStart), 6);
    ASSERT_EQ(::pwrite(file.get(), "MARK-B", 6, kStart + 5000), 6);
    ASSERT_EQ(::pwrite(file.get(), "END!", 4, kSize - 4), 4);
  }
  server_->ChooseFile(path);

  // Only the head and 1024 body bytes are read out of the 3 GiB.
  const HttpAnswer from_start = Exchange(port_, "GET /x HTTP/1.1\r\n\r\n", 1024);
  EXPECT_EQ(from_start.Header("Content-Length"), "3221225472");
  EXPECT_EQ(from_start.Header("Content-Range"), "bytes 0-3221225471/3221225472");

  const HttpAnswer above = Exchange(port_, "GET /x HTTP/1.1\r\nRange: bytes=" + std::to_string(kStart) + "-\r\n\r\n", 8192);
  EXPECT_EQ(above.Header("Content-Length"), std::to_string(kSize - kStart));
  EXPECT_EQ(above.Header("Content-Range"), "bytes " + std::to_string(kStart) + "-3221225471/3221225472");
  // Expected: 8192 bytes from kStart, with MARK-A at offset 0 and MARK-B at offset 5000, and zeros
  // elsewhere.
  std::string expected(8192, '\0');
  expected.replace(0, 6, "MARK-A");
  expected.replace(5000, 6, "MARK-B");
  EXPECT_TRUE(above.body == expected);

  const HttpAnswer tail = Exchange(port_, "GET /x HTTP/1.1\r\nRange: bytes=" + std::to_string(kSize - 10) + "-\r\n\r\n");
  EXPECT_EQ(tail.Header("Content-Length"), "10");
  // The last 10 bytes are six zero bytes from the hole followed by END!.
  EXPECT_EQ(tail.body, std::string(6, '\0') + "END!");
  EXPECT_TRUE(tail.closed_by_server);

  // A start equal to the size is past the last byte, 3221225471, so the answer is 416.
  EXPECT_EQ(Exchange(port_, "GET /x HTTP/1.1\r\nRange: bytes=" + std::to_string(kSize) + "-\r\n\r\n").head,
            Bare("HTTP/1.0 416 Requested Range Not Satisfiable", "Content-Range: bytes */3221225472\r\n"));
}

// Runs the built tarnel-mediaserver binary with its stdout on a pipe. It must print the port and
// then the URL of the chosen file, serve that file, and exit with status 0 on SIGTERM.
TEST_F(MediaServerHttpTest, Runner) {
  const std::string path = tree_.Path("media/movie.mp4");
  int out_pipe[2];
  // O_CLOEXEC keeps both pipe ends out of the exec'd server. The dup2 copy on fd 1 does not carry
  // the flag.
  ASSERT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(out_pipe[1], 1);
    ::execl(TARNEL_MEDIASERVER_PATH, "tarnel-mediaserver", path.c_str(), "--port", "8880", "--bind", "127.0.0.1",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  std::string printed;
  char buffer[256];
  // Reading stops at two newlines, after 20 s with no output, or at EOF.
  while (std::count(printed.begin(), printed.end(), '\n') < 2) {
    pollfd ready{out_pipe[0], POLLIN, 0};
    if (::poll(&ready, 1, 20000) <= 0) break;
    const ssize_t count = ::read(out_pipe[0], buffer, sizeof buffer);
    if (count <= 0) break;
    printed.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(out_pipe[0]);
  const std::string port_text = printed.substr(0, printed.find('\n'));
  // atoi gives 0 for text that is not a number, and the port > 0 check below then skips the
  // request.
  const int port = std::atoi(port_text.c_str());
  EXPECT_GE(port, 8880);
  EXPECT_EQ(printed, port_text + "\nhttp://127.0.0.1:" + port_text + "/movie.mp4\n");
  if (port > 0) {
    EXPECT_TRUE(Exchange(static_cast<std::uint16_t>(port), "GET / HTTP/1.0\r\n\r\n").body == movie_);
  }
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The server must exit normally with status 0 after SIGTERM.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace mediaserver
