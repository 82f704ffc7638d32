// What the listener and every connection of one media server share.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include "app/mediaserver/mime_types.h"
#include "app/mediaserver/request.h"
#include "app/mediaserver/response.h"

namespace mediaserver {

using LogFunction = std::function<void(const std::string&)>;

// How long a connection may take for each step, and how many may be open.
struct ConnectionLimits {
  std::chrono::milliseconds head_timeout{30'000};        // to receive the whole request
  std::chrono::milliseconds linger_timeout{2'000};       // to wait for the client's close
  std::chrono::milliseconds send_stall_timeout{60'000};  // without a byte of the answer taken
  std::size_t max_connections = 128;
};

class ServerContext {
 public:
  ServerContext(MimeTypes mime_types, ParseLimits limits, ConnectionLimits connection_limits, LogFunction log)
      : mime_types_(std::move(mime_types)),
        limits_(limits),
        connection_limits_(connection_limits),
        log_(std::move(log)) {}

  // The root and file are handed over from other threads (the program's UI)
  // while connections read them on the server thread.
  void SetMedia(MediaSelection media) {
    std::lock_guard lock(media_mutex_);
    media_ = std::move(media);
  }
  MediaSelection Media() const {
    std::lock_guard lock(media_mutex_);
    return media_;
  }

  const MimeTypes& mime_types() const { return mime_types_; }
  const ParseLimits& limits() const { return limits_; }
  std::chrono::milliseconds head_timeout() const { return connection_limits_.head_timeout; }
  std::chrono::milliseconds linger_timeout() const { return connection_limits_.linger_timeout; }
  std::chrono::milliseconds send_stall_timeout() const { return connection_limits_.send_stall_timeout; }
  std::size_t max_connections() const { return connection_limits_.max_connections; }
  void Log(const std::string& line) const {
    if (log_) log_(line);
  }

  // Open connections; counted by each connection for its lifetime, read by
  // the listener (server thread) and by callers on other threads.
  std::size_t connection_count() const { return connections_.load(); }
  void ConnectionOpened() const { connections_.fetch_add(1); }
  void ConnectionClosed() const { connections_.fetch_sub(1); }

 private:
  const MimeTypes mime_types_;
  const ParseLimits limits_;
  const ConnectionLimits connection_limits_;
  const LogFunction log_;
  mutable std::mutex media_mutex_;
  MediaSelection media_;
  mutable std::atomic<std::size_t> connections_{0};
};

}  // namespace mediaserver
