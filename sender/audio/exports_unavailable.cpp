/*
 * setVolume only logs that it is unavailable and stores the value that getVolume returns.
 */
#include <atomic>

#include "sender/api/unavailable.h"

namespace {
std::atomic<float> g_volume{0.0f};
}

extern "C" {
TARNELS_API void setVolume(float volume) {
  TARNELS_LOG_UNAVAILABLE("setVolume");
  g_volume = volume;
}
TARNELS_API float getVolume(void) { return g_volume; }
}
