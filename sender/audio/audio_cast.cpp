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

// How often a waiting thread looks at bexitsession, which is set without a
// wake-up: the audio threads end within this after the stop flag.
constexpr auto kStopPollStep = std::chrono::milliseconds(20);
constexpr auto kReadTimeout = kStopPollStep;
constexpr auto kReadRetryPause = std::chrono::milliseconds(5);

constexpr int64_t kBytesPerSecond = int64_t{44100} * 4;

std::chrono::microseconds BytesDuration(size_t bytes) {
  return std::chrono::microseconds(static_cast<int64_t>(bytes) * 1'000'000 / kBytesPerSecond);
}

// Age of the oldest sample of the first packet a read completed, at the
// moment the read returned. `queued` is the input's delay before the read:
// when the read found sound waiting, its first sample is that old (plus the
// read's own time); when the read had to wait, the sound was just gathered,
// so its first sample is as old as the piece is long. Samples left in the
// accumulator from earlier reads are older still.
std::chrono::microseconds OldestSampleDelay(std::chrono::microseconds queued,
                                            std::chrono::steady_clock::duration read_took, size_t read_bytes,
                                            size_t held_before) {
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(read_took);
  const auto first_sample = took < std::chrono::milliseconds(1) ? queued + took : BytesDuration(read_bytes);
  return first_sample + BytesDuration(held_before);
}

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

void AudioCast::Halt() {
  {
    std::lock_guard gate(send_mutex_);
    halted_ = true;
    if (reader_ != nullptr) reader_->Wake();
  }
  std::lock_guard lock(wake_mutex_);
  wake_keep_alive_.notify_all();
}

void AudioCast::SetReader(AudioReader* reader) {
  std::lock_guard gate(send_mutex_);
  reader_ = reader;
}

void AudioCast::Stop() {
  Halt();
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
  while (!ShouldStop(stop)) {
    KeepAliveCycle(control, device_id, state_.iairplaystate == 1);
    // Sleep a period; Halt and the stop token wake it, bexitsession is seen
    // within one poll step.
    const auto deadline = std::chrono::steady_clock::now() + keep_alive_period_.load();
    std::unique_lock lock(wake_mutex_);
    while (std::chrono::steady_clock::now() < deadline && !ShouldStop(stop) && !Halted()) {
      const auto step = std::min<std::chrono::steady_clock::duration>(
          kStopPollStep, deadline - std::chrono::steady_clock::now());
      wake_keep_alive_.wait_for(lock, stop, step, [this] { return Halted(); });
    }
    if (Halted()) break;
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
  // What the input gathered while the session was being set up would put
  // that much delay in front of the whole cast: the sound starts from now.
  reader->Restart();
  SetReader(reader.get());
  AudioPacketizer packetizer(encoder, carry_.rtp,
                             [&sender](std::span<const uint8_t> datagram) { return sender.Send(datagram); });
  SoundDelay delays;
  while (!ShouldStop(stop) && !Halted()) {
    const std::optional<std::chrono::microseconds> queued = reader->Delay();
    const auto asked = std::chrono::steady_clock::now();
    const std::span<const uint8_t> pcm = reader->Read(kReadTimeout);
    if (pcm.empty()) {
      if (!Halted()) std::this_thread::sleep_for(kReadRetryPause);  // a failed read is skipped
    } else {
      std::lock_guard gate(send_mutex_);
      if (halted_ || ShouldStop(stop)) break;
      const auto read = std::chrono::steady_clock::now();
      const size_t held_before = packetizer.Buffered();
      const AudioPacketizer::Outcome outcome = packetizer.Process(pcm);
      if (outcome.send_failed) {
        state_.baudiook = false;
      } else if (outcome.packets_sent > 0) {
        state_.baudiook = true;
        if (queued) delays.Note(OldestSampleDelay(*queued, read - asked, pcm.size(), held_before) +
                                std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - read));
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
  SetReader(nullptr);
  if (const auto summary = delays.Summarize())
    LogAt("CaptureAudio", __LINE__, "-------sound delay median=%.1f ms p95=%.1f ms packets=%zu.", summary->median_ms,
          summary->p95_ms, summary->count);
  LogAt("CaptureAudio", __LINE__, "-------audio end---iairplaystate=%d...", state_.iairplaystate.load());
}

}  // namespace tarnels::audio
