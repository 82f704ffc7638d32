// Status codes the library reports to the program, and the channel they go
// through: one registered callback that every module reaches through a
// StatusSink handed to it by the engine.
#pragma once

#include <atomic>
#include <functional>

namespace tarnels {

// The codes of the status callback (the exported header names them
// TARNELS_STATUS_*; the exports check at compile time that both agree).
enum StatusCode : int {
  kStatusAudioSetupNoPort = 502,  // the audio SETUP answer named no audio port
  kStatusConnectionLost = 503,    // a session ended that the program did not stop
  kStatusResponderFailed = 504,   // the in-process DNS-SD responder ended with an error
  kStatusReceiversChanged = 505,  // the receiver table changed
  kStatusOccupied = 509,          // another sender took the receiver over
  kStatusMediaLoading = 600,
  kStatusMediaPlaying = 601,
  kStatusMediaPaused = 602,
  kStatusMediaStopped = 603,
  kStatusMediaError = 604,
  kStatusMediaCompleted = 605,
  kStatusMediaExited = 606,
};

// How a module raises a code. It may be called on any thread, several at once.
using StatusSink = std::function<void(int code)>;

// The one registered status callback.
class StatusChannel {
 public:
  using Callback = void (*)(int code);

  // Replaces the callback (null silences the library); returns the new one.
  Callback Set(Callback callback) {
    callback_.store(callback);
    return callback;
  }
  // Calls the registered callback with code, or does nothing when none is set.
  void Raise(int code) const {
    if (const Callback callback = callback_.load()) callback(code);
  }
  StatusSink Sink() const {
    return [this](int code) { Raise(code); };
  }

 private:
  std::atomic<Callback> callback_{nullptr};
};

}  // namespace tarnels
