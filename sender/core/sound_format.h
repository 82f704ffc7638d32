// What the opened sound input delivers. Before any input has been examined
// it is 44100 Hz, 2 channels, sample format 1 (FFmpeg's AV_SAMPLE_FMT_S16).
#pragma once

namespace tarnels {

struct SoundFormat {
  int sample_rate = 44100;
  int channels = 2;
  int sample_format = 1;
  bool operator==(const SoundFormat&) const = default;
};

}  // namespace tarnels
