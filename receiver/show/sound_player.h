// Plays the received sound on a PulseAudio sink: interleaved stereo float
// samples at 44100 Hz, on the default sink unless one is named.
//
// Push never blocks its caller (the RTP thread): samples go to a bounded
// queue that a playback thread writes to PulseAudio. When the queue holds
// more than kMaxQueued the oldest samples go, so a stalled or slower sound
// server costs a little sound, never reception or memory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

struct pa_simple;

namespace receiver::show {

class SoundPlayer {
 public:
  static constexpr uint32_t kRate = 44100;
  static constexpr uint8_t kChannels = 2;
  // Half a second of sound waiting to be played at most.
  static constexpr size_t kMaxQueued = size_t{kRate} * kChannels / 2;

  // Connects to the sound server; nullptr with the server's reason in error.
  static std::unique_ptr<SoundPlayer> Open(const std::string& stream_name, const std::string& sink,
                                           std::string& error);
  struct ConnectionCloser {
    void operator()(pa_simple* connection) const;
  };
  using Connection = std::unique_ptr<pa_simple, ConnectionCloser>;
  // Plays on an open playback connection (Open makes one).
  explicit SoundPlayer(Connection connection);
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  void Push(std::span<const float> interleaved_stereo);
  // Scales what is played from now on (1: as received, 0: silent).
  void SetGain(float gain) { gain_ = gain; }


 private:
  void Play(const std::stop_token& stop);

  Connection connection_;
  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<float> queue_;
  std::atomic<float> gain_{1.0f};
  std::jthread thread_;  // last: it ends before the members it uses
};

}  // namespace receiver::show
