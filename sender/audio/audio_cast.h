// The audio side of a cast: the RAOP handshake on the control connection,
// the capture → AAC-ELD → RTP thread, and the keep-alive thread.
//
// Who calls what:
//  - InitEncoder(): by the capture set-up (initEncoder), before anything else.
//  - OpenInput(): by the capture set-up (initFFmpeg) after the video input.
//  - Start(): by the mirroring handshake once "POST /stream" went out, after
//    it cleared bexitsession, when audioEndPoint is above 0.
//  - Stop(): by the capture clean-up. It asks the threads to end, waits for
//    them, and only then closes the input, socket and encoder, so nothing is
//    released while the capture thread still reads or encodes.
// Threads: one session thread (handshake, then the "CaptureAudio" loop) which
// owns a keep-alive thread for its lifetime. They end when bexitsession is set
// or Stop() is called.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/audio_endpoints.h"
#include "sender/api/session_state.h"
#include "sender/api/tarnels.h"
#include "sender/audio/aac_eld_encoder.h"
#include "sender/audio/audio_input.h"
#include "sender/audio/raop_requests.h"
#include "sender/audio/rtsp_control.h"

namespace tarnels::audio {

// Audio data port of the receiver: 7777 until a SETUP answer names one; kept
// across sessions, as is the receiver's last answer.
std::atomic<int>& AudioDataPort();
// Volume stored by setVolume (attenuation in dB, positive), 0 at load.
std::atomic<float>& StoredVolume();

// The RAOP start-up handshake: ANNOUNCE, SETUP audio, SETUP video, RECORD,
// volume query, initial volume. Sets AudioDataPort() from the SETUP answer, or
// raises 502 when the answer names no port.
void InitAudioCast(RtspControl& control, const RaopPeer& peer, const CaptureFormat& format);

// One keep-alive cycle's request (advances the counter whether or not it sends).
void KeepAliveCycle(RtspControl& control, const std::string& device_id, bool send);

// TEARDOWN of stopVantrel: advances the counter, sends without reading an
// answer, closes the connection.
void SendTeardown(RtspControl& control, const RaopPeer& peer);

// Volume change of setVolume on the given connection (no answer read).
void SendVolume(RtspControl& control, const RaopPeer& peer, float volume);

// The peer identity of a session record.
RaopPeer PeerOf(const CastDevice& device);

class AudioCast {
 public:
  AudioCast(SessionState& state, platform::AudioEndpoints& endpoints);
  ~AudioCast();
  AudioCast(const AudioCast&) = delete;
  AudioCast& operator=(const AudioCast&) = delete;

  // Opens and configures the AAC-ELD encoder; 0 or the encoder's error code.
  int InitEncoder();
  // Opens "audio=virtual-audio-capturer" unless audioEndPoint is below 1. On
  // failure audioEndPoint becomes -1 and the cast goes on without sound.
  void OpenInput();
  // Starts the audio session thread. Does nothing without encoder and input.
  void Start(const CastDevice& device, std::shared_ptr<RtspControl> control);
  // Ends the threads, waits for them, then releases input, socket and encoder.
  void Stop();

  // Capture format of the last opened input (44100/2/1 before any).
  CaptureFormat Format() const;
  bool Running() const { return running_.load(); }

 private:
  void SessionThread(std::stop_token stop, CastDevice device, std::shared_ptr<RtspControl> control);
  void CaptureAudio(std::stop_token stop, class UdpSender& sender);
  bool ShouldStop(const std::stop_token& stop) const;

  SessionState& state_;
  platform::AudioEndpoints& endpoints_;
  std::mutex encoder_mutex_;  // encoder set-up and clean-up
  std::unique_ptr<AacEldEncoder> encoder_;
  std::unique_ptr<AudioInput> input_;
  mutable std::mutex format_mutex_;
  CaptureFormat format_;
  std::atomic<bool> running_{false};
  std::jthread session_thread_;
};

// The process-wide audio side, over the platform's PulseAudio layer.
AudioCast& DefaultAudioCast();

// PrintEndpointNames: logs the active outputs and returns their count (0 when
// none, -1 when the sound server cannot be asked).
int PrintEndpointNames(platform::AudioEndpoints& endpoints);

}  // namespace tarnels::audio
