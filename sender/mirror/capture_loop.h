// The "CaptureScreen" thread's loop: waits for the frame source to report a
// change and converts the new picture, at most at the capture frame rate.
// Encoding and sending run on a second thread that the loop starts and joins
// ("EncodeScreen"), so the next picture is read while the last is encoded;
// a picture not yet taken by the encoder is replaced by a newer one, never
// queued. While nothing changes the last picture is sent again at a low
// rate, so the receiver keeps seeing a live stream at almost no cost; the
// same goes on while the source is paused (a tracked window that is not
// viewable: its last picture, black before the first).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stop_token>

#include "sender/core/session_state.h"
#include "sender/mirror/capture_pipeline.h"
#include "sender/mirror/video_output.h"

namespace tarnels::mirror {

// How often an unchanged picture is sent again.
inline constexpr std::chrono::milliseconds kRepeatInterval{250};

// What the loop did; read from other threads while it runs. pictures and
// repeats count up just before the picture is encoded and sent.
struct CaptureCounters {
  std::atomic<int> pictures{0};  // new pictures encoded
  std::atomic<int> repeats{0};   // unchanged pictures encoded again
  std::atomic<uint64_t> grabs{0};  // reads from the display server or stream
  std::atomic<uint64_t> grabbed_rows{0};
  void Reset() {
    pictures = 0;
    repeats = 0;
    grabs = 0;
    grabbed_rows = 0;
  }
};

// Runs until bexitsession is set, `stop` is requested, or the session fails
// (bvideook or baudiook cleared: iairplaystate 2, bexitsession set). Sets
// iairplaystate to 1 while all is well.
void RunCaptureLoop(CaptureResources& resources, const VideoOutput& output, SessionState& state,
                    const std::stop_token& stop, CaptureCounters& counters);

}  // namespace tarnels::mirror
