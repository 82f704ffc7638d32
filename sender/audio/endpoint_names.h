// PrintEndpointNames: the count of the PC's active sound outputs, each logged.
#pragma once

#include "platform/audio_endpoints.h"

namespace tarnels::audio {

// Logs every active output and returns their count: 0 when there is none,
// -1 when the sound server cannot be asked.
int PrintEndpointNames(platform::AudioEndpoints& endpoints);

}  // namespace tarnels::audio
