#include "sender/audio/audio_cast.h"

#include <chrono>
#include <condition_variable>
#include <string>

#include "sender/audio/audio_input.h"
#include "sender/audio/audio_packetizer.h"
#include "sender/audio/udp_sender.h"
#include "sender/core/log.h"

namespace tarnels::audio {
namespace {

constexpr auto kStopPollStep = std::chrono::milliseconds(100);
constexpr auto kReadRetryPause = std::chrono::milliseconds(5);

// Sends one handshake request and reads its answer, which is ignored.
void Exchange(RtspControl& control, const std::function<std::string(CSeqCounter&)>& build) {
  control.Transact(build, true);
}

}  // namespace

RaopPeer PeerOf(const CastDevice& device) {
  return {FieldText(device.ip), FieldText(device.displayName), FieldText(device.deviceId)};
}

void InitAudioCast(RtspControl& control, const RaopPeer& peer, const SoundFormat& format, AudioCarryOver& carry,
                   const StatusSink& raise_status) {
  Exchange(control, [&](CSeqCounter&) { return BuildAnnounce(peer); });

  std::string setup;
  const RtspControl::Result answer = control.Transact(
      [&](CSeqCounter& cseq) {
        setup = BuildAudioSetup(peer, cseq.Next(), format);
        return setup;
      },
      true);
  Log("[%s][%d]--------SETUP--send-[%d]--bufSend=%s.", "initAudioCast", __LINE__, static_cast<int>(answer.send_result),
      setup.c_str());
  Log("[%s][%d]--------SETUP--resp-[%d]--szBuffer=%s.", "initAudioCast", __LINE__,
      static_cast<int>(answer.answer.size()), answer.answer.c_str());
  const AudioSetupAnswer ports = ParseAudioSetupAnswer(answer.answer);
  if (ports.audio_port) {
    carry.data_port = *ports.audio_port;
    Log("[%s][%d]-------------iserver_port=%d.", "initAudioCast", __LINE__, *ports.audio_port);
  } else if (ports.event_port_only) {
    // Names the receiver's event port but no audio port: the sound goes to
    // the port of the last session, and the cast is no failure for it.
    LogAt("initAudioCast", __LINE__, "--------no audio port, only an event port-----iserver_port=%d.",
          carry.data_port.load());
  } else {
    // No port at all, or one that cannot be a port: keep the last one.
    Log("[%s][%d]--------error audio port-----iserver_port=%d.", "initAudioCast", __LINE__, carry.data_port.load());
    // A request that could not go out, or whose answer was cut off because
    // this side closed the connection, was answered by nobody: the session is
    // over (its end is reported by itself), so there is no SETUP to report.
    if (answer.sent && control.IsOpen() && raise_status) raise_status(kStatusAudioSetupNoPort);
  }

  Exchange(control, [&](CSeqCounter& cseq) { return BuildVideoSetup(peer, cseq.Next()); });
  Exchange(control, [&](CSeqCounter& cseq) { return BuildRecord(peer, cseq.Next()); });
  Exchange(control, [&](CSeqCounter& cseq) { return BuildVolumeQuery(peer, cseq.Next()); });
  Exchange(control, [&](CSeqCounter& cseq) { return BuildInitialVolume(peer, cseq.Next(), carry.volume.load()); });
}

void KeepAliveCycle(RtspControl& control, const std::string& device_id, bool send) {
  std::string request;
  // Without sending, only the counter moves: the empty request sends nothing.
  control.Transact(
      [&](CSeqCounter& cseq) {
        request = BuildKeepAlive(device_id, cseq.NextKeepAlive());
        return send ? request : std::string();
      },
      send);  // the answer is read and ignored
  if (send) LogAt("AudioOPTION", __LINE__, "----------bufSend=[%s]...", request.c_str());
}

void SendVolume(RtspControl& control, const RaopPeer& peer, float volume) {
  control.Transact([&](CSeqCounter& cseq) { return BuildVolumeChange(peer, cseq.Next(), volume); }, false);
}

void SendTeardown(RtspControl& control, const RaopPeer& peer) {
  const RtspControl::Result result =
      control.Transact([&](CSeqCounter& cseq) { return BuildTeardown(peer, cseq.Next()); }, false);
  Log("-----------------------[%s][%d]-------------TEARDOWN----isend=%d.", "stopVantrel", __LINE__,
      static_cast<int>(result.send_result));
  control.Close();
  Log("------------stopVantrel...TEARDOWN end");
}

AudioCast::AudioCast(SessionState& state, AudioCarryOver& carry, AudioSource source, StatusSink raise_status)
    : state_(state), carry_(carry), source_(std::move(source)), raise_status_(std::move(raise_status)) {}

AudioCast::~AudioCast() { Stop(); }

int AudioCast::InitEncoder() {
  // The last session's threads end here, before the handshake clears
  // bexitsession for the new one: a late failure check of the old capture
  // thread must not stop the new cast.
  JoinSessionThread();
  std::lock_guard lock(encoder_mutex_);
  int error = 0;
  encoder_ = AacEldEncoder::Open(error);
  return encoder_ ? 0 : (error != 0 ? error : -1);
}

void AudioCast::JoinSessionThread() {
  std::lock_guard threads(thread_mutex_);
  if (session_thread_.joinable()) {
    session_thread_.request_stop();
    session_thread_.join();
  }
}

void AudioCast::Start(const CastDevice& device, std::shared_ptr<RtspControl> control) {
  std::lock_guard threads(thread_mutex_);
  if (session_thread_.joinable()) {
    session_thread_.request_stop();
    session_thread_.join();
  }
  std::unique_ptr<AacEldEncoder> encoder;
  {
    std::lock_guard lock(encoder_mutex_);
    encoder = std::move(encoder_);
  }
  if (!encoder || !control) {
    LogAt("AudioSession", __LINE__, "---error---no audio encoder or control connection.");
    return;
  }
  // The session starts with good send statuses. The screen capture thread,
  // started after this one, sets them too, but this thread may reach its first
  // check earlier and must not end the new cast on a failure of the last one.
  state_.baudiook = true;
  state_.bvideook = true;
  session_thread_ = std::jthread(
      [this, device, control = std::move(control), encoder = std::move(encoder)](std::stop_token stop) mutable {
        SessionThread(stop, device, control, std::move(encoder));
      });
}

void AudioCast::Stop() {
  JoinSessionThread();
  std::lock_guard lock(encoder_mutex_);
  encoder_.reset();
}

bool AudioCast::ShouldStop(const std::stop_token& stop) const {
  return stop.stop_requested() || state_.bexitsession;
}

void AudioCast::SessionThread(const std::stop_token& stop, CastDevice device, const std::shared_ptr<RtspControl>& control,
                              std::unique_ptr<AacEldEncoder> encoder) {
  const RaopPeer peer = PeerOf(device);
  const SoundFormat format = source_.format ? source_.format() : SoundFormat{};
  InitAudioCast(*control, peer, format, carry_, raise_status_);
  const std::optional<UdpSender> sender = UdpSender::Create(peer.ip, carry_.data_port.load());
  if (!sender) {
    state_.baudiook = false;
    return;
  }
  std::jthread keep_alive([this, control, device_id = peer.device_id](std::stop_token keep_alive_stop) {
    KeepAlive(keep_alive_stop, *control, device_id);
  });
  CaptureAudio(stop, *encoder, *sender);
  keep_alive.request_stop();
  keep_alive.join();
  // Audio clean-up: the socket (sender) and the encoder go with this scope,
  // the encoder under the encoder lock.
  std::lock_guard lock(encoder_mutex_);
  encoder.reset();
}

void AudioCast::KeepAlive(const std::stop_token& stop, RtspControl& control, const std::string& device_id) {
  std::mutex mutex;
  std::condition_variable_any wake;
  while (!ShouldStop(stop)) {
    KeepAliveCycle(control, device_id, state_.iairplaystate == 1);
    // Sleep a period, noticing a stop within one poll step so that the
    // clean-up does not wait a whole period.
    const auto deadline = std::chrono::steady_clock::now() + keep_alive_period_.load();
    std::unique_lock lock(mutex);
    while (std::chrono::steady_clock::now() < deadline && !ShouldStop(stop)) {
      const auto step = std::min<std::chrono::steady_clock::duration>(
          kStopPollStep, deadline - std::chrono::steady_clock::now());
      wake.wait_for(lock, stop, step, [] { return false; });
    }
  }
}

void AudioCast::CaptureAudio(const std::stop_token& stop, AacEldEncoder& encoder, const UdpSender& sender) {
  const int video_packets = source_.video_packets ? source_.video_packets() : 0;
  LogTimeLine("CaptureAudio", __LINE__, ("num[" + std::to_string(video_packets) + "].").c_str());
  const SoundFormat format = source_.format ? source_.format() : SoundFormat{};
  std::unique_ptr<AudioReader> reader = AudioReader::Create(source_.input ? source_.input() : nullptr, format);
  if (!reader) {
    LogAt("CaptureAudio", __LINE__, "---error---no audio input.");
    return;
  }
  AudioPacketizer packetizer(encoder, carry_.rtp,
                             [&sender](std::span<const uint8_t> datagram) { return sender.Send(datagram); });
  while (!ShouldStop(stop)) {
    const std::span<const uint8_t> pcm = reader->Read();
    if (pcm.empty()) {
      std::this_thread::sleep_for(kReadRetryPause);  // a failed read is skipped
    } else {
      const AudioPacketizer::Outcome outcome = packetizer.Process(pcm);
      if (outcome.send_failed) {
        state_.baudiook = false;
      } else if (outcome.packets_sent > 0) {
        state_.baudiook = true;
      }
    }
    if (state_.bvideook && state_.baudiook) {
      state_.iairplaystate = 1;
    } else {
      state_.iairplaystate = 2;
      state_.bexitsession = true;
      break;
    }
  }
  LogAt("CaptureAudio", __LINE__, "-------audio end---iairplaystate=%d...", state_.iairplaystate.load());
}

}  // namespace tarnels::audio
