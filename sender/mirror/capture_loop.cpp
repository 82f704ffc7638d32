#include "sender/mirror/capture_loop.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sender/core/log.h"

namespace tarnels::mirror {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kCaptureScreen = "CaptureScreen";
// Longest single wait, so a stop is noticed soon.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

// Hands converted pictures (slots of the converter) from the capture thread
// to the encoding thread. At most one picture waits: a newer one replaces it
// (the older is dropped, never queued). The slot last encoded is kept for
// repeats, so the capture thread never writes it.
class PictureHandoff {
 public:
  explicit PictureHandoff(int slots) : slots_(slots) {}

  // Capture thread: a slot that is neither waiting nor kept for encoding.
  int FreeSlot() {
    std::lock_guard lock(mutex_);
    for (int slot = 0; slot < slots_; ++slot)
      if (slot != waiting_ && slot != kept_) return slot;
    return -1;  // not with three slots: at most two are taken
  }
  // Capture thread: the slot holds the newest picture.
  void Publish(int slot) {
    std::lock_guard lock(mutex_);
    waiting_ = slot;
    changed_.notify_one();
  }
  // Capture thread: send the kept picture again.
  void Repeat() {
    std::lock_guard lock(mutex_);
    repeat_ = true;
    changed_.notify_one();
  }
  void Finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_one();
  }

  struct Work {
    int slot = -1;  // -1: finished
    bool repeat = false;
  };
  // Encoding thread: the next picture to encode; it stays kept until the next one.
  Work Next() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return waiting_ >= 0 || repeat_ || finished_; });
      if (finished_) return Work{};
      if (waiting_ >= 0) {
        kept_ = std::exchange(waiting_, -1);
        repeat_ = false;
        return Work{kept_, false};
      }
      repeat_ = false;
      if (kept_ >= 0) return Work{kept_, true};
    }
  }

 private:
  const int slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = -1;  // guarded by mutex_
  int kept_ = -1;     // guarded by mutex_
  bool repeat_ = false;
  bool finished_ = false;
};

// The "EncodeScreen" thread: encodes and sends what the capture thread hands over.
void EncodeHandedPictures(PictureHandoff& handoff, CaptureResources& resources, const VideoOutput& output,
                          SessionState& state, CaptureCounters& counters) {
  pthread_setname_np(pthread_self(), "EncodeScreen");
  for (PictureHandoff::Work work = handoff.Next(); work.slot >= 0; work = handoff.Next()) {
    if (!state.bvideook) continue;  // a failed send ends the session; nothing more is sent
    ++(work.repeat ? counters.repeats : counters.pictures);
    EncodeSlot(resources, work.slot, output, state);
  }
}

}  // namespace

void RunCaptureLoop(CaptureResources& resources, const VideoOutput& output, SessionState& state,
                    const std::stop_token& stop, CaptureCounters& counters) {
  platform::FrameSource& source = *resources.source;
  const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) /
                        std::max(1, resources.frame_rate);
  // Capture and conversion here, encoding and sending on their own thread,
  // so that the next picture is read while the last one is encoded.
  PictureHandoff handoff(resources.converter->slots());
  std::jthread encoder([&] { EncodeHandedPictures(handoff, resources, output, state, counters); });

  Clock::time_point next_grab = Clock::now();
  // Black goes out after one repeat interval without a picture, not at once.
  Clock::time_point last_handed = Clock::now();
  bool have_picture = false;
  while (!state.bexitsession && !stop.stop_requested()) {
    const Clock::time_point now = Clock::now();
    if (now < next_grab) {
      // Changes made meanwhile are collected by the source and read at once.
      std::this_thread::sleep_for(std::min<Clock::duration>(next_grab - now, kWaitSlice));
      continue;
    }
    const Clock::time_point repeat_at = have_picture ? last_handed + kRepeatInterval : now + kWaitSlice;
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
        const int slot = handoff.FreeSlot();
        if (slot >= 0 && ConvertFrame(resources, source.Frame(), slot, state)) {
          handoff.Publish(slot);
          have_picture = true;
          last_handed = Clock::now();
        }
        break;
      }
      case platform::FrameWait::kUnchanged:
        if (have_picture && Clock::now() >= last_handed + kRepeatInterval) {
          handoff.Repeat();
          last_handed = Clock::now();
        }
        break;
      case platform::FrameWait::kPaused:
        // Nothing to capture for now (a tracked window that is not
        // viewable): its last picture, or black before the first, goes on
        // being sent, and never anything else.
        if (Clock::now() >= last_handed + kRepeatInterval) {
          if (!have_picture) {
            const int slot = handoff.FreeSlot();
            if (slot >= 0) handoff.Publish(slot);  // slots start black
            have_picture = slot >= 0;
          } else {
            handoff.Repeat();
          }
          last_handed = Clock::now();
        }
        break;
      case platform::FrameWait::kFailed:
        LogAt(kCaptureScreen, __LINE__, "-------capture failed: %s.", source.Error().c_str());
        state.bvideook = false;
        break;
    }
    if (state.bvideook && state.baudiook) {
      state.iairplaystate = 1;
      continue;
    }
    LogAt(kCaptureScreen, __LINE__, "----------fail...");
    LogAt(kCaptureScreen, __LINE__, "----------fail...");
    state.iairplaystate = 2;
    state.bexitsession = true;
    break;
  }
  handoff.Finish();
}

}  // namespace tarnels::mirror
