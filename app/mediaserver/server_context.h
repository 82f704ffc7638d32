// What the listener and every connection of one media server share.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "app/mediaserver/mime_types.h"
#include "app/mediaserver/request.h"
#include "app/mediaserver/response.h"

namespace mediaserver {

using LogFunction = std::function<void(const std::string&)>;

class ServerContext {
 public:
  ServerContext(MimeTypes mime_types, ParseLimits limits, std::chrono::milliseconds head_timeout,
                std::chrono::milliseconds linger_timeout, LogFunction log)
      : mime_types_(std::move(mime_types)),
        limits_(limits),
        head_timeout_(head_timeout),
        linger_timeout_(linger_timeout),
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
  std::chrono::milliseconds head_timeout() const { return head_timeout_; }
  std::chrono::milliseconds linger_timeout() const { return linger_timeout_; }
  void Log(const std::string& line) const {
    if (log_) log_(line);
  }

 private:
  const MimeTypes mime_types_;
  const ParseLimits limits_;
  const std::chrono::milliseconds head_timeout_;
  const std::chrono::milliseconds linger_timeout_;
  const LogFunction log_;
  mutable std::mutex media_mutex_;
  MediaSelection media_;
};

}  // namespace mediaserver
