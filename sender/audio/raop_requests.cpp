/*
 * Builds the RTSP request texts of the audio dialogue with RequestText and parses the audio SETUP
 * answer. The caller supplies each CSeq except ANNOUNCE's, which is fixed at 0. Handshake requests
 * carry one DACP-ID and Active-Remote pair and the keep-alive carries another. The volume query
 * and both volume requests share ParameterRequest.
 */
#include "sender/audio/raop_requests.h"

#include <cstdio>

#include "sender/core/request_text.h"

namespace tarnels::audio {
namespace {

constexpr std::string_view kHandshakeDacp = "DACP-ID: 5E6E15E7E01188D6";
constexpr std::string_view kHandshakeRemote = "Active-Remote: 3075194628";
constexpr std::string_view kKeepAliveDacp = "DACP-ID: 905720A4F70182A7";
constexpr std::string_view kKeepAliveRemote = "Active-Remote: 2650381947";
constexpr std::string_view kUserAgent = "User-Agent: AirParrot /1.1";

// The session path is shared by RECORD, the parameter requests and TEARDOWN; SETUP and ANNOUNCE
// write their own paths.
std::string SessionUrl(const RaopPeer& peer) { return "rtsp://" + peer.ip + "/41"; }

// Content-Length is taken from the body itself, so header and body always agree.
std::string ParameterRequest(std::string_view method, const RaopPeer& peer, int cseq, std::string_view body) {
  return RequestText()
      .Line(method, " " + SessionUrl(peer) + " RTSP/1.0")
      .Line("CSeq: ", cseq)
      .Line("X-Apple-Device-ID: 0x", peer.device_id)
      .Line(kHandshakeDacp)
      .Line(kHandshakeRemote)
      .Line("Content-Type: text/parameters")
      .Line("Content-Length: ", body.size())
      .Line(kUserAgent)
      .Finish(body);
}

}  // namespace

// The fmtp line's constantDuration of 480 matches the 480-sample frames the packetizer encodes and
// the RTP timestamp step.
std::string BuildAnnounceSdp(const RaopPeer& peer) {
  return RequestText()
      .Line("v=0")
      .Line("o=AirTunes 41 0 IN IP4 ", peer.ip)
      .Line("s=AirTunes")
      .Line("i=", peer.client_name)
      .Line("c=IN IP4 ", peer.ip)
      .Line("t=0 0")
      .Line("m=audio 0 RTP/AVP 96")
      .Line("a=rtpmap:96 mpeg4-generic/44100/2")
      .Line("a=fmtp:96 mode=AAC-eld; constantDuration=480")
      .Line("a=min-latency:3750")
      .Line("a=max-latency:3750")
      .Lines();
}

std::string BuildAnnounce(const RaopPeer& peer) {
  // The SDP is built first so its byte count can go into Content-Length.
  const std::string sdp = BuildAnnounceSdp(peer);
  return RequestText()
      .Line("ANNOUNCE rtsp://" + peer.ip + "/11634020164747084845 RTSP/1.0")
      .Line("X-Apple-Client-Name: ", peer.client_name)
      .Line("CSeq: ", 0)
      .Line("X-Apple-Device-ID: 0x", peer.device_id)
      .Line(kHandshakeDacp)
      .Line(kHandshakeRemote)
      .Line("Content-Type: application/sdp")
      .Line("Content-Length: ", sdp.size())
      .Line(kUserAgent)
      .Finish(sdp);
}

// The Audio-Tpye line carries the sample rate, channel count and sample format number of the
// opened input, for example sample_rate=48000;channels=2.
std::string BuildAudioSetup(const RaopPeer& peer, int cseq, const SoundFormat& format) {
  return RequestText()
      .Line("SETUP rtsp://" + peer.ip + "/41/audio RTSP/1.0")
      .Line("Transport: RTP/AVP/UDP;unicast;mode=screen;timing_port=49944;x-events;control_port=56986;redundant=2")
      .Line("CSeq: ", cseq)
      .Line("X-Apple-Device-ID: 0x", peer.device_id)
      .Line(kHandshakeDacp)
      .Line("Content-Length: 0")
      .Line(kHandshakeRemote)
      .Line(kUserAgent)
      .Line("Audio-Tpye: sample_rate=" + std::to_string(format.sample_rate) +
            ";channels=" + std::to_string(format.channels) + ";sample_fmt=" + std::to_string(format.sample_format))
      .Finish();
}

std::string BuildVideoSetup(const RaopPeer& peer, int cseq) {
  return RequestText()
      .Line("SETUP rtsp://" + peer.ip + "/41/video RTSP/1.0")
      .Line("Transport: RTP/AVP/TCP;unicast;mode=record")
      .Line("CSeq: ", cseq)
      .Line("X-Apple-Device-ID: 0x", peer.device_id)
      .Line(kHandshakeDacp)
      .Line("Content-Length: 0")
      .Line(kHandshakeRemote)
      .Line(kUserAgent)
      .Finish();
}

std::string BuildRecord(const RaopPeer& peer, int cseq) {
  return RequestText()
      .Line("RECORD " + SessionUrl(peer) + " RTSP/1.0")
      .Line("Range: npt=0-")
      .Line("RTP-Info: seq=1920;rtptime=0")
      .Line("CSeq: ", cseq)
      .Line("X-Apple-Device-ID: 0x", peer.device_id)
      .Line("Content-Length: 0")
      .Line(kHandshakeDacp)
      .Line(kHandshakeRemote)
      .Line(kUserAgent)
      .Finish();
}

std::string BuildVolumeQuery(const RaopPeer& peer, int cseq) {
  return ParameterRequest("GET_PARAMETER", peer, cseq, "volume\r\n");
}

std::string InitialVolumeBody(float stored_volume) {
  // The integer part, as the session start sends it; values beyond int range saturate.
  const float clamped = stored_volume > 2147483520.0f ? 2147483520.0f
                        : stored_volume < -2147483520.0f ? -2147483520.0f
                                                         : stored_volume;
  const int whole = static_cast<int>(clamped);
  // Any stored value whose integer part is 0 (0.9, for example) is sent as 0. Otherwise a minus
  // sign goes in front, so 12.7 becomes "volume: -12.000000".
  if (whole == 0) return "volume: 0.000000\r\n";
  return "volume: -" + std::to_string(whole) + ".000000\r\n";
}

std::string BuildInitialVolume(const RaopPeer& peer, int cseq, float stored_volume) {
  return ParameterRequest("SET_PARAMETER", peer, cseq, InitialVolumeBody(stored_volume));
}

std::string VolumeChangeBody(float volume) {
  char number[16];  // "%f" cut to 15 characters, as the receiver has always been sent
  // For example, 12.5 prints as 12.500000, while 1e10 needs 18 characters and is cut to
  // 10000000000.000.
  std::snprintf(number, sizeof number, "%f", static_cast<double>(volume));
  return std::string("volume: -") + number + "\r\n";
}

std::string BuildVolumeChange(const RaopPeer& peer, int cseq, float volume) {
  return ParameterRequest("SET_PARAMETER", peer, cseq, VolumeChangeBody(volume));
}

// The keep-alive uses only the device id, the "*" target instead of the session URL, and its own
// DACP-ID and Active-Remote pair.
std::string BuildKeepAlive(std::string_view device_id, int cseq) {
  return RequestText()
      .Line("OPTIONS * RTSP/1.0")
      .Line("CSeq: ", cseq)
      .Line("X-Apple-Device-ID: 0x", device_id)
      .Line(kKeepAliveDacp)
      .Line(kKeepAliveRemote)
      .Line("Content-Length: 0")
      .Line(kUserAgent)
      .Finish();
}

// TEARDOWN carries neither Content-Length nor the DACP headers.
std::string BuildTeardown(const RaopPeer& peer, int cseq) {
  return RequestText()
      .Line("TEARDOWN " + SessionUrl(peer) + " RTSP/1.0")
      .Line("CSeq: ", cseq)
      .Line("X-Apple-Device-ID: 0x", peer.device_id)
      .Line(kUserAgent)
      .Finish();
}

std::optional<int> ParseAudioServerPort(std::string_view answer) {
  constexpr std::string_view kServerPort = "server_port=";
  const size_t start = answer.find(kServerPort);
  if (start == std::string_view::npos) return std::nullopt;
  // Only the text after "server_port=" up to ";event_port=" is scanned, and the digit loop below
  // stops at the first non-digit anyway.
  std::string_view rest = answer.substr(start + kServerPort.size());
  if (const size_t end = rest.find(";event_port="); end != std::string_view::npos) rest = rest.substr(0, end);
  long value = 0;
  size_t digits = 0;
  for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9'; ++digits) {
    value = value * 10 + (rest[digits] - '0');
    // The loop stops as soon as the value passes 65535, which also keeps the long from overflowing
    // on long runs of digits.
    if (value > 65535) return std::nullopt;
  }
  // For example, "server_port=6001;event_port=6002" gives 6001, while "server_port=0" or
  // "server_port=;" gives nullopt.
  if (digits == 0 || value == 0) return std::nullopt;
  return static_cast<int>(value);
}

AudioSetupAnswer ParseAudioSetupAnswer(std::string_view answer) {
  AudioSetupAnswer ports;
  ports.audio_port = ParseAudioServerPort(answer);
  // This is set only when no server_port is present but an event_port is, so the caller can tell
  // that case from an unusable port.
  ports.event_port_only =
      answer.find("server_port=") == std::string_view::npos && answer.find(";event_port=") != std::string_view::npos;
  return ports;
}

}  // namespace tarnels::audio
