#include "sender/audio/audio_cast.h"

#include <sys/time.h>

#include <chrono>
#include <condition_variable>
#include <ctime>

#include "sender/api/cast_device.h"
#include "sender/api/log.h"
#include "sender/api/status.h"
#include "sender/audio/audio_packetizer.h"
#include "sender/audio/udp_sender.h"

namespace tarnels::audio {
namespace {

constexpr auto kKeepAlivePeriod = std::chrono::milliseconds(5000);
constexpr auto kStopPollStep = std::chrono::milliseconds(100);

void LogCaptureStart(int frame_count) {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  DebugOutput("---[%s][%d]------------%4d/%02d/%02d %02d:%02d:%02d.%03d 星期%1d-----num[%d].", "CaptureAudio",
              __LINE__, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
              local.tm_sec, static_cast<int>(now.tv_usec / 1000), local.tm_wday, frame_count);
}

}  // namespace

std::atomic<int>& AudioDataPort() {
  static std::atomic<int> port{7777};
  return port;
}

std::atomic<float>& StoredVolume() {
  static std::atomic<float> volume{0.0f};
  return volume;
}

RaopPeer PeerOf(const CastDevice& device) {
  return {FieldText(device.ip), FieldText(device.displayName), FieldText(device.deviceId)};
}

void InitAudioCast(RtspControl& control, const RaopPeer& peer, const CaptureFormat& format) {
  control.Transact([&](CSeqCounter&) { return BuildAnnounce(peer); }, true);

  std::string setup;
  const RtspControl::Result answer = control.Transact(
      [&](CSeqCounter& cseq) {
        setup = BuildAudioSetup(peer, cseq.Next(), format);
        return setup;
      },
      true);
  DebugOutput("[%s][%d]--------SETUP--send-[%d]--bufSend=%s.", "initAudioCast", __LINE__,
              static_cast<int>(answer.send_result), setup.c_str());
  const std::string text = answer.answer.value_or(std::string());
  DebugOutput("[%s][%d]--------SETUP--resp-[%d]--szBuffer=%s.", "initAudioCast", __LINE__,
              answer.answer ? static_cast<int>(text.size()) : -1, text.c_str());
  if (const std::optional<int> port = ParseAudioServerPort(text)) {
    AudioDataPort() = *port;
    DebugOutput("[%s][%d]-------------iserver_port=%d.", "initAudioCast", __LINE__, *port);
  } else {
    // No usable port (none named, or only an event port): keep the last one.
    DebugOutput("[%s][%d]--------error audio port-----iserver_port=%d.", "initAudioCast", __LINE__,
                AudioDataPort().load());
    RaiseStatus(TARNELS_STATUS_AUDIO_SETUP_NO_PORT);
  }

  control.Transact([&](CSeqCounter& cseq) { return BuildVideoSetup(peer, cseq.Next()); }, true);
  control.Transact([&](CSeqCounter& cseq) { return BuildRecord(peer, cseq.Next()); }, true);
  control.Transact([&](CSeqCounter& cseq) { return BuildVolumeQuery(peer, cseq.Next()); }, true);
  control.Transact([&](CSeqCounter& cseq) { return BuildInitialVolume(peer, cseq.Next(), StoredVolume().load()); },
                   true);
}

void KeepAliveCycle(RtspControl& control, const std::string& device_id, bool send) {
  if (!send) {
    LibraryCSeq().NextKeepAlive();
    return;
  }
  std::string request;
  const RtspControl::Result result = control.Transact(
      [&](CSeqCounter& cseq) {
        request = BuildKeepAlive(device_id, cseq.NextKeepAlive());
        return request;
      },
      true);  // the answer is read and ignored
  DebugOutput("---[%s][%d]----------bufSend=[%s]...", "AudioOPTION", __LINE__, request.c_str());
  (void)result;
}

void SendTeardown(RtspControl& control, const RaopPeer& peer) {
  const RtspControl::Result result =
      control.Transact([&](CSeqCounter& cseq) { return BuildTeardown(peer, cseq.Next()); }, false);
  DebugOutput("-----------------------[%s][%d]-------------TEARDOWN----isend=%d.", "stopVantrel", __LINE__,
              static_cast<int>(result.send_result));
  control.Close();
  DebugOutput("------------stopVantrel...TEARDOWN end");
}

void SendVolume(RtspControl& control, const RaopPeer& peer, float volume) {
  control.Transact([&](CSeqCounter& cseq) { return BuildVolumeChange(peer, cseq.Next(), volume); }, false);
}

AudioCast::AudioCast(SessionState& state, platform::AudioEndpoints& endpoints)
    : state_(state), endpoints_(endpoints) {}

AudioCast::~AudioCast() { Stop(); }

int AudioCast::InitEncoder() {
  std::lock_guard lock(encoder_mutex_);
  int error = 0;
  encoder_ = AacEldEncoder::Open(error);
  return encoder_ ? 0 : (error != 0 ? error : -1);
}

void AudioCast::OpenInput() {
  if (state_.audioEndPoint < 1) {
    DebugOutput("---[%s][%d]----not audio output.audioEndPoint=%d", "initFFmpeg", __LINE__,
                state_.audioEndPoint.load());
    return;
  }
  // The platform's capture source keeps sounding while the PC is muted; the
  // default source is the fallback where the platform offers none.
  const std::string source = endpoints_.PrepareCaptureSource().value_or("default");
  int error = 0;
  std::unique_ptr<AudioInput> input = AudioInput::Open(source, error);
  if (!input) {
    state_.audioEndPoint = -1;
    return;
  }
  {
    std::lock_guard lock(format_mutex_);
    format_ = input->Format();
  }
  input_ = std::move(input);
}

CaptureFormat AudioCast::Format() const {
  std::lock_guard lock(format_mutex_);
  return format_;
}

void AudioCast::Start(const CastDevice& device, std::shared_ptr<RtspControl> control) {
  if (session_thread_.joinable() || !input_ || !control) return;
  {
    std::lock_guard lock(encoder_mutex_);
    if (!encoder_) return;
  }
  running_ = true;
  session_thread_ = std::jthread([this, device, control = std::move(control)](std::stop_token stop) {
    SessionThread(stop, device, control);
  });
}

void AudioCast::Stop() {
  if (session_thread_.joinable()) {
    session_thread_.request_stop();
    session_thread_.join();
  }
  session_thread_ = std::jthread();
  running_ = false;
  input_.reset();
  std::lock_guard lock(encoder_mutex_);
  encoder_.reset();
}

bool AudioCast::ShouldStop(const std::stop_token& stop) const {
  return stop.stop_requested() || state_.bexitsession;
}

void AudioCast::SessionThread(std::stop_token stop, CastDevice device, std::shared_ptr<RtspControl> control) {
  const RaopPeer peer = PeerOf(device);
  InitAudioCast(*control, peer, Format());
  std::optional<UdpSender> sender = UdpSender::Create(peer.ip, AudioDataPort().load());

  std::jthread keep_alive([this, control, device_id = peer.device_id](std::stop_token keep_alive_stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    while (!ShouldStop(keep_alive_stop)) {
      KeepAliveCycle(*control, device_id, state_.iairplaystate == 1);
      // Sleep 5 s, but notice the stop within a poll step so the clean-up
      // does not wait a whole period.
      const auto deadline = std::chrono::steady_clock::now() + kKeepAlivePeriod;
      std::unique_lock lock(mutex);
      while (std::chrono::steady_clock::now() < deadline && !ShouldStop(keep_alive_stop))
        wake.wait_for(lock, keep_alive_stop, kStopPollStep, [] { return false; });
    }
  });

  if (sender) {
    CaptureAudio(stop, *sender);
  } else {
    state_.baudiook = false;
    state_.iairplaystate = 2;
    state_.bexitsession = true;
  }
  keep_alive.request_stop();
}

void AudioCast::CaptureAudio(std::stop_token stop, UdpSender& sender) {
  LogCaptureStart(0);
  AacEldEncoder* encoder = nullptr;
  {
    std::lock_guard lock(encoder_mutex_);
    encoder = encoder_.get();
  }
  // The encoder and input stay alive until Stop() has joined this thread.
  AudioPacketizer packetizer(*encoder, LibraryRtpClock(),
                             [&sender](std::span<const uint8_t> datagram) { return sender.Send(datagram); });
  while (!ShouldStop(stop)) {
    const std::span<const uint8_t> pcm = input_->Read();
    if (!pcm.empty()) {
      const AudioPacketizer::Outcome outcome = packetizer.Process(pcm);
      if (outcome.send_failed) state_.baudiook = false;
      else if (outcome.packets_sent > 0) state_.baudiook = true;
    }
    if (state_.bvideook && state_.baudiook) {
      state_.iairplaystate = 1;
    } else {
      state_.iairplaystate = 2;
      state_.bexitsession = true;
      break;
    }
  }
  DebugOutput("---[%s][%d]-------audio end---iairplaystate=%d...", "CaptureAudio", __LINE__,
              state_.iairplaystate.load());
}

AudioCast& DefaultAudioCast() {
  static const std::unique_ptr<platform::AudioEndpoints> endpoints = platform::MakePulseAudioEndpoints();
  static AudioCast cast(Session(), *endpoints);
  return cast;
}

int PrintEndpointNames(platform::AudioEndpoints& endpoints) {
  DebugOutput("---[%s][%d]------------.", "PrintEndpointNames", __LINE__);
  const auto outputs = endpoints.ListActiveOutputs();
  if (!outputs) {
    DebugOutput("---[%s][%d]------------Error.", "PrintEndpointNames", __LINE__);
    return -1;
  }
  if (outputs->empty()) {
    DebugOutput("No endpoints found.\n");
    return 0;
  }
  const int count = static_cast<int>(outputs->size());
  for (int i = 0; i < count; ++i)
    DebugOutput("Endpoint[%d] %d: [%s] [%s]", count, i, (*outputs)[static_cast<size_t>(i)].description.c_str(),
                (*outputs)[static_cast<size_t>(i)].name.c_str());
  return count;
}

}  // namespace tarnels::audio
