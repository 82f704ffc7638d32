// The log description of the opened sound input, in the shape of FFmpeg's
// format dump, and the capture format it records on the way.
#pragma once

#include "sender/core/sound_format.h"

struct AVFormatContext;

namespace tarnels::mirror {

// Logs the description through DebugPrint and returns the format of the last
// audio stream described (defaults when the input has none).
SoundFormat DescribeAudioInput(const AVFormatContext& input, const char* url);

}  // namespace tarnels::mirror
