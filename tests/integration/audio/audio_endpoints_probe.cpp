// A separate process using the platform's PulseAudio layer, so tests can
// check what happens across processes:
//   mute-and-die   mutes the PC (streams to the cast sink) and ends without
//                  any clean-up, as a crashed program would
//   is-muted       prints 1 or 0 (the first use also undoes a left-over cast sink)
//   count          prints the number of active outputs
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/audio_endpoints.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto endpoints = platform::MakePulseAudioEndpoints();
  if (std::strcmp(argv[1], "mute-and-die") == 0) {
    if (!endpoints->SetMuted(true)) return 1;
    std::fflush(stdout);
    _exit(0);  // no destructors: the cast sink and the moved streams stay behind
  }
  if (std::strcmp(argv[1], "is-muted") == 0) {
    const auto muted = endpoints->IsMuted();
    if (!muted) return 1;
    std::printf("%d\n", *muted ? 1 : 0);
    return 0;
  }
  if (std::strcmp(argv[1], "count") == 0) {
    std::printf("%d\n", endpoints->CountActiveOutputs());
    return 0;
  }
  return 2;
}
