// The mirroring stream session: the handshake on the caller's thread
// (connectRaop, connectAirPlay) and the send path of the "CaptureScreen"
// thread (framing, packet sends, the lost-connection rules, clean-up).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_endpoints.h"
#include "platform/displays.h"
#include "sender/core/cast_device.h"
#include "sender/core/rtsp_control.h"
#include "sender/core/session_state.h"
#include "sender/core/status.h"
#include "sender/mirror/bplist.h"
#include "sender/mirror/video_output.h"

namespace tarnels::mirror {

inline constexpr int kDefaultEventPort = 52299;

// What other modules contribute to the handshake.
struct MirrorHooks {
  // Sets up the audio encoder, capture and video encoder; 0 or a start error code.
  std::function<int()> init_encoder;
  // Starts the "CaptureScreen" thread, which sends through output.
  std::function<void(VideoOutput output)> start_capture;
  // Starts the audio session thread on the control connection (called only
  // when audioEndPoint > 0). Returns what ends the audio session's threads and
  // waits for them; the capture thread's clean-up runs it, so that no audio
  // thread outlives its session and writes the state of the next one.
  std::function<std::function<void()>(const CastDevice& device, std::shared_ptr<RtspControl> control)> start_audio;
  // Port of the event server; kDefaultEventPort until it has bound one.
  std::function<int()> event_port;
  std::function<std::string()> mac_address;
  // True while a stop of the program is under way that will still send its
  // TEARDOWN on the control connection and close it; the capture thread's
  // clean-up then leaves that connection to the stop. Unset: always close.
  std::function<bool()> stop_sends_teardown;
  // The control connection of the handshake under way, as soon as it is made
  // (null when it could not be made): setVolume and the stop's TEARDOWN use it.
  std::function<void(std::shared_ptr<RtspControl> control)> control_opened;
};

struct MirrorPlatform {
  platform::AudioEndpoints* audio = nullptr;  // lost-connection mute rule; may be null
  platform::Displays* displays = nullptr;     // back to one desktop when the connection is lost; may be null
};

// --- Request texts and answer readers (pure) ---
std::string StreamRequest(const CastDevice& device, const std::string& mac, int event_port);
std::string InfoRequest();
std::string StreamXmlRequest(const CastDevice& device);
std::string StreamSetupRequest(const CastDevice& device, size_t body_length);
Plist::Dictionary StreamParameters(const std::string& device_id);
std::vector<uint8_t> StreamSetupBody(const std::string& device_id);

// The mirroring port named by a "GET /stream" answer; nullopt when none or not a port.
std::optional<int> MirrorPortFromAnswer(const std::string& answer);
struct PictureSize {
  std::optional<int> width;
  std::optional<int> height;
};
// widthPixels/heightPixels of a "GET /info" answer of type text/x-apple-plist+xml.
PictureSize PictureSizeFromInfo(const std::string& answer);
// width/height of a "GET /stream.xml" answer.
PictureSize PictureSizeFromStreamXml(const std::string& answer);

class MirrorSession {
 public:
  MirrorSession(SessionState& state, PictureSettings& picture, CSeqCounter& cseq, MirrorPlatform platform,
                MirrorHooks hooks, StatusSink raise_status);

  // The whole handshake with a copy of the session record; 0 when the session runs.
  int connectRaop(CastDevice device);

 private:
  int connectAirPlay(CastDevice device, std::shared_ptr<RtspControl> control);

  SessionState& state_;
  PictureSettings& picture_;
  CSeqCounter& cseq_;
  MirrorPlatform platform_;
  MirrorHooks hooks_;
  StatusSink raise_status_;
};

}  // namespace tarnels::mirror
