// How long sound waits inside the sender: from being played into the sink to
// its RTP packet leaving. The capture thread notes one figure per packet; the
// session's median and 95th percentile go to the log when it ends.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

namespace tarnels::audio {

class SoundDelay {
 public:
  struct Summary {
    double median_ms = 0;
    double p95_ms = 0;
    size_t count = 0;  // figures noted (the summary covers the last kKept)
  };
  static constexpr size_t kKept = 8192;  // about 90 s of packets

  // Notes one packet's delay; no allocation.
  void Note(std::chrono::microseconds delay);
  std::optional<Summary> Summarize() const;

 private:
  std::array<float, kKept> delays_ms_{};
  size_t count_ = 0;
};

}  // namespace tarnels::audio
