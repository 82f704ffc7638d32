// A minimal HTTP/1.1 file server for `tarnelcast push`: serves one local file
// with single byte ranges ("Range: bytes=A-B", "A-", "-N"), one request per
// connection, so that a receiver can fetch and seek a pushed file.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/unique_fd.h"

namespace tarnelcast {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

enum class RangeKind { kWhole, kPartial, kUnsatisfiable };
struct RangeChoice {
  RangeKind kind = RangeKind::kWhole;
  ByteRange range;
};
// Reads a Range header value against a file of size bytes; anything but one
// "bytes=" range is served whole.
RangeChoice ChooseRange(std::string_view header_value, std::uint64_t size);

class RangeFileServer {
 public:
  // Serves file under the URL path "/" + its file name, on bind_address (any port).
  RangeFileServer(std::filesystem::path file, std::string bind_address);
  ~RangeFileServer();
  RangeFileServer(const RangeFileServer&) = delete;
  RangeFileServer& operator=(const RangeFileServer&) = delete;

  bool Start();
  uint16_t Port() const { return port_; }
  std::string UrlPath() const;  // "/" + percent-encoded file name
  int RequestsServed() const { return requests_served_.load(); }

 private:
  void AcceptLoop(const std::stop_token& stop);
  void Serve(platform::UniqueFd fd, const std::stop_token& stop);

  std::filesystem::path file_;
  std::string bind_address_;
  platform::UniqueFd listener_;
  uint16_t port_ = 0;
  std::atomic<int> requests_served_{0};
  struct Connection {
    std::atomic<bool> done{false};
    std::jthread thread;
  };
  std::mutex threads_mutex_;
  std::list<std::unique_ptr<Connection>> connections_;  // finished ones are reaped at the next accept
  std::jthread accept_;
};

}  // namespace tarnelcast
