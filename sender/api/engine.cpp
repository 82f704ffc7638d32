#include "sender/api/engine.h"

#include <thread>

#include "sender/core/log.h"
#include "sender/mirror/mac_address.h"

namespace tarnels {

EnginePlatform LinuxPlatform() {
  EnginePlatform platform;
  platform.audio = platform::MakePulseAudioEndpoints();
  platform.displays = platform::MakeRandrDisplays();
  platform.window_system = platform::MakeX11WindowSystem;
  platform.process_inspector = platform::MakeLinuxProcessInspector;
  platform.sleep = [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); };
  return platform;
}

Engine::Engine(EnginePlatform platform)
    : platform_(std::move(platform)),
      responder_(status_.Sink()),
      receivers_(status_.Sink()),
      browser_(receivers_, responder_),
      capture_(state_, picture_, platform_.audio.get(), platform_.open_capture_device, platform_.open_screen_source),
      event_port_(state_, status_.Sink(), platform_.first_event_port),
      mirror_(state_, picture_, cseq_, mirror::MirrorPlatform{platform_.audio.get(), platform_.displays.get()},
              MirrorHooksOfEngine(), status_.Sink()),
      session_(state_, record_, SessionPlatform{platform_.audio.get(), platform_.displays.get(), platform_.sleep},
               SessionHooksOfEngine()),
      quenta_(push::QuentaOptions{std::chrono::milliseconds(3000), std::chrono::milliseconds(10000), status_.Sink()}) {}

Engine::~Engine() {
  // Every thread ends before the objects it uses go: the session's threads
  // see the stop flag; the capture thread's clean-up closes the connections
  // and ends the audio threads; then the event port and browsing.
  state_.stopped_session = state_.session_number.load();
  state_.bexitnornal = true;
  state_.bexitsession = true;
  capture_.Stop();
  if (session_audio_) session_audio_->Stop();
  event_port_.Close();
  browser_.Stop();
}

mirror::MirrorHooks Engine::MirrorHooksOfEngine() {
  mirror::MirrorHooks hooks;
  hooks.init_encoder = [this] { return InitEncoders(); };
  hooks.start_capture = [this](mirror::VideoOutput output) { capture_.StartThread(std::move(output)); };
  hooks.start_audio = [this](const CastDevice& device, std::shared_ptr<RtspControl> control) {
    return StartAudio(device, std::move(control));
  };
  hooks.event_port = [this] { return event_port_.Port(); };
  hooks.mac_address = mirror::MacAddressText;
  hooks.stop_sends_teardown = [this] { return state_.bexitnornal && record_.Configured(); };
  hooks.control_opened = [this](std::shared_ptr<RtspControl> control) { SetControl(std::move(control)); };
  return hooks;
}

SessionHooks Engine::SessionHooksOfEngine() {
  SessionHooks hooks;
  hooks.reset_capture_region = mirror::ResetCaptureRegion;
  hooks.setup_extended_capture = [this](int& width, int& height) {
    return extended_screen_.SetUp(*platform_.displays, state_.iscreenwidth, width, height);
  };
  hooks.handshake = [this](CastDevice device) { return mirror_.connectRaop(device); };
  hooks.start_event_server = [this] { event_port_.Start(); };
  hooks.send_teardown = [this](const CastDevice& device) { SendTeardown(device); };
  return hooks;
}

// Step 1 of the set-up of a start: the audio encoder, then the capture inputs
// and the video encoder. The previous session's threads end first, before
// this handshake clears the flags they test: its capture thread's clean-up
// closes its connections and ends its own audio.
int Engine::InitEncoders() {
  capture_.Stop();
  if (session_audio_) session_audio_->Stop();
  session_audio_ = std::make_shared<audio::AudioCast>(
      state_, audio_carry_,
      audio::AudioSource{[this] { return capture_.AudioInput(); }, [this] { return capture_.CapturedFormat(); },
                         [this] { return capture_.CapturedVideoPackets(); }},
      status_.Sink());
  if (const int result = session_audio_->InitEncoder(); result != 0) return result;
  return capture_.InitEncoder();
}

std::function<void()> Engine::StartAudio(const CastDevice& device, std::shared_ptr<RtspControl> control) {
  std::shared_ptr<audio::AudioCast> audio = session_audio_;
  audio->Start(device, std::move(control));
  return [audio] { audio->Stop(); };
}

std::shared_ptr<RtspControl> Engine::Control() const {
  std::lock_guard lock(control_mutex_);
  return control_;
}

void Engine::SetControl(std::shared_ptr<RtspControl> control) {
  std::lock_guard lock(control_mutex_);
  control_ = std::move(control);
}

std::shared_ptr<RtspControl> Engine::ControlOrClosed() {
  std::shared_ptr<RtspControl> control = Control();
  if (!control) control = std::make_shared<RtspControl>(platform::UniqueFd(), cseq_);
  return control;
}

void Engine::SendTeardown(const CastDevice& device) { audio::SendTeardown(*ControlOrClosed(), audio::PeerOf(device)); }

int Engine::StartVantrel(char mode, const char* ip, const char* raop_port, const char* airplay_port) {
  std::lock_guard lock(session_mutex_);
  return session_.Start(mode, ip, raop_port, airplay_port);
}

int Engine::StopVantrel() {
  std::lock_guard lock(session_mutex_);
  return session_.Stop();
}

StatusChannel::Callback Engine::SetStatusCallback(StatusChannel::Callback callback) { return status_.Set(callback); }

bool Engine::StartMdnsService() { return responder_.Start(); }
void Engine::StopMdnsService() { browser_.Stop(); }
bool Engine::ServiceBrowse() { return browser_.StartBrowsing(); }
int Engine::DeviceCount() const { return receivers_.Count(); }
bool Engine::CopyDevice(int index, CastDevice& device) const { return receivers_.CopyAt(index, device); }

void Engine::SetVolume(float volume) {
  // With no cast running the request has nowhere to go (the counter still
  // advances, as for a closed connection); the value is kept for the next cast.
  audio::SendVolume(*ControlOrClosed(), audio::PeerOf(record_.Get()), volume);
  audio_carry_.volume = volume;
}

float Engine::Volume() const { return audio_carry_.volume.load(); }

int Engine::StartMedia(const char* ip, const char* quenta_port, const char* url) {
  return quenta_.StartMedia(ip, quenta_port, url);
}

int Engine::StopMedia() { return quenta_.StopMedia(); }

std::vector<WindowsAppInfo> Engine::WindowCatalogue() {
  // Enumeration runs on the caller's thread; the lock keeps two callers from
  // mixing their results.
  std::lock_guard lock(windows_mutex_);
  if (!platform_.window_system || !platform_.process_inspector) return {};
  const auto windows = platform_.window_system();
  const auto processes = platform_.process_inspector();
  return BuildWindowCatalogue(*windows, *processes);
}

}  // namespace tarnels
