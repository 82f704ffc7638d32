// A low-latency record stream on one PulseAudio source (libpulse), delivering
// 44100 Hz s16 interleaved stereo as it is produced.
//
// Why not FFmpeg's pulse input: a read there blocks until a whole fragment
// comes and cannot be woken, and it cannot drop what piled up before the
// first read. Here a read waits at most its timeout, Interrupt() wakes it at
// once, and DropBuffered() starts the stream at "now".
//
// A null sink (such as the cast sink) renders up to its largest latency
// (2 s) ahead whenever nobody asks for less, and renders nothing more until
// that much has "played". A stream that connects meanwhile would hear
// nothing for up to 2 s. After connecting with a small fragment, the
// recorder therefore restarts the clock of the null sink it monitors
// (suspend, resume), so the sink renders in small steps from now on.
//
// Threads: libpulse's own main-loop thread (started and stopped here). Read
// and DropBuffered are for one reading thread; Interrupt for any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform {

class PulseRecorder {
 public:
  // fragment_bytes: how much the server collects before it sends (one 480-
  // sample frame is 1920 bytes). Null with a reason in `error` on failure.
  static std::unique_ptr<PulseRecorder> Open(const std::string& source, size_t fragment_bytes, std::string& error);
  ~PulseRecorder();
  PulseRecorder(const PulseRecorder&) = delete;
  PulseRecorder& operator=(const PulseRecorder&) = delete;

  // Waits up to `timeout` for PCM; empty on timeout, after Interrupt() or
  // when the stream failed. The bytes stay valid until the next Read.
  std::span<const uint8_t> Read(std::chrono::milliseconds timeout);
  // Makes the current or next Read return at once (once).
  void Interrupt();
  // Discards what the stream holds, so that the next Read gets fresh sound.
  void DropBuffered();
  // How long the sound the next Read returns has waited since it was
  // produced (the server's estimate); nullopt while unknown.
  std::optional<std::chrono::microseconds> Delay();
  // The connection or the stream broke (the sound server went away).
  bool Failed() const;

 private:
  struct State;
  explicit PulseRecorder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform
