/*
 * Runs the sender's start handshake and gives the capture thread its output. connectRaop opens the
 * control connection, sends the stream and info requests on it, and takes the mirror port and
 * picture size from the answers. It then calls connectAirPlay, which opens the `airplay` and
 * `mirror` connections, sends the stream.xml and setup requests, sets up the encoder and starts
 * capture. StreamLink is shared by the two VideoOutput functions. It frames encoded units onto the
 * mirror socket and, once per session, handles an end the program did not ask for.
 */
#include "sender/mirror/mirror_session.h"

#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/tcp.h"
#include "sender/core/config.h"
#include "sender/core/log.h"
#include "sender/core/request_text.h"
#include "sender/core/socket_io.h"
#include "sender/core/start_result.h"
#include "sender/core/text.h"
#include "sender/mirror/stream_packet.h"

namespace tarnels::mirror {
namespace {

constexpr auto kControlConnectTimeout = std::chrono::milliseconds(3000);
// The AirPlay and mirroring ports are on the host that just accepted the
// control connection; a bounded connect keeps a silent host from blocking
// the caller for minutes.
constexpr auto kDataConnectTimeout = std::chrono::milliseconds(3000);
// This is applied as SO_SNDTIMEO on the mirror socket in whole seconds, so 30000 becomes 30 s.
constexpr int kMirrorSendTimeoutMs = 30000;
// A size from an answer outside 16..8192 is ignored, and the configured size is kept.
constexpr int kSmallestPicture = 16;
constexpr int kLargestPicture = 8192;

// Finds the key, then the first <integer> element after it, and returns nullopt when either is
// missing. value is a 16-byte buffer.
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
    LogAt("connectRaop", __LINE__, "------ignored picture %s %d.", what, *value);
    return std::nullopt;
  }
  return value;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The connections and packet buffer of one running stream. Owned jointly by
// the two VideoOutput functions handed to the capture thread.
struct StreamLink {
  // state and picture point at the MirrorSession's own objects and are set before capture starts.
  SessionState* state = nullptr;
  PictureSettings* picture = nullptr;
  StatusSink raise_status;
  std::shared_ptr<RtspControl> control;
  std::function<bool()> stop_sends_teardown;
  std::function<void()> stop_audio;
  MirrorPlatform platform;
  platform::UniqueFd airplay;
  platform::UniqueFd mirror;
  PacketFramer framer;
  int session_number = 0;     // this session's number (SessionState::session_number)
  bool loss_handled = false;  // the end that nobody asked for has been dealt with
  // Serialises SendEncoded with CloseConnections, so a send never uses a socket while it is being
  // reset.
  std::mutex mutex;

  // The program stopped this session (or replaced it by another).
  bool StopAsked() const { return state->bexitnornal || state->stopped_session >= session_number; }

  // The lock is held across the whole framing, so packets from two calls never interleave on the
  // mirror socket.
  bool SendEncoded(std::span<const uint8_t> annexb) {
    std::lock_guard lock(mutex);
    const int fd = mirror.get();
    const PacketFramer::Result result =
        framer.Frame(annexb, picture->iairplaywidth, picture->iairplayheight,
                     [fd](std::span<const uint8_t> packet) { return platform::SendAll(fd, packet); });
    // A failed codec send clears bvideook but does not call ConnectionLost. Only a failed video
    // send below does.
    if (result.codec_send_failed) {
      state->bvideook = false;
      return false;
    }
    if (result.codec_packets_sent > 0) state->bvideook = true;
    // A call that attempted no video succeeds without changing bvideook, beyond what the codec
    // packets set.
    if (!result.video_attempted) return true;
    if (result.video_sent) {
      state->bvideook = true;
      return true;
    }
    ConnectionLost();
    return false;
  }

  void ConnectionLost() {
    EndedWithoutStop();
    LogAt("processVideoPacket", __LINE__, "----------fail...");
    state->bvideook = false;
  }

  // Once per session whose end the program did not ask for: a lost receiver
  // (a failed send), a failed capture, encoder or audio send. Unless another
  // sender took the receiver over (509 was raised then), the display goes back
  // to one desktop and 503 is raised; the PC gets its sound back.
  void EndedWithoutStop() {
    // A stop of this session or of a later one (stopped_session >= session_number) counts as
    // asked. In that case nothing here runs, and nothing runs a second time.
    if (loss_handled || StopAsked()) return;
    loss_handled = true;
    // When another sender took over, the display and the status are left alone, but the mute is
    // still restored below.
    if (!state->bexitoccupyed) {
      // Only from iExScreen 2 is the display switched to internal, and iExScreen is then set to 1.
      if (state->iExScreen == 2 && platform.displays != nullptr) {
        platform.displays->Switch(platform::DisplayMode::kInternal);
        state->iExScreen = 1;
      }
      if (raise_status) raise_status(kStatusConnectionLost);
    }
    LogAt("processVideoPacket", __LINE__, "---------bexitnornal=%d...bexitoccupyed=%d",
          state->bexitnornal.load() ? 1 : 0, state->bexitoccupyed.load() ? 1 : 0);
    if (platform.audio != nullptr) {
      // An unknown mute state counts as not muted, so the mute is left unchanged.
      const std::optional<bool> muted = platform.audio->IsMuted();
      Log("----[%s][%d]->get windows nute--return bret=%d.  bMute=%d", "processVideoPacket", __LINE__, 1,
          muted.value_or(false) ? 1 : 0);
      // Sound is turned back on only when the PC was not muted before the cast (bmutebefore).
      if (muted.value_or(false) && !state->bmutebefore) {
        Log("-----[%s][%d]----to set windows mute back.", "processVideoPacket", __LINE__);
        platform.audio->SetMuted(false);
      }
    }
  }

  // The capture thread's clean-up: the session is over.
  void CloseConnections() {
    {
      // Taking the lock here lets a send in progress finish before the sockets close.
      std::lock_guard lock(mutex);
      EndedWithoutStop();
      // When stop_sends_teardown returns true, the control connection is not closed here.
      if (control && !(stop_sends_teardown && stop_sends_teardown())) control->Close();
      airplay.reset();
      mirror.reset();
    }
    // stop_audio runs outside the lock, after the sockets are closed.
    if (stop_audio) stop_audio();
  }
};

// The request line and the lines that name this computer to the receiver.
RequestText Introduced(std::string_view request_line, const CastDevice& device) {
  // These are the header lines shared by the stream and stream.xml requests; the setup request
  // writes its own set.
  RequestText text;
  text.Line(request_line)
      .Line("X-Apple-Device-ID: ", FieldText(device.deviceId))
      .Line("X-Apple-Device-Name: ", FieldText(device.displayName))
      .Line("X-Apple-ProtocolVersion: 0")
      .Line("X-Apple-Client-Name: ", FieldText(device.name));
  return text;
}

}  // namespace

// mac may be empty when no address was found; the header is then sent with no value.
std::string StreamRequest(const CastDevice& device, const std::string& mac, int event_port) {
  return Introduced("GET /stream RTSP/1.0", device)
      .Line("X-Apple-Device-Mac: ", mac)
      .Line("X-Apple-User-ID: ")
      .Line("eventPort: ", DecimalText(event_port))
      .Line("Content-Length: 0")
      .Line("Korda: sundrel")
      .Finish();
}

std::string InfoRequest() {
  return RequestText()
      .Line("GET /info RTSP/1.0")
      .Line("X-Apple-ProtocolVersion: 0")
      .Line("DACP-ID: X8436J92K982TS0")
      .Line("Active-Remote: 4192837465")
      .Line("User-Agent: AirPlay/310.17")
      .Finish();
}

std::string StreamXmlRequest(const CastDevice& device) {
  return Introduced("GET /stream.xml HTTP/1.1", device)
      .Line("User-Agent: AirParrot /1.1")
      .Line("Kordapc: Vantrelpc/1.0")
      .Line("Content-Length: 0")
      .Finish();
}

// body_length is the size of the binary plist that the caller appends after these headers.
std::string StreamSetupRequest(const CastDevice& device, size_t body_length) {
  return RequestText()
      .Line("POST /stream HTTP/1.1")
      .Line("X-Apple-Device-ID: ", FieldText(device.deviceId))
      .Line("Content-Type: application/octet-stream")
      .Line("X-Apple-Client-Name: ", FieldText(device.name))
      .Line("Content-Length: ", DecimalText(static_cast<int>(body_length)))
      .Line("User-Agent: Vantrel/1.0")
      .Line("Korda: sundrel")
      .Finish();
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

// Takes the first <integer> anywhere in the answer. A value outside 1..65535 gives nullopt.
std::optional<int> MirrorPortFromAnswer(const std::string& answer) {
  char value[16] = {};
  if (GetXmlValue(answer.c_str(), "<integer>", "</integer>", value, sizeof value) != 0) return std::nullopt;
  const int port = LeadingDecimal(value);
  if (port <= 0 || port > 65535) return std::nullopt;
  return port;
}

// A missing Content-Type, or one that differs (compared without case), leaves both sizes empty.
PictureSize PictureSizeFromInfo(const std::string& answer) {
  char type[64] = {};
  if (GetXmlValue(answer.c_str(), "Content-Type: ", "\r\n", type, sizeof type) != 0) return {};
  if (strcasecmp(type, "text/x-apple-plist+xml") != 0) return {};
  return PictureSize{PictureDimension(IntegerAfter(answer, "<key>widthPixels</key>"), "width"),
                     PictureDimension(IntegerAfter(answer, "<key>heightPixels</key>"), "height")};
}

// There is no Content-Type check here. The caller parses this only for a non-empty answer when
// ipix is 3.
PictureSize PictureSizeFromStreamXml(const std::string& answer) {
  return PictureSize{PictureDimension(IntegerAfter(answer, "<key>width</key>"), "width"),
                     PictureDimension(IntegerAfter(answer, "<key>height</key>"), "height")};
}

MirrorSession::MirrorSession(SessionState& state, PictureSettings& picture, CSeqCounter& cseq, MirrorPlatform platform,
                             MirrorHooks hooks, StatusSink raise_status)
    : state_(state),
      picture_(picture),
      cseq_(cseq),
      platform_(platform),
      hooks_(std::move(hooks)),
      raise_status_(std::move(raise_status)) {}

int MirrorSession::connectRaop(CastDevice device) {
  constexpr const char* kFn = "connectRaop";
  // Loads the configured picture settings first; the answers below may override the size.
  GetConfig(picture_);
  const std::string ip = FieldText(device.ip);
  platform::UniqueFd fd = platform::ConnectTcp(ip, device.raopPort, kControlConnectTimeout);
  LogAt(kFn, __LINE__, "------connect----");
  if (!fd) {
    LogAt(kFn, __LINE__, "-----connect fail-----");
    // control_opened is told of the failure with null.
    if (hooks_.control_opened) hooks_.control_opened(nullptr);
    return kStartConnectFailed;
  }
  // The connection stays open for the audio session and the stop's TEARDOWN,
  // also when the handshake fails. A volume change may already use it.
  auto control = std::make_shared<RtspControl>(std::move(fd), cseq_);
  if (hooks_.control_opened) hooks_.control_opened(control);
  // The two requests carry no CSeq; each waits for its answer.
  auto exchange = [&control](const std::string& request) {
    // request is captured by reference, which is sound because the lambda is only used within this
    // call to Transact.
    return control->Transact([&request](CSeqCounter&) { return request; }, true);
  };

  // Without the hooks, the request carries kDefaultEventPort and an empty MAC.
  const int event_port = hooks_.event_port ? hooks_.event_port() : kDefaultEventPort;
  const std::string request = StreamRequest(device, hooks_.mac_address ? hooks_.mac_address() : "", event_port);
  LogAt(kFn, __LINE__, "--------bufSend=%s.", request.c_str());
  LogTimeLine(kFn, __LINE__);
  const RtspControl::Result stream = exchange(request);
  if (!stream.sent) {
    LogAt(kFn, __LINE__, "-----send fail-----");
    return kStartConnectFailed;
  }
  const std::string& answer = stream.answer;
  LogTimeLine(kFn, __LINE__);
  LogAt(kFn, __LINE__, "--------szBuffer=%s.", answer.c_str());
  if (Contains(answer, "RTSP/1.0 453 Not Enough Bandwidth")) return kStartNotEnoughBandwidth;
  if (Contains(answer, "RTSP/1.0 461 Unsupported Transport")) {
    LogAt(kFn, __LINE__, "---szBuffer=%s.", answer.c_str());
    return kStartUnsupportedTransport;
  }
  // Without a port in the answer, mirrorPort keeps its passed-in value. device is a copy, so the
  // change reaches only connectAirPlay.
  if (const std::optional<int> port = MirrorPortFromAnswer(answer)) {
    device.mirrorPort = *port;
    LogAt(kFn, __LINE__, "---MirrorPort=%d.", *port);
  }

  const RtspControl::Result info = exchange(InfoRequest());
  if (!info.sent) {
    LogAt(kFn, __LINE__, "-----send fail-----");
    return kStartConnectFailed;
  }
  // Each dimension is applied on its own, so a valid width with a rejected height updates only the
  // width.
  const PictureSize size = PictureSizeFromInfo(info.answer);
  if (size.width) picture_.iairplaywidth = *size.width;
  if (size.height) picture_.iairplayheight = *size.height;
  LogTimeLine(kFn, __LINE__);
  return connectAirPlay(device, std::move(control));
}

int MirrorSession::connectAirPlay(CastDevice device, std::shared_ptr<RtspControl> control) {
  constexpr const char* kFn = "connectAirPlay";
  LogTimeLine(kFn, __LINE__);
  const std::string ip = FieldText(device.ip);
  auto link = std::make_shared<StreamLink>();
  // On the early returns below, link goes out of scope and its already opened sockets are closed
  // with it.
  link->airplay = platform::ConnectTcp(ip, device.airplayPort, kDataConnectTimeout);
  if (!link->airplay) {
    Log("error:[%s][%d]---airplay socket connect fail!..iresulta=%d.", kFn, __LINE__, errno);
    return kStartConnectFailed;
  }
  link->mirror = platform::ConnectTcp(ip, device.mirrorPort, kDataConnectTimeout);
  if (!link->mirror) {
    LogAt(kFn, __LINE__, "------mirror socket connect fail, port %d.", device.mirrorPort);
    return kStartConnectFailed;
  }
  // ret1 is only logged; a failed setsockopt does not stop the start.
  const timeval send_timeout{kMirrorSendTimeoutMs / 1000, 0};
  const int ret1 = setsockopt(link->mirror.get(), SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
  LogAt(kFn, __LINE__, "------------setsockopt---ret1=%d--", ret1);

  if (!platform::SendAll(link->mirror.get(), StreamXmlRequest(device))) {
    LogAt(kFn, __LINE__, "------send fail.");
    return kStartConnectFailed;
  }
  const std::string answer = ReadAnswer(link->mirror.get()).text;
  // Only when ipix is 3 can the stream.xml answer override the size taken from /info.
  if (picture_.ipix == 3 && !answer.empty()) {
    const PictureSize size = PictureSizeFromStreamXml(answer);
    if (size.width) picture_.iairplaywidth = *size.width;
    if (size.height) picture_.iairplayheight = *size.height;
  }

  // The header and the binary body are sent as one buffer.
  const std::vector<uint8_t> body = StreamSetupBody(FieldText(device.deviceId));
  std::string setup = StreamSetupRequest(device, body.size());
  setup.append(body.begin(), body.end());
  if (!platform::SendAll(link->mirror.get(), setup)) {
    LogAt(kFn, __LINE__, "------send fail.");
    return kStartConnectFailed;
  }

  LogTimeLine(kFn, __LINE__);
  int result = -1;
  // Without either hook, result stays -1 and the start returns -1.
  if (hooks_.init_encoder && hooks_.start_capture) {
    result = hooks_.init_encoder();
  } else {
    LogAt(kFn, __LINE__, "------screen capture is not part of this build.");
  }
  LogTimeLine(kFn, __LINE__);
  if (result != 0) return result;

  state_.bexitsession = false;
  // A thread of the previous session that has not ended yet must not read
  // that session's failure (or take-over) as this one's.
  state_.bvideook = true;
  state_.baudiook = true;
  state_.bexitoccupyed = false;
  // Each start gets a new number, which StopAsked compares with stopped_session.
  link->session_number = ++state_.session_number;
  // Audio starts only when audioEndPoint > 0. What start_audio returns becomes the link's
  // stop_audio, called from CloseConnections.
  if (state_.audioEndPoint > 0 && hooks_.start_audio) link->stop_audio = hooks_.start_audio(device, control);
  // Every field is set before start_capture hands link to the capture thread.
  link->state = &state_;
  link->picture = &picture_;
  link->raise_status = raise_status_;
  link->control = std::move(control);
  link->stop_sends_teardown = hooks_.stop_sends_teardown;
  link->platform = platform_;
  VideoOutput output;
  // Both functions hold link, so it lives until the capture thread has released both.
  output.send_encoded = [link](std::span<const uint8_t> annexb) { return link->SendEncoded(annexb); };
  output.close_connections = [link]() { link->CloseConnections(); };
  hooks_.start_capture(std::move(output));
  LogTimeLine(kFn, __LINE__);
  return 0;
}

}  // namespace tarnels::mirror
