// Load generator for the media server benchmark; works against any HTTP
// server on loopback that answers "Range: bytes=N-" with the file from N.
//
//   mediaserver_loadgen large PORT PATH SIZE REPEATS
//     downloads the whole file REPEATS times, one after another.
//   mediaserver_loadgen ranges PORT PATH SIZE CLIENTS REQUESTS READ_BYTES SEED
//     keeps CLIENTS connections busy until REQUESTS requests are done; each
//     asks for a random start, reads READ_BYTES of body and closes, as a
//     player that seeks does.
// Prints one line of name=value pairs. Everything is bounded by a 40 s deadline.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace {

using Clock = std::chrono::steady_clock;
// One deadline bounds the whole run in both modes, counted from when each mode starts.
constexpr auto kDeadline = std::chrono::seconds(40);

// Non-blocking connect to 127.0.0.1. EINPROGRESS is the normal result, and the connect completes
// later under epoll. Any other failure returns an empty fd.
platform::UniqueFd StartConnect(std::uint16_t port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return fd;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
    return {};
  }
  return fd;
}

// One request in flight: sends its request, reads head and body.
struct Transfer {
  platform::UniqueFd fd;
  std::string request;
  // Bytes of the request already sent, so a partial send resumes where it stopped.
  std::size_t sent = 0;
  std::string head;
  bool head_done = false;
  std::uint64_t content_length = 0;
  // Counts body bytes, including any that arrived in the same read as the head.
  std::uint64_t body = 0;
  // Clamped to Content-Length once the head is parsed.
  std::uint64_t want = 0;  // body bytes to read before closing

  // Returns false on an error. Sets done when the transfer is complete.
  bool Pump(std::vector<char>& buffer, bool& done) {
    // EAGAIN or ENOTCONN means the socket is not writable yet, or the connect is still pending.
    // Pump returns true and resumes on the next event.
    while (sent < request.size()) {
      const ssize_t n = ::send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == ENOTCONN)) {
        return true;
      } else {
        return false;
      }
    }
    // Reads until EAGAIN, because with edge-triggered epoll no new event comes for data already
    // waiting.
    while (true) {
      const ssize_t n = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
      if (n < 0) return errno == EAGAIN;
      // The server closed the connection; this counts as success only if the head was read and the
      // whole body arrived.
      if (n == 0) {
        done = true;
        return head_done && body == content_length;
      }
      if (!head_done) {
        head.append(buffer.data(), static_cast<std::size_t>(n));
        const std::size_t end = head.find("\r\n\r\n");
        if (end == std::string::npos) {
          // A head over 64 KiB without a blank line fails the transfer.
          if (head.size() > 65536) return false;
          continue;
        }
        head_done = true;
        const std::size_t length = head.find("Content-Length: ");
        // The header must appear before the blank line, written with exactly this case and
        // spacing.
        if (length == std::string::npos || length > end) return false;
        content_length = std::strtoull(head.c_str() + length + 16, nullptr, 10);
        if (want > content_length) want = content_length;
        // Bytes past the blank line are body: if 1000 bytes were read and the head ends at 200,
        // body becomes 800 and head is cut to 200.
        body = head.size() - (end + 4);
        head.resize(end + 4);
      } else {
        body += static_cast<std::uint64_t>(n);
      }
      // Done as soon as `want` bytes arrive; in ranges mode the caller then closes the connection
      // without reading the rest.
      if (body >= want) {
        done = true;
        return true;
      }
    }
  }
};

// A negative start leaves out the Range header and asks for the whole file.
std::string Request(const std::string& path, std::int64_t range_start) {
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (range_start >= 0) request += "Range: bytes=" + std::to_string(range_start) + "-\r\n";
  return request + "\r\n";
}

// Downloads one transfer at a time through a single epoll. A run counts as an error unless both
// Content-Length and the body equal SIZE.
int Large(std::uint16_t port, const std::string& path, std::uint64_t size, int repeats) {
  std::vector<char> buffer(1 << 20);
  std::uint64_t bytes = 0;
  int errors = 0;
  const auto start = Clock::now();
  platform::UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
  for (int i = 0; i < repeats && Clock::now() - start < kDeadline; ++i) {
    Transfer transfer;
    transfer.fd = StartConnect(port);
    transfer.request = Request(path, -1);
    transfer.want = size;
    epoll_event event{EPOLLIN | EPOLLOUT | EPOLLET, {}};
    ::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, transfer.fd.get(), &event);
    bool done = false, ok = true;
    while (ok && !done && Clock::now() - start < kDeadline) {
      epoll_event ready[1];
      // The 1 s timeout lets the deadline be checked even when no events come.
      if (::epoll_wait(epoll.get(), ready, 1, 1000) <= 0) continue;
      ok = transfer.Pump(buffer, done);
    }
    ::epoll_ctl(epoll.get(), EPOLL_CTL_DEL, transfer.fd.get(), nullptr);
    if (!ok || !done || transfer.content_length != size || transfer.body != size) ++errors;
    bytes += transfer.body;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("bytes=%llu seconds=%.3f mib_per_s=%.1f errors=%d\n", static_cast<unsigned long long>(bytes), seconds,
              static_cast<double>(bytes) / seconds / (1 << 20), errors);
  return errors == 0 ? 0 : 1;
}

int Ranges(std::uint16_t port, const std::string& path, std::uint64_t size, int clients, int requests,
           std::uint64_t read_bytes, unsigned seed) {
  std::vector<char> buffer(std::size_t{256} * 1024);
  std::mt19937_64 random(seed);
  std::vector<Transfer> transfers(static_cast<std::size_t>(clients));
  platform::UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
  int started = 0, completed = 0, errors = 0;
  std::uint64_t bytes = 0;
  auto begin = [&](std::size_t slot) {
    Transfer& transfer = transfers[slot];
    transfer = Transfer{};
    transfer.fd = StartConnect(port);
    // The start is drawn from [0, size − read_bytes), so the read fits in the file; for size 1000
    // and read 100 it falls in 0…899.
    transfer.request = Request(path, static_cast<std::int64_t>(random() % (size - read_bytes)));
    transfer.want = read_bytes;
    epoll_event event{EPOLLIN | EPOLLOUT | EPOLLET, {}};
    // The slot index travels in the event, so a ready event finds its transfer directly.
    event.data.u64 = slot;
    ::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, transfer.fd.get(), &event);
    ++started;
  };
  const auto start = Clock::now();
  // Fills up to CLIENTS slots, or fewer when REQUESTS is smaller.
  for (std::size_t slot = 0; slot < transfers.size() && started < requests; ++slot) begin(slot);
  std::vector<epoll_event> ready(static_cast<std::size_t>(clients));
  while (completed < started && Clock::now() - start < kDeadline) {
    const int count = ::epoll_wait(epoll.get(), ready.data(), clients, 1000);
    for (int i = 0; i < count; ++i) {
      const std::size_t slot = ready[static_cast<std::size_t>(i)].data.u64;
      Transfer& transfer = transfers[slot];
      // Skips a slot whose connection failed to open or has already been closed.
      if (!transfer.fd) continue;
      bool done = false;
      const bool ok = transfer.Pump(buffer, done);
      if (ok && !done) continue;
      // A transfer counts as an error if it failed, stopped before its head, or ended short of the
      // bytes it wanted.
      if (!ok || transfer.body < transfer.want || !transfer.head_done) ++errors;
      bytes += transfer.body;
      ++completed;
      ::epoll_ctl(epoll.get(), EPOLL_CTL_DEL, transfer.fd.get(), nullptr);
      transfer.fd.reset();
      // Reusing the freed slot at once keeps CLIENTS connections busy until REQUESTS have started.
      if (started < requests) begin(slot);
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Transfers still open at the deadline count as errors.
  errors += started - completed;
  std::printf("requests=%d seconds=%.3f requests_per_s=%.1f mib_per_s=%.1f errors=%d\n", completed, seconds,
              completed / seconds, static_cast<double>(bytes) / seconds / (1 << 20), errors);
  return errors == 0 ? 0 : 1;
}

}  // namespace

// The mode and the exact argument count choose the run; anything else prints usage and returns 2.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "large" && argc == 6) {
    return Large(static_cast<std::uint16_t>(std::atoi(argv[2])), argv[3], std::strtoull(argv[4], nullptr, 10),
                 std::atoi(argv[5]));
  }
  if (mode == "ranges" && argc == 9) {
    return Ranges(static_cast<std::uint16_t>(std::atoi(argv[2])), argv[3], std::strtoull(argv[4], nullptr, 10),
                  std::atoi(argv[5]), std::atoi(argv[6]), std::strtoull(argv[7], nullptr, 10),
                  static_cast<unsigned>(std::atoi(argv[8])));
  }
  std::fprintf(stderr,
               "usage: mediaserver_loadgen large PORT PATH SIZE REPEATS\n"
               "       mediaserver_loadgen ranges PORT PATH SIZE CLIENTS REQUESTS READ_BYTES SEED\n");
  return 2;
}
