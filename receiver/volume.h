// The sender's volume, as RAOP carries it in "volume: X": decibels from 0
// (loudest) down to -30 (quietest), with -144 meaning silent.
#pragma once

#include <optional>

namespace receiver {

// The sample gain for a volume: 1 at 0 dB and above, 10^(dB/20) down to
// -30 dB, the -30 dB gain below that, 0 at -144 and below. nullopt for a
// value that is not a number, which leaves the gain as it was.
std::optional<float> VolumeGain(float decibels);

}  // namespace receiver
