/*
 * Downloads a media URL as a chain of HTTP range GETs, each on a fresh non-blocking IPv4
 * connection that Connect opens. RequestRange writes each request, reads until close and splits
 * the answer into status, headers and body. FetchMedia steps offsets from zero and checks each 206
 * answer's Content-Range against the offset asked, the body length and the first announced total.
 * It ends on reaching the total, on a 200 to the first request, on any error, or between requests
 * on a stop.
 */
#include "receiver/push/range_fetcher.h"

#include <algorithm>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/unique_fd.h"

namespace receiver::push {
namespace {

struct RangeAnswer {
  int status = 0;
  std::string headers;
  std::string body;
};

// EINTR restarts poll with the full timeout. Error or hang-up conditions also make poll return a
// positive count, so they count as ready here.
bool WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd waiter{fd, events, 0};
  int ready = 0;
  do {
    ready = ::poll(&waiter, 1, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// Only dotted IPv4 hosts are accepted. A pending non-blocking connect is awaited up to timeout,
// then SO_ERROR is read because a failed connect also reports writable.
platform::UniqueFd Connect(const HttpUrl& url, std::chrono::milliseconds timeout, std::string& error) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(url.port);
  if (::inet_pton(AF_INET, url.host.c_str(), &address.sin_addr) != 1) {
    error = "not an IPv4 address: " + url.host;
    return {};
  }
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) {
    error = "socket failed, errno " + std::to_string(errno);
    return {};
  }
  // A connect that completes at once skips the wait entirely.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS || !WaitFor(fd.get(), POLLOUT, timeout)) {
      error = "connect failed";
      return {};
    }
    int pending = 0;
    socklen_t size = sizeof pending;
    ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &pending, &size);
    if (pending != 0) {
      error = "connect failed, errno " + std::to_string(pending);
      return {};
    }
  }
  return fd;
}

// One GET with a Range header, read to the end of the connection (bounded).
std::optional<RangeAnswer> RequestRange(const HttpUrl& url, std::uint64_t first, std::uint64_t last,
                                        const FetchOptions& options, std::string& error) {
  platform::UniqueFd fd = Connect(url, options.io_timeout, error);
  if (!fd) return std::nullopt;
  const std::string request = "GET " + url.path + " HTTP/1.1\r\nHost: " + url.host + ":" + std::to_string(url.port) +
                              "\r\nRange: bytes=" + std::to_string(first) + "-" + std::to_string(last) +
                              "\r\nUser-Agent: tarnel-receiver\r\nConnection: close\r\n\r\n";
  std::string_view pending = request;
  // Partial sends advance pending; EINTR or EAGAIN after a writable poll just retries.
  while (!pending.empty()) {
    if (!WaitFor(fd.get(), POLLOUT, options.io_timeout)) {
      error = "send timed out";
      return std::nullopt;
    }
    const ssize_t sent = ::send(fd.get(), pending.data(), pending.size(), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (sent <= 0) {
      error = "send failed";
      return std::nullopt;
    }
    pending.remove_prefix(static_cast<std::size_t>(sent));
  }
  // Cap on bytes read: one wire message plus the larger body allowance. With defaults, 65536 +
  // max(65536, 67108864) = 67174400; reading stops once received exceeds it.
  const std::size_t limit = kMaxWireMessageBytes + std::max(options.range_bytes, options.max_answer_bytes);
  std::string received;
  char chunk[16384];
  while (received.size() <= limit) {
    if (!WaitFor(fd.get(), POLLIN, options.io_timeout)) {
      error = "receive timed out";
      return std::nullopt;
    }
    const ssize_t count = ::recv(fd.get(), chunk, sizeof chunk, 0);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count < 0) {
      error = "receive failed";
      return std::nullopt;
    }
    // The request asked for Connection: close, so end of stream marks the end of the answer.
    if (count == 0) break;
    received.append(chunk, static_cast<std::size_t>(count));
  }
  const std::size_t header_end = received.find("\r\n\r\n");
  // At least 12 bytes, so substr(9, 3) holds the status digits; "HTTP/1.1 206 Partial Content"
  // gives 206.
  if (header_end == std::string::npos || !received.starts_with("HTTP/1.") || received.size() < 12) {
    error = "malformed answer";
    return std::nullopt;
  }
  RangeAnswer answer;
  answer.status = std::atoi(received.substr(9, 3).c_str());
  answer.headers = received.substr(0, header_end + 4);
  answer.body = received.substr(header_end + 4);
  // Without Content-Length, the body is whatever arrived before close. With it, any size mismatch
  // fails, including a read stopped at the cap.
  if (auto length = FieldValue(answer.headers, "Content-Length")) {
    const unsigned long long declared = std::strtoull(length->c_str(), nullptr, 10);
    if (declared != answer.body.size()) {
      error = "body of " + std::to_string(answer.body.size()) + " bytes, Content-Length " + *length;
      return std::nullopt;
    }
  }
  return answer;
}

}  // namespace

FetchResult FetchMedia(const std::string& url_text, const FetchOptions& options, const std::stop_token& stop,
                       const std::function<void()>& first_range_done) {
  FetchResult result;
  const std::optional<HttpUrl> url = ParseHttpUrl(url_text);
  if (!url) {
    result.error = "unsupported URL";
    return result;
  }
  // Every byte counts in fetched_bytes, but data keeps only up to keep_bytes; with keep_bytes 10,
  // 8 stored and 5 arriving, 2 are stored.
  auto keep = [&](std::string_view bytes) {
    if (result.data.size() < options.keep_bytes)
      result.data.append(bytes.substr(0, std::min(bytes.size(), options.keep_bytes - result.data.size())));
    result.fetched_bytes += bytes.size();
  };
  std::uint64_t offset = 0;
  bool total_known = false;
  while (!stop.stop_requested()) {
    // Inclusive last byte; offset 0 with range_bytes 65536 asks for bytes=0-65535.
    const std::uint64_t last = offset + options.range_bytes - 1;
    std::optional<RangeAnswer> answer = RequestRange(*url, offset, last, options, result.error);
    // Counted even when the request failed.
    ++result.range_requests;
    if (!answer) return result;
    // A 200 is accepted only for the first request; a later 200 ends with the status error below.
    if (answer->status == 200 && offset == 0) {
      // The server ignored the range: the whole file came at once.
      keep(answer->body);
      result.total_bytes = answer->body.size();
      if (first_range_done) first_range_done();
      result.ok = true;
      return result;
    }
    if (answer->status != 206) {
      result.error = "HTTP status " + std::to_string(answer->status);
      return result;
    }
    const auto range_value = FieldValue(answer->headers, "Content-Range");
    const auto range = range_value ? ParseContentRange(*range_value) : std::nullopt;
    // A longer answer than asked is accepted when Content-Range describes it. Asking 0-65535 and
    // getting "bytes 0-99999/100000" with a 100000-byte body moves offset to 100000, which reaches
    // the total, so one request completes the fetch.
    if (!range || range->first != offset || range->last - range->first + 1 != answer->body.size() ||
        (total_known && range->total != result.total_bytes) || range->total > options.max_total_bytes) {
      result.error = "unexpected Content-Range: " + range_value.value_or("(none)");
      return result;
    }
    result.total_bytes = range->total;
    keep(answer->body);
    // Runs once, after the first valid partial answer, since total_known becomes true right after.
    if (!total_known && first_range_done) first_range_done();
    total_known = true;
    offset = range->last + 1;
    if (offset >= range->total) {
      result.ok = true;
      return result;
    }
  }
  // Reached only when a stop is requested between requests.
  result.error = "stopped";
  return result;
}

}  // namespace receiver::push
