#include "sender/mirror/mirror_session.h"

#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "sender/api/cast_device.h"
#include "sender/api/config.h"
#include "sender/api/log.h"
#include "sender/api/status.h"
#include "sender/audio/audio_cast.h"
#include "sender/mirror/socket_io.h"
#include "sender/mirror/stream_packet.h"

namespace tarnels::mirror {
namespace {

constexpr auto kControlConnectTimeout = std::chrono::milliseconds(3000);
// The AirPlay and mirroring ports are on the host that just accepted the
// control connection; a bounded connect keeps a silent host from blocking
// the caller for minutes.
constexpr auto kDataConnectTimeout = std::chrono::milliseconds(3000);
constexpr int kMirrorSendTimeoutMs = 30000;
constexpr int kSmallestPicture = 16;
constexpr int kLargestPicture = 8192;

std::optional<int> IntegerAfter(const std::string& answer, const char* key) {
  const size_t at = answer.find(key);
  if (at == std::string::npos) return std::nullopt;
  char value[16] = {};
  if (GetXmlValue(answer.c_str() + at, "<integer>", "</integer>", value, sizeof value) != 0) return std::nullopt;
  return LeadingDecimal(value);
}

std::optional<int> PictureDimension(std::optional<int> value, const char* what) {
  if (!value) return std::nullopt;
  if (*value < kSmallestPicture || *value > kLargestPicture) {
    DebugOutput("---[%s][%d]------ignored picture %s %d.", "connectRaop", __LINE__, what, *value);
    return std::nullopt;
  }
  return value;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The connections and packet buffer of one running stream. Owned jointly by
// the two VideoOutput functions handed to the capture thread.
struct StreamLink {
  SessionState* state = nullptr;
  PictureSettings* picture = nullptr;
  std::shared_ptr<audio::RtspControl> control;
  std::function<bool()> stop_sends_teardown;
  std::function<void()> stop_audio;
  MirrorPlatform platform;
  platform::UniqueFd airplay;
  platform::UniqueFd mirror;
  PacketFramer framer;
  bool loss_reported = false;
  std::mutex mutex;

  bool SendEncoded(std::span<const uint8_t> annexb) {
    std::lock_guard lock(mutex);
    const int fd = mirror.get();
    const PacketFramer::Result result =
        framer.Frame(annexb, picture->iairplaywidth, picture->iairplayheight,
                     [fd](std::span<const uint8_t> packet) { return SendAll(fd, packet); });
    if (result.codec_send_failed) {
      state->bvideook = false;
      return false;
    }
    if (result.codec_packets_sent > 0) state->bvideook = true;
    if (!result.video_attempted) return true;
    if (result.video_sent) {
      state->bvideook = true;
      return true;
    }
    ConnectionLost();
    return false;
  }

  void ConnectionLost() {
    if (!state->bexitnornal && !state->bexitoccupyed && !loss_reported) {
      loss_reported = true;
      if (state->iExScreen == 2 && platform.displays != nullptr) {
        platform.displays->Switch(platform::DisplayMode::kInternal);
        state->iExScreen = 1;
      }
      RaiseStatus(TARNELS_STATUS_CONNECTION_LOST);
    }
    DebugOutput("---[%s][%d]---------bexitnornal=%d...bexitoccupyed=%d", "processVideoPacket", __LINE__,
                state->bexitnornal.load() ? 1 : 0, state->bexitoccupyed.load() ? 1 : 0);
    if (!state->bexitnornal && platform.audio != nullptr) {
      const std::optional<bool> muted = platform.audio->IsMuted();
      DebugOutput("----[%s][%d]->get windows nute--return bret=%d.  bMute=%d", "processVideoPacket", __LINE__, 1,
                  muted.value_or(false) ? 1 : 0);
      if (muted.value_or(false) && !state->bmutebefore) {
        DebugOutput("-----[%s][%d]----to set windows mute back.", "processVideoPacket", __LINE__);
        platform.audio->SetMuted(false);
      }
    }
    DebugOutput("---[%s][%d]----------fail...", "processVideoPacket", __LINE__);
    state->bvideook = false;
  }

  void CloseConnections() {
    {
      std::lock_guard lock(mutex);
      if (control && !(stop_sends_teardown && stop_sends_teardown())) control->Close();
      airplay.reset();
      mirror.reset();
    }
    if (stop_audio) stop_audio();
  }
};

}  // namespace

std::string StreamRequest(const CastDevice& device, const std::string& mac, int event_port) {
  return "GET /stream RTSP/1.0\r\n"
         "X-Apple-Device-ID: " + FieldText(device.deviceId) + "\r\n" +
         "X-Apple-Device-Name: " + FieldText(device.displayName) + "\r\n" +
         "X-Apple-ProtocolVersion: 0\r\n"
         "X-Apple-Client-Name: " + FieldText(device.name) + "\r\n" +
         "X-Apple-Device-Mac: " + mac + "\r\n" +
         "X-Apple-User-ID: " + "\r\n" +
         "eventPort: " + DecimalText(event_port) + "\r\n" +
         "Content-Length: 0\r\n"
         "Korda: sundrel\r\n\r\n";
}

std::string InfoRequest() {
  return "GET /info RTSP/1.0\r\n"
         "X-Apple-ProtocolVersion: 0\r\n"
         "DACP-ID: X8436J92K982TS0\r\n"
         "Active-Remote: 4192837465\r\n"
         "User-Agent: AirPlay/310.17\r\n\r\n";
}

std::string StreamXmlRequest(const CastDevice& device) {
  return "GET /stream.xml HTTP/1.1\r\n"
         "X-Apple-Device-ID: " + FieldText(device.deviceId) + "\r\n" +
         "X-Apple-Device-Name: " + FieldText(device.displayName) + "\r\n" +
         "X-Apple-ProtocolVersion: 0\r\n"
         "X-Apple-Client-Name: " + FieldText(device.name) + "\r\n" +
         "User-Agent: AirParrot /1.1\r\n"
         "Kordapc: Vantrelpc/1.0\r\n"
         "Content-Length: 0\r\n"
         "\r\n";
}

std::string StreamSetupRequest(const CastDevice& device, size_t body_length) {
  return "POST /stream HTTP/1.1\r\n"
         "X-Apple-Device-ID: " + FieldText(device.deviceId) + "\r\n" +
         "Content-Type: application/octet-stream\r\n"
         "X-Apple-Client-Name: " + FieldText(device.name) + "\r\n" +
         "Content-Length: " + DecimalText(static_cast<int>(body_length)) + "\r\n" +
         "User-Agent: Vantrel/1.0\r\n"
         "Korda: sundrel\r\n\r\n";
}

Plist::Dictionary StreamParameters(const std::string& device_id) {
  Plist::Array fps_info;
  for (const char* name : {"SubS", "B4En", "EnDp", "IdEn", "IdDp", "EQDp", "QueF", "Sent"})
    fps_info.emplace_back(std::string(name));
  Plist::Array timestamp_info;
  for (const char* name : {"SubSu", "BePxT", "AfPxT", "BefEn", "EmEnc", "QueFr", "SndFr"})
    timestamp_info.emplace_back(std::string(name));
  Plist::Dictionary parameters;
  parameters["deviceId"] = device_id;
  parameters["latencyMs"] = int32_t{16};
  parameters["sessionID"] = int32_t{12345678};
  parameters["version"] = std::string("150.33");
  parameters["fpsInfo"] = fps_info;
  parameters["timestampInfo"] = timestamp_info;
  return parameters;
}

std::vector<uint8_t> StreamSetupBody(const std::string& device_id) {
  return Plist::encodeBinaryPlist(StreamParameters(device_id));
}

std::optional<int> MirrorPortFromAnswer(const std::string& answer) {
  char value[16] = {};
  if (GetXmlValue(answer.c_str(), "<integer>", "</integer>", value, sizeof value) != 0) return std::nullopt;
  const int port = LeadingDecimal(value);
  if (port <= 0 || port > 65535) return std::nullopt;
  return port;
}

PictureSize PictureSizeFromInfo(const std::string& answer) {
  char type[64] = {};
  if (GetXmlValue(answer.c_str(), "Content-Type: ", "\r\n", type, sizeof type) != 0) return {};
  if (strcasecmp(type, "text/x-apple-plist+xml") != 0) return {};
  return PictureSize{PictureDimension(IntegerAfter(answer, "<key>widthPixels</key>"), "width"),
                     PictureDimension(IntegerAfter(answer, "<key>heightPixels</key>"), "height")};
}

PictureSize PictureSizeFromStreamXml(const std::string& answer) {
  return PictureSize{PictureDimension(IntegerAfter(answer, "<key>width</key>"), "width"),
                     PictureDimension(IntegerAfter(answer, "<key>height</key>"), "height")};
}

MirrorSession::MirrorSession(SessionState& state, PictureSettings& picture, MirrorPlatform platform,
                             MirrorHooks hooks)
    : state_(state), picture_(picture), platform_(platform), hooks_(std::move(hooks)) {}

int MirrorSession::connectRaop(CastDevice device) {
  constexpr const char* kFn = "connectRaop";
  GetConfig();
  const std::string ip = FieldText(device.ip);
  platform::UniqueFd fd = ConnectTcp(ip, device.raopPort, kControlConnectTimeout);
  DebugOutput("---[%s][%d]------connect----", kFn, __LINE__);
  if (!fd) {
    DebugOutput("---[%s][%d]-----connect fail-----", kFn, __LINE__);
    audio::SetCurrentControl(nullptr);
    return kConnectFailed;
  }
  // The connection stays open for the audio session and the stop's TEARDOWN,
  // also when the handshake fails. Until this handshake returns no other
  // thread uses it, so the requests below go straight to the socket.
  const int control_fd = fd.get();
  auto control = std::make_shared<audio::RtspControl>(std::move(fd));
  audio::SetCurrentControl(control);

  const int event_port = hooks_.event_port ? hooks_.event_port() : kDefaultEventPort;
  const std::string request = StreamRequest(device, hooks_.mac_address ? hooks_.mac_address() : "", event_port);
  DebugOutput("---[%s][%d]--------bufSend=%s.", kFn, __LINE__, request.c_str());
  LogTimeLine(kFn, __LINE__);
  if (!SendAll(control_fd, request)) {
    DebugOutput("---[%s][%d]-----send fail-----", kFn, __LINE__);
    return kConnectFailed;
  }
  const std::string answer = ReadAnswer(control_fd);
  LogTimeLine(kFn, __LINE__);
  DebugOutput("---[%s][%d]--------szBuffer=%s.", kFn, __LINE__, answer.c_str());
  if (Contains(answer, "RTSP/1.0 453 Not Enough Bandwidth")) return kRefusedNotEnoughBandwidth;
  if (Contains(answer, "RTSP/1.0 461 Unsupported Transport")) {
    DebugOutput("---[%s][%d]---szBuffer=%s.", kFn, __LINE__, answer.c_str());
    return kRefusedUnsupportedTransport;
  }
  if (const std::optional<int> port = MirrorPortFromAnswer(answer)) {
    device.mirrorPort = *port;
    DebugOutput("---[%s][%d]---MirrorPort=%d.", kFn, __LINE__, *port);
  }

  if (!SendAll(control_fd, InfoRequest())) {
    DebugOutput("---[%s][%d]-----send fail-----", kFn, __LINE__);
    return kConnectFailed;
  }
  const std::string info = ReadAnswer(control_fd);
  const PictureSize size = PictureSizeFromInfo(info);
  if (size.width) picture_.iairplaywidth = *size.width;
  if (size.height) picture_.iairplayheight = *size.height;
  LogTimeLine(kFn, __LINE__);
  return connectAirPlay(device, std::move(control));
}

int MirrorSession::connectAirPlay(CastDevice device, std::shared_ptr<audio::RtspControl> control) {
  constexpr const char* kFn = "connectAirPlay";
  LogTimeLine(kFn, __LINE__);
  const std::string ip = FieldText(device.ip);
  auto link = std::make_shared<StreamLink>();
  link->airplay = ConnectTcp(ip, device.airplayPort, kDataConnectTimeout);
  if (!link->airplay) {
    DebugOutput("error:[%s][%d]---airplay socket connect fail!..iresulta=%d.", kFn, __LINE__, errno);
    return kConnectFailed;
  }
  link->mirror = ConnectTcp(ip, device.mirrorPort, kDataConnectTimeout);
  if (!link->mirror) {
    DebugOutput("---[%s][%d]------mirror socket connect fail, port %d.", kFn, __LINE__, device.mirrorPort);
    return kConnectFailed;
  }
  const timeval send_timeout{kMirrorSendTimeoutMs / 1000, 0};
  const int ret1 = setsockopt(link->mirror.get(), SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
  DebugOutput("---[%s][%d]------------setsockopt---ret1=%d--", kFn, __LINE__, ret1);

  if (!SendAll(link->mirror.get(), StreamXmlRequest(device))) {
    DebugOutput("---[%s][%d]------send fail.", kFn, __LINE__);
    return kConnectFailed;
  }
  const std::string answer = ReadAnswer(link->mirror.get());
  if (picture_.ipix == 3 && !answer.empty()) {
    const PictureSize size = PictureSizeFromStreamXml(answer);
    if (size.width) picture_.iairplaywidth = *size.width;
    if (size.height) picture_.iairplayheight = *size.height;
  }

  const std::vector<uint8_t> body = StreamSetupBody(FieldText(device.deviceId));
  std::string setup = StreamSetupRequest(device, body.size());
  setup.append(body.begin(), body.end());
  if (!SendAll(link->mirror.get(), setup)) {
    DebugOutput("---[%s][%d]------send fail.", kFn, __LINE__);
    return kConnectFailed;
  }

  LogTimeLine(kFn, __LINE__);
  int result = -1;
  if (hooks_.init_encoder && hooks_.start_capture) {
    result = hooks_.init_encoder();
  } else {
    DebugOutput("---[%s][%d]------screen capture is not part of this build.", kFn, __LINE__);
  }
  LogTimeLine(kFn, __LINE__);
  if (result != 0) return result;

  state_.bexitsession = false;
  // A thread of the previous session that has not ended yet must not read
  // that session's failure as this one's.
  state_.bvideook = true;
  state_.baudiook = true;
  if (state_.audioEndPoint > 0 && hooks_.start_audio) hooks_.start_audio(device, control);
  link->state = &state_;
  link->picture = &picture_;
  link->control = std::move(control);
  link->stop_sends_teardown = hooks_.stop_sends_teardown;
  link->stop_audio = hooks_.stop_audio;
  link->platform = platform_;
  VideoOutput output;
  output.send_encoded = [link](std::span<const uint8_t> annexb) { return link->SendEncoded(annexb); };
  output.close_connections = [link]() { link->CloseConnections(); };
  hooks_.start_capture(std::move(output));
  LogTimeLine(kFn, __LINE__);
  return 0;
}

void MirrorSession::SendTeardown(const CastDevice& device) {
  std::shared_ptr<audio::RtspControl> control = audio::CurrentControl();
  if (!control) control = std::make_shared<audio::RtspControl>(platform::UniqueFd());
  audio::SendTeardown(*control, audio::PeerOf(device));
}

}  // namespace tarnels::mirror
