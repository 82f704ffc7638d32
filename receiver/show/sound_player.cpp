/*
 * Push appends samples to queue_ under mutex_ from any thread, and a single jthread takes up to 20
 * ms at a time, applies the gain and writes it to PulseAudio, whose blocking write paces the
 * thread. When the queue grows past kMaxQueued the oldest whole frames are dropped. The destructor
 * joins the thread before any member is destroyed.
 */
#include "receiver/show/sound_player.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace receiver::show {
namespace {

// About 200 ms in the server's buffer: the sound stays close to the picture,
// and the gaps of a busy network or sender are still bridged.
constexpr auto kTargetBufferBytes = static_cast<uint32_t>(sizeof(float) * SoundPlayer::kRate * SoundPlayer::kChannels / 5);
// Written to the server in steps of 20 ms.
constexpr size_t kChunkSamples = size_t{SoundPlayer::kRate} * SoundPlayer::kChannels / 50;

}  // namespace

void SoundPlayer::ConnectionCloser::operator()(pa_simple* connection) const { pa_simple_free(connection); }

std::unique_ptr<SoundPlayer> SoundPlayer::Open(const std::string& stream_name, const std::string& sink,
                                               std::string& error) {
  // Interleaved little-endian float32, the layout Push receives.
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, kChannels};
  pa_buffer_attr buffer{};
  // -1 leaves these fields to the server; only the target length is set.
  buffer.maxlength = static_cast<uint32_t>(-1);
  buffer.tlength = kTargetBufferBytes;
  buffer.prebuf = static_cast<uint32_t>(-1);
  buffer.minreq = static_cast<uint32_t>(-1);
  buffer.fragsize = static_cast<uint32_t>(-1);
  int code = 0;
  pa_simple* connection = pa_simple_new(nullptr, "tarnel-receiver", PA_STREAM_PLAYBACK,
                                        sink.empty() ? nullptr : sink.c_str(), stream_name.c_str(), &spec, nullptr,
                                        &buffer, &code);
  if (connection == nullptr) {
    error = pa_strerror(code);
    return nullptr;
  }
  return std::make_unique<SoundPlayer>(Connection(connection));
}

SoundPlayer::SoundPlayer(Connection connection)
    : connection_(std::move(connection)), thread_([this](const std::stop_token& stop) { Play(stop); }) {}

// Joined here so the thread never writes to a freed connection.
SoundPlayer::~SoundPlayer() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void SoundPlayer::Push(std::span<const float> interleaved_stereo) {
  {
    std::lock_guard lock(mutex_);
    queue_.insert(queue_.end(), interleaved_stereo.begin(), interleaved_stereo.end());
    if (queue_.size() > kMaxQueued) {
      // Whole sample frames only, so left and right never swap.
      const size_t excess = (queue_.size() - kMaxQueued + kChannels - 1) / kChannels * kChannels;
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(excess));
    }
  }
  ready_.notify_one();
}

void SoundPlayer::Play(const std::stop_token& stop) {
  std::vector<float> chunk;
  chunk.reserve(kChunkSamples);
  while (true) {
    {
      std::unique_lock lock(mutex_);
      // Once stop is requested the wait returns false only with an empty queue, so queued sound is
      // still written before the thread ends.
      if (!ready_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      const size_t take = std::min(queue_.size(), kChunkSamples);
      chunk.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take));
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take));
    }
    // The gain is read once per chunk, so one value applies to the whole chunk.
    if (const float gain = gain_; gain != 1.0f)
      for (float& sample : chunk) sample *= gain;
    int code = 0;
    // Blocks while the server's buffer is full: that paces this thread.
    if (pa_simple_write(connection_.get(), chunk.data(), chunk.size() * sizeof(float), &code) < 0) {
      std::fprintf(stderr, "tarnel-receiver: sound playback stopped: %s\n", pa_strerror(code));
      // After a write error the thread ends; Push keeps queueing, bounded by kMaxQueued.
      return;
    }
  }
}

}  // namespace receiver::show
