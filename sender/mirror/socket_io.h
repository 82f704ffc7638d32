// Blocking TCP helpers of the stream session: connect (optionally with a
// time-out), send every byte, and read one whole RTSP/HTTP answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/tcp.h"
#include "platform/unique_fd.h"

namespace tarnels::mirror {

// Largest answer the session reads; the rest of a longer one is left unread.
inline constexpr size_t kMaxAnswerBytes = 64 * 1024;
inline constexpr std::chrono::milliseconds kAnswerTimeout{5000};

using platform::ConnectTcp;
using platform::SendAll;

// Length of the first complete answer in received (headers + Content-Length
// body), or nullopt while it is incomplete. A missing or unreadable
// Content-Length counts as 0; an absurd one as max_bytes.
std::optional<size_t> CompleteAnswerLength(std::string_view received, size_t max_bytes = kMaxAnswerBytes);

// Reads one answer: until its headers and Content-Length body are in, the
// peer closes, max_bytes are read, or the time-out passes. Returns what
// arrived (possibly empty).
std::string ReadAnswer(int fd, std::chrono::milliseconds timeout = kAnswerTimeout, size_t max_bytes = kMaxAnswerBytes);

}  // namespace tarnels::mirror
