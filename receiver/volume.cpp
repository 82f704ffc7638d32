/*
 * Turns the sender's decibel volume into a linear sample gain.
 */
#include "receiver/volume.h"

#include <algorithm>
#include <cmath>

namespace receiver {

std::optional<float> VolumeGain(float decibels) {
  constexpr float kSilent = -144.0f;
  constexpr float kQuietest = -30.0f;
  if (std::isnan(decibels)) return std::nullopt;
  if (decibels <= kSilent) return 0.0f;
  // For example, -20 dB gives 0.1, while -40 dB is clamped to -30 and gives about 0.032.
  return std::pow(10.0f, std::clamp(decibels, kQuietest, 0.0f) / 20.0f);
}

}  // namespace receiver
