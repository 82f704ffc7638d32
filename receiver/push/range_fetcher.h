// Fetches a pushed media URL the way a player does: a series of HTTP range
// requests over plain sockets, one connection each.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "receiver/push/http_wire.h"

namespace receiver::push {

struct FetchOptions {
  std::size_t range_bytes = std::size_t{64} * 1024;  // bytes asked for per request
  std::size_t keep_bytes = std::size_t{64} * 1024 * 1024;  // fetched bytes kept in memory for inspection
  std::uint64_t max_total_bytes = 1ull << 32; // larger media are refused
  // Largest answer body read for one request. Simple media servers answer a
  // range with everything from its first byte to the end of the file (their
  // Content-Range says so); such an answer is taken whole up to this size.
  std::size_t max_answer_bytes = std::size_t{64} * 1024 * 1024;
  std::chrono::milliseconds io_timeout{5000};
};

struct FetchResult {
  bool ok = false;
  std::string error;             // why it failed
  std::uint64_t total_bytes = 0; // media size the server announced
  std::uint64_t fetched_bytes = 0;
  int range_requests = 0;
  std::string data;              // the first keep_bytes of the media
};

// Fetches url from its first byte to its last; first_range_done runs once the
// first range arrived (the player would start playing there). Ends early,
// not ok, when stop is requested.
FetchResult FetchMedia(const std::string& url, const FetchOptions& options, const std::stop_token& stop,
                       const std::function<void()>& first_range_done);

}  // namespace receiver::push
