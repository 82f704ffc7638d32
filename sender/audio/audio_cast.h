// The audio side of a cast: the RAOP handshake on the RTSP control
// connection, the "CaptureAudio" thread (capture → AAC-ELD → RTP/UDP) and the
// keep-alive thread.
//
// Who calls what:
//  - InitEncoder(): step 1 of the encoder set-up of a start (the engine runs
//    it before the screen capture's set-up); it first ends and joins the
//    previous session's threads.
//  - Start(): the mirroring handshake, once "POST /stream" went out and the
//    encoders are set up, when audioEndPoint is above 0.
//  - Stop(): asks the threads to end and waits for them; the next Start()
//    and the library's unload do it too. The threads also end by themselves
//    when bexitsession is set.
// Threads: one session thread (handshake, then the "CaptureAudio" loop) that
// owns a keep-alive thread for its lifetime. The sound input is shared with
// the capture set-up (shared_ptr), so it cannot be closed under the reader.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "sender/audio/aac_eld_encoder.h"
#include "sender/audio/raop_requests.h"
#include "sender/audio/rtp_packet.h"
#include "sender/core/cast_device.h"
#include "sender/core/rtsp_control.h"
#include "sender/core/session_state.h"
#include "sender/core/sound_format.h"
#include "sender/core/status.h"

struct AVFormatContext;

namespace tarnels::audio {

// What the audio side keeps from one session to the next, for the engine's
// whole life.
struct AudioCarryOver {
  // Audio data port of the receiver: 7777 until a SETUP answer names one.
  std::atomic<int> data_port{7777};
  // Volume stored by setVolume (attenuation in dB, positive), 0 at load.
  std::atomic<float> volume{0.0f};
  // RTP sequence number and timestamp.
  RtpClock rtp;
};

// The RAOP start-up handshake: ANNOUNCE, SETUP audio, SETUP video, RECORD,
// volume query, initial volume. Sets carry.data_port from the SETUP answer,
// or raises 502 when the answer names no usable port.
void InitAudioCast(RtspControl& control, const RaopPeer& peer, const SoundFormat& format, AudioCarryOver& carry,
                   const StatusSink& raise_status);

// One keep-alive cycle: advances the counter (999 → 0); sends OPTIONS and
// reads its answer only when send is set.
void KeepAliveCycle(RtspControl& control, const std::string& device_id, bool send);

// Volume change of setVolume (no answer read).
void SendVolume(RtspControl& control, const RaopPeer& peer, float volume);

// TEARDOWN of stopVantrel: advances the counter, sends without reading an
// answer, closes the connection.
void SendTeardown(RtspControl& control, const RaopPeer& peer);

// The peer identity of a session record.
RaopPeer PeerOf(const CastDevice& device);

// What a session reads its sound from.
struct AudioSource {
  std::function<std::shared_ptr<AVFormatContext>()> input;
  std::function<SoundFormat()> format;
  std::function<int()> video_packets;  // for the start line of the capture log (may be empty)
};

class AudioCast {
 public:
  AudioCast(SessionState& state, AudioCarryOver& carry, AudioSource source, StatusSink raise_status);
  ~AudioCast();
  AudioCast(const AudioCast&) = delete;
  AudioCast& operator=(const AudioCast&) = delete;

  // Opens and configures the AAC-ELD encoder; 0 or the encoder's error code.
  int InitEncoder();
  // Starts the audio session thread on the session's control connection
  // (ends and joins an earlier one first).
  void Start(const CastDevice& device, std::shared_ptr<RtspControl> control);
  // Ends the threads, waits for them, and releases the encoder.
  void Stop();

  // Sleep of the keep-alive thread between cycles (5 s; tests shorten it).
  void SetKeepAlivePeriod(std::chrono::milliseconds period) { keep_alive_period_ = period; }

 private:
  void SessionThread(const std::stop_token& stop, CastDevice device, const std::shared_ptr<RtspControl>& control,
                     std::unique_ptr<AacEldEncoder> encoder);
  void CaptureAudio(const std::stop_token& stop, AacEldEncoder& encoder, const class UdpSender& sender);
  void KeepAlive(const std::stop_token& stop, RtspControl& control, const std::string& device_id);
  bool ShouldStop(const std::stop_token& stop) const;
  void JoinSessionThread();

  SessionState& state_;
  AudioCarryOver& carry_;
  AudioSource source_;
  StatusSink raise_status_;
  std::atomic<std::chrono::milliseconds> keep_alive_period_{std::chrono::milliseconds(5000)};
  std::mutex encoder_mutex_;  // the encoder lock: set-up, hand-over and clean-up
  std::unique_ptr<AacEldEncoder> encoder_;
  std::mutex thread_mutex_;
  std::jthread session_thread_;
};

}  // namespace tarnels::audio
