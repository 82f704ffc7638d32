#include "sender/mirror/capture_loop.h"

#include <algorithm>
#include <thread>

#include "sender/api/log.h"

namespace tarnels::mirror {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kCaptureScreen = "CaptureScreen";
// Longest single wait, so a stop is noticed soon.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

}  // namespace

void RunCaptureLoop(CaptureResources& resources, const VideoOutput& output, SessionState& state,
                    const std::stop_token& stop, CaptureCounters& counters) {
  platform::FrameSource& source = *resources.source;
  const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) /
                        std::max(1, resources.frame_rate);
  Clock::time_point next_grab = Clock::now();
  Clock::time_point last_sent{};
  bool have_picture = false;
  while (!state.bexitsession && !stop.stop_requested()) {
    const Clock::time_point now = Clock::now();
    if (now < next_grab) {
      // Changes made meanwhile are collected by the source and read at once.
      std::this_thread::sleep_for(std::min<Clock::duration>(next_grab - now, kWaitSlice));
      continue;
    }
    const Clock::time_point repeat_at = have_picture ? last_sent + kRepeatInterval : now + kWaitSlice;
    const platform::FrameWait waited = source.Wait(std::min(repeat_at, now + kWaitSlice));
    const platform::FrameSourceCounters done = source.Counters();
    counters.grabs = done.grabs;
    counters.grabbed_rows = done.grabbed_rows;
    switch (waited) {
      case platform::FrameWait::kFrame: {
        const Clock::time_point grabbed = Clock::now();
        // Keep to the frame-rate grid while pictures keep coming; after a
        // quiet spell the next picture may follow one interval after this one.
        next_grab = grabbed - next_grab > interval ? grabbed + interval : next_grab + interval;
        ++counters.pictures;
        EncodeFrame(resources, source.Frame(), output, state);
        have_picture = true;
        last_sent = Clock::now();
        break;
      }
      case platform::FrameWait::kUnchanged:
        if (have_picture && Clock::now() >= last_sent + kRepeatInterval) {
          ++counters.repeats;
          EncodePicture(resources, output, state);
          last_sent = Clock::now();
        }
        break;
      case platform::FrameWait::kPaused:
        break;
      case platform::FrameWait::kFailed:
        DebugOutput("---[%s][%d]-------capture failed: %s.", kCaptureScreen, __LINE__, source.Error().c_str());
        state.bvideook = false;
        break;
    }
    if (state.bvideook && state.baudiook) {
      state.iairplaystate = 1;
      continue;
    }
    DebugOutput("---[%s][%d]----------fail...", kCaptureScreen, __LINE__);
    DebugOutput("---[%s][%d]----------fail...", kCaptureScreen, __LINE__);
    state.iairplaystate = 2;
    state.bexitsession = true;
    break;
  }
}

}  // namespace tarnels::mirror
