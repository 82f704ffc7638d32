/*
 * Keeps per-packet delays in milliseconds in a ring of kKept slots, each new figure overwriting
 * the oldest. Summarize sorts the filled slots and picks nearest ranks: with 11 figures the median
 * is index 5 and the 95th percentile is index 10.
 */
#include "sender/audio/sound_delay.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnels::audio {

void SoundDelay::Note(std::chrono::microseconds delay) {
  delays_ms_[count_ % kKept] = static_cast<float>(delay.count()) / 1000.0f;
  ++count_;
}

std::optional<SoundDelay::Summary> SoundDelay::Summarize() const {
  if (count_ == 0) return std::nullopt;
  std::vector<float> sorted(delays_ms_.begin(), delays_ms_.begin() + static_cast<long>(std::min(count_, kKept)));
  std::sort(sorted.begin(), sorted.end());
  auto at = [&sorted](double fraction) {
    return static_cast<double>(sorted[static_cast<size_t>(std::lround(fraction * static_cast<double>(sorted.size() - 1)))]);
  };
  return Summary{at(0.5), at(0.95), count_};
}

}  // namespace tarnels::audio
