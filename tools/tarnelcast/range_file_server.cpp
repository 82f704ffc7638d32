/*
 * Serves one file over HTTP/1.1 with single byte ranges. Start opens a listener and runs an accept
 * thread that polls every 200 ms so it notices a stop request, and it gives each accepted
 * connection its own thread. Each connection thread reads the headers up to the blank line and
 * checks the method and path against UrlPath. It then picks a range with ChooseRange, sends the
 * headers, and streams the file with pread. Connection records live in a list guarded by
 * threads_mutex_ and are reaped at the next accept. The destructor stops the accept thread before
 * clearing that list.
 */
#include "platform/tcp.h"
#include "tools/tarnelcast/range_file_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace tarnelcast {
namespace {

// Upper bound on how long the read and accept loops wait before rechecking their stop token.
constexpr auto kStopCheckInterval = std::chrono::milliseconds(200);
// Checked before each recv, so up to 4096 more bytes can arrive before the connection is dropped
// without a response.
constexpr std::size_t kMaxRequestBytes = 16384;

// Timeouts and poll errors both give false. Hangups count as readable, so the following recv or
// accept reports them.
bool Readable(int fd, std::chrono::milliseconds timeout) {
  pollfd waiter{fd, POLLIN, 0};
  return ::poll(&waiter, 1, static_cast<int>(timeout.count())) > 0;
}

using platform::SendAll;

// Accepts only a whole decimal string. Empty text, "+5", "-5", "12a" and values above 2^64-1 all
// give nullopt.
std::optional<std::uint64_t> Number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Starts after the first CRLF to skip the request line. Returns an empty string when the header is
// absent, which ChooseRange treats as a whole-file request.
std::string HeaderValue(std::string_view request, std::string_view name) {
  std::size_t start = request.find("\r\n");
  while (start != std::string_view::npos && start + 2 < request.size()) {
    start += 2;
    const std::size_t end = request.find("\r\n", start);
    const std::string_view line = request.substr(start, end - start);
    const std::size_t colon = line.find(':');
    // The name must end exactly at the colon and is matched case-insensitively, so "range: x"
    // matches "Range" but "Range : x" does not. Only leading spaces of the value are stripped.
    if (colon == name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return std::string(value);
    }
    start = end;
  }
  return {};
}

// Keeps alphanumerics and "-._~" and turns every other byte into %XY, so "a b" becomes "a%20b".
std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

// With size 1000: "bytes=0-499" gives {0,499}, "bytes=500-" gives {500,999}, "bytes=-200" gives
// {800,999}, "bytes=-5000" gives {0,999}, and "bytes=1000-" is unsatisfiable. Malformed input such
// as "bytes=5-2" or a comma list falls back to kWhole.
RangeChoice ChooseRange(std::string_view value, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!value.starts_with(kUnit) || value.find(',') != std::string_view::npos) return {};
  value.remove_prefix(kUnit.size());
  const std::size_t dash = value.find('-');
  if (dash == std::string_view::npos) return {};
  const std::string_view first_text = value.substr(0, dash);
  const std::string_view last_text = value.substr(dash + 1);
  RangeChoice choice{RangeKind::kPartial, {}};
  if (first_text.empty()) {  // suffix: the last N bytes
    const auto count = Number(last_text);
    if (!count) return {};
    if (*count == 0 || size == 0) return {RangeKind::kUnsatisfiable, {}};
    choice.range = {size - std::min(*count, size), size - 1};
    return choice;
  }
  const auto first = Number(first_text);
  if (!first) return {};
  // An empty file makes any explicit start unsatisfiable, since 0 >= 0.
  if (*first >= size) return {RangeKind::kUnsatisfiable, {}};
  std::uint64_t last = size - 1;
  if (!last_text.empty()) {
    const auto parsed = Number(last_text);
    if (!parsed || *parsed < *first) return {};
    // An end past the file is clamped, so "bytes=0-5000" on 1000 bytes gives {0,999}.
    last = std::min(*parsed, size - 1);
  }
  choice.range = {*first, last};
  return choice;
}

RangeFileServer::RangeFileServer(std::filesystem::path file, std::string bind_address)
    : file_(std::move(file)), bind_address_(std::move(bind_address)) {}

// Joining the accept thread first means no connection is added while the list is cleared.
// Destroying each jthread requests stop and joins, and Serve notices the stop within about 200 ms.
RangeFileServer::~RangeFileServer() {
  if (accept_.joinable()) {
    accept_.request_stop();
    accept_.join();
  }
  std::lock_guard lock(threads_mutex_);
  connections_.clear();
}

std::string RangeFileServer::UrlPath() const { return "/" + PercentEncode(file_.filename().string()); }

bool RangeFileServer::Start() {
  // port_ is valid only after this succeeds.
  listener_ = platform::ListenTcp(bind_address_, 0, 16, &port_);
  if (!listener_) return false;
  accept_ = std::jthread([this](const std::stop_token& stop) { AcceptLoop(stop); });
  return true;
}

void RangeFileServer::AcceptLoop(const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    if (!Readable(listener_.get(), kStopCheckInterval)) continue;
    platform::UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd) continue;
    std::lock_guard lock(threads_mutex_);
    // A record is done only after Serve has returned, so joining it here waits at most for the
    // thread to exit.
    connections_.remove_if([](const std::unique_ptr<Connection>& c) { return c->done.load(); });
    auto connection = std::make_unique<Connection>();
    Connection& served = *connection;
    // served stays valid because the Connection is heap-owned by the list and is removed only
    // after done is set.
    connection->thread = std::jthread([this, &served, fd = std::move(fd)](const std::stop_token& s) mutable {
      Serve(std::move(fd), s);
      served.done = true;
    });
    connections_.push_back(std::move(connection));
  }
}

void RangeFileServer::Serve(platform::UniqueFd fd, const std::stop_token& stop) {
  std::string request;
  char chunk[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (stop.stop_requested() || request.size() > kMaxRequestBytes) return;
    if (!Readable(fd.get(), kStopCheckInterval)) continue;
    const ssize_t count = ::recv(fd.get(), chunk, sizeof chunk, 0);
    if (count <= 0) return;
    request.append(chunk, static_cast<std::size_t>(count));
  }
  // Counted once headers are complete, including requests answered with 404 or 500.
  ++requests_served_;
  const bool head = request.starts_with("HEAD ");
  // Takes the text between the first and second spaces, e.g. "/a%20b" from "GET /a%20b HTTP/1.1".
  // It is compared literally, so query strings or lowercase escapes get 404.
  const std::string path = request.substr(request.find(' ') + 1, request.find(' ', request.find(' ') + 1) -
                                                                       request.find(' ') - 1);
  if (!(request.starts_with("GET ") || head) || path != UrlPath()) {
    SendAll(fd.get(), "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  // Reopened for each request, so the size reflects the file at that moment.
  platform::UniqueFd file(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0) {
    SendAll(fd.get(), "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const RangeChoice choice = ChooseRange(HeaderValue(request, "Range"), size);
  if (choice.kind == RangeKind::kUnsatisfiable) {
    SendAll(fd.get(), "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size) +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  ByteRange range{0, size == 0 ? 0 : size - 1};
  std::string header;
  if (choice.kind == RangeKind::kPartial) {
    range = choice.range;
    header = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(range.first) + "-" +
             std::to_string(range.last) + "/" + std::to_string(size) + "\r\n";
  } else {
    header = "HTTP/1.1 200 OK\r\n";
  }
  // For example, range {800,999} gives 200. An empty file gives 0 despite the {0,0} default.
  const std::uint64_t length = size == 0 ? 0 : range.last - range.first + 1;
  header += "Content-Length: " + std::to_string(length) +
            "\r\nAccept-Ranges: bytes\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
  // HEAD gets the same headers, including Content-Length, but no body.
  if (!SendAll(fd.get(), header) || head) return;
  std::uint64_t offset = range.first;
  std::uint64_t left = length;
  char buffer[65536];
  while (left > 0 && !stop.stop_requested()) {
    // pread uses its own offset, so concurrent connections do not share a file position. A short
    // file (pread returning 0) ends the body early.
    const ssize_t count = ::pread(file.get(), buffer, std::min<std::uint64_t>(left, sizeof buffer),
                                  static_cast<off_t>(offset));
    if (count <= 0 || !SendAll(fd.get(), std::string_view(buffer, static_cast<std::size_t>(count)))) return;
    offset += static_cast<std::uint64_t>(count);
    left -= static_cast<std::uint64_t>(count);
  }
}

}  // namespace tarnelcast
